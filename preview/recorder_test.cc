/*
 * Runs small sources through the extent pass and the conversion pass with a PreviewRecorder
 * attached, then checks what it kept. The fixture's record() does both passes for most tests; the
 * one on findings repeats its steps by hand, because it has to call mark() between building the
 * recorder and running the pass. Expected spots are computed with spotFor() on the recorder's own
 * layout, so they hold whatever scale the layout picks.
 */
#include "preview/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/file_contents.h"
#include "testing/temporary_directory.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

// The extent pass, then the pass with the recorder following it; nothing
// is written, as the picture needs no bore program.
class RecorderTest : public ::testing::Test {
 protected:
  PreviewRecorder record(const std::string& source, float step) {
    const std::string name = (temporary_.path() / "PART.iso").string();
    writeFile(name, source);
    TextFileTable files;
    // The recorder rounds positions with a layout fixed at construction, so the extent has to be
    // measured first. That pass closes its files, which is why the source is opened again below.
    PreviewRecorder recorder(layoutFor(measurePlanExtent(files, name, [] {}), step));
    Conversion conversion;
    fillAxisLetters(conversion.axes);
    files.openFile("I", sourceFile, name);
    runPass(conversion, step, files, [](const Conversion&) {},
            [&recorder](const Conversion& decided, LineDecision decision) {
              recorder.record(decided, decision);
            });
    files.closeAllFiles();
    return recorder;
  }

  TemporaryDirectory temporary_;
};

// Six lines give five path positions: Z-2 leaves the tool at 1, 1, so the path drops it while the
// head marks keep that spot twice. X3.5 moves only 0.5 mm with a step of 2, so it extends the path
// without a bore mark. Y8 is about 4 mm from the last bore point and is marked, its label taking
// X3.5 from the line before.
TEST_F(RecorderTest, EachDecisionIsMarkedAtItsOwnLinesPosition) {
  // The last line gives a bore block; the one before stays within the step.
  const PreviewRecorder recorder =
      record(crlfLines({"%", "G00 X1 Y1", "Z-2", "X3 Y4", "X3.5", "Y8"}), 2);
  const PreviewLayout& layout = recorder.layout();
  EXPECT_EQ(recorder.headLines(), (std::vector<std::string>{"%", "G00 X1 Y1", "Z-2"}));
  EXPECT_EQ(recorder.headMarks().spots(),
            (std::vector<Spot>{spotFor(layout, 0, 0), spotFor(layout, 1, 1), spotFor(layout, 1, 1)}));
  EXPECT_EQ(recorder.boreLabels(), (std::vector<std::string>{"X3Y4", "X3.5Y8"}));
  EXPECT_EQ(recorder.boreMarks().spots(),
            (std::vector<Spot>{spotFor(layout, 3, 4), spotFor(layout, 3.5f, 8)}));
  // The path drops a position that repeats the one before.
  EXPECT_EQ(recorder.path(), (std::vector<Spot>{spotFor(layout, 0, 0), spotFor(layout, 1, 1),
                                                spotFor(layout, 3, 4), spotFor(layout, 3.5f, 4),
                                                spotFor(layout, 3.5f, 8)}));
}

TEST_F(RecorderTest, ABorePointIsLabelledWithTheTextsItsBlockWrites) {
  // An X without a number: the value 0, the old text.
  const PreviewRecorder recorder = record(crlfLines({"Z-1", "X8 Y0", "X Y5"}), 1);
  EXPECT_EQ(recorder.boreLabels(), (std::vector<std::string>{"X8Y0", "X8Y5"}));
  EXPECT_EQ(recorder.boreMarks().spots().back(), spotFor(recorder.layout(), 0, 5));
}

TEST_F(RecorderTest, MarksBeyondTheNumberedLimitGiveWayToTheirCells) {
  const auto boreEveryLine = [](std::size_t bores) {
    std::string source = "Z-1\r\n";
    for (std::size_t line = 1; line <= bores; ++line)
      source += "X" + std::to_string(line % 100) + " Y" + std::to_string(line / 100) + "\r\n";
    return source;
  };
  const PreviewRecorder atTheLimit = record(boreEveryLine(numberedLimit), 0);
  EXPECT_FALSE(atTheLimit.boreMarks().overflowed());
  EXPECT_EQ(atTheLimit.boreMarks().spots().size(), numberedLimit);
  EXPECT_EQ(atTheLimit.boreLabels().size(), numberedLimit);

  const PreviewRecorder beyond = record(boreEveryLine(numberedLimit + 1), 0);
  EXPECT_TRUE(beyond.boreMarks().overflowed());
  EXPECT_EQ(beyond.boreMarks().count(), static_cast<std::int64_t>(numberedLimit + 1));
  EXPECT_TRUE(beyond.boreMarks().spots().empty());
  EXPECT_TRUE(beyond.boreLabels().empty());
  EXPECT_NE(beyond.boreMarks().coverage().pathData(), "");
  // The path has its own, higher limit: some 2000 positions stay far below pathLimit, so only the
  // bore marks fold into cells.
  EXPECT_FALSE(beyond.pathOverflowed());
}

TEST_F(RecorderTest, MarksUpToTheLimitAndCountsEveryFinding) {
  const std::string name = (temporary_.path() / "PART.iso").string();
  writeFile(name, crlfLines({"Z-1", "X5 Y5"}));
  TextFileTable files;
  PreviewRecorder recorder(layoutFor(measurePlanExtent(files, name, [] {}), 1));
  for (std::size_t at = 0; at <= markedLimit; ++at) recorder.mark(2, ":2: warning: x [arc]", 1);
  recorder.mark(0, ": warning: y [step]", 1);
  Conversion conversion;
  fillAxisLetters(conversion.axes);
  files.openFile("I", sourceFile, name);
  runPass(conversion, 1, files, [](const Conversion&) {},
          [&recorder](const Conversion& decided, LineDecision decision) {
            recorder.record(decided, decision);
          });
  files.closeAllFiles();
  EXPECT_EQ(recorder.markers().size(), markedLimit);
  EXPECT_EQ(recorder.markers().front().spot, spotFor(recorder.layout(), 5, 5));
  EXPECT_TRUE(recorder.unplacedMarks().empty());
  EXPECT_TRUE(recorder.markersOverflowed());
  EXPECT_EQ(recorder.findingCount(), static_cast<std::int64_t>(markedLimit + 2));
}

}  // namespace
}  // namespace iso2tlv
