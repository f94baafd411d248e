#include "convert/progress.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "testing/memory_terminal.h"
#include "testing/raised_code.h"
#include "textfile/failure.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

constexpr char darkCell = '\xb2';   // 178
constexpr char lightCell = '\xb0';  // 176

// Row 21 starts filled with a marker, so every cell the indicator does not
// write shows as 'x'.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_.openConsole();
    markRow();
  }

  void markRow() {
    console_.moveCursor(21, 1);
    console_.writeText(markedRow_);
  }

  // Row 21 as it should look after drawing this percentage over the marker.
  std::string drawnRow(int percentage) const {
    const int dark = percentage / 5;
    std::string drawn = "    " + std::string(dark, darkCell) + std::string(20 - dark, lightCell) +
                        " " + std::to_string(percentage) + " %" + std::string(25, ' ');
    std::string row = markedRow_;
    row.replace(20, drawn.size(), drawn);
    return row;
  }

  const std::string markedRow_ = std::string(80, 'x');
  MemoryTerminal terminal_;
  TextFileTable files_;
  Console console_{terminal_, files_};
  ProgressRow progress_{console_};
};

struct Drawing {
  std::int64_t line;
  int percentage;  // -1: the line draws nothing
};

TEST_F(ProgressTest, DrawsOnlyTheLinesAtAMultipleOfFivePercent) {
  const struct {
    std::int64_t total;
    int drawings;  // lines of the whole pass that draw
    std::vector<Drawing> checks;
  } cases[] = {
      {1, 1, {{1, 100}}},
      {3, 1, {{1, -1}, {2, -1}, {3, 100}}},
      {7, 2, {{1, -1}, {5, -1}, {6, 85}, {7, 100}}},
      {40, 20, {{1, -1}, {2, 5}, {3, -1}, {4, 10}, {39, -1}, {40, 100}}},
      {1000,
       200,
       {{1, 0}, {9, 0}, {10, -1}, {49, -1}, {50, 5}, {59, 5}, {60, -1}, {100, 10}, {1000, 100}}},
      {200, 40, {{1, 0}, {106, -1}, {110, 55}, {200, 100}}},
      {3000, 600, {{29, 0}, {30, -1}, {2999, -1}, {3000, 100}}},
  };
  for (const auto& c : cases) {
    std::map<std::int64_t, int> checks;
    for (const Drawing& d : c.checks) checks[d.line] = d.percentage;
    int drawings = 0;
    for (std::int64_t line = 1; line <= c.total; ++line) {
      // Over the marker, with the cursor elsewhere, every drawing shows:
      // even one that repeats the line before's drawing byte for byte.
      markRow();
      console_.moveCursor(1, 1);
      progress_.update(line, c.total);
      const bool drew = terminal_.row(21) != markedRow_ || console_.screen().cursorRow != 1 ||
                        console_.screen().cursorColumn != 1;
      drawings += drew;
      const auto check = checks.find(line);
      if (check == checks.end()) continue;
      if (check->second < 0) {
        EXPECT_FALSE(drew) << "total " << c.total << " line " << line;
        continue;
      }
      ASSERT_TRUE(drew) << "total " << c.total << " line " << line;
      EXPECT_EQ(terminal_.row(21), drawnRow(check->second))
          << "total " << c.total << " line " << line;
      EXPECT_EQ(console_.screen().cursorRow, 22);
      EXPECT_EQ(console_.screen().cursorColumn, 1);
    }
    EXPECT_EQ(drawings, c.drawings) << "total " << c.total;
  }
}

// Every line count of every total up to 250 draws exactly when its share,
// rounded down, is a multiple of 5, with that share; each total starts
// again from line 1, as the next pass does.
TEST_F(ProgressTest, EveryCountOfManyTotalsDrawsItsOwnShare) {
  for (std::int64_t total = 1; total <= 250; ++total) {
    for (std::int64_t line = 1; line <= total; ++line) {
      markRow();
      progress_.update(line, total);
      const std::int64_t share = 100 * line / total;
      ASSERT_EQ(terminal_.row(21),
                share % 5 == 0 ? drawnRow(static_cast<int>(share)) : markedRow_)
          << "total " << total << " line " << line;
    }
  }
}

// A drawing the row already shows sends nothing, and leaves the cursor
// where the written drawing leaves it.
TEST_F(ProgressTest, ARepeatedDrawingSendsNothingNew) {
  progress_.update(1, 1000);
  const std::string drawn = terminal_.row(21);
  const int presents = terminal_.presentCount();
  for (std::int64_t line = 2; line <= 9; ++line) {
    console_.moveCursor(3, 3);
    progress_.update(line, 1000);
    EXPECT_EQ(console_.screen().cursorRow, 22);
    EXPECT_EQ(console_.screen().cursorColumn, 1);
  }
  EXPECT_EQ(terminal_.row(21), drawn);
  EXPECT_EQ(terminal_.presentCount(), presents);
}

TEST_F(ProgressTest, PercentSignStandsBehindOneTwoOrThreeDigits) {
  const struct {
    std::int64_t line, total;
    int percentColumn, lastColumn;
  } cases[] = {{1, 1000, 48, 73}, {5, 100, 48, 73}, {10, 100, 49, 74}, {100, 100, 50, 75}};
  for (const auto& c : cases) {
    markRow();
    progress_.update(c.line, c.total);
    const std::string row = terminal_.row(21);
    EXPECT_EQ(row.find('%'), static_cast<std::size_t>(c.percentColumn - 1)) << c.line;
    EXPECT_EQ(row.find_last_not_of('x'), static_cast<std::size_t>(c.lastColumn - 1)) << c.line;
    EXPECT_EQ(row.substr(0, 20), std::string(20, 'x'));
    EXPECT_EQ(row.substr(75), std::string(5, 'x'));
  }
}

TEST_F(ProgressTest, AShorterPercentageErasesTheLongerOneBefore) {
  progress_.update(1, 1);
  progress_.update(1, 1000);
  std::string row = drawnRow(0);
  row.replace(73, 2, "  ");  // the 100 % drawing wrote up to column 75
  EXPECT_EQ(terminal_.row(21), row);
}

// Only a source that grew between the counting and the conversion pass gets
// here: lines beyond the count.
TEST_F(ProgressTest, MoreLinesThanCountedFailAtTheFirstDrawingBeyondTheFullBar) {
  const std::string full = (progress_.update(20, 20), terminal_.row(21));
  const int presents = terminal_.presentCount();
  // 101 %: nothing to draw; 105 % and 300 % fail.
  EXPECT_EQ(raisedCode([&] { progress_.update(101, 100); }), 0);
  EXPECT_EQ(raisedCode([&] { progress_.update(21, 20); }), error::outOfRange);
  EXPECT_EQ(raisedCode([&] { progress_.update(3, 1); }), error::outOfRange);
  // Counted empty, read one line: no division by zero, the same failure.
  EXPECT_EQ(raisedCode([&] { progress_.update(1, 0); }), error::outOfRange);
  EXPECT_EQ(terminal_.row(21), full);
  EXPECT_EQ(terminal_.presentCount(), presents);
}

// Also when the row shows the drawing already: the break is acted on at
// every drawing.
TEST_F(ProgressTest, APendingBreakEndsTheRunBeforeTheRowChanges) {
  for (const bool drawnBefore : {false, true}) {
    MemoryTerminal terminal;
    Console console(terminal, files_);
    ProgressRow progress(console);
    console.openConsole();
    if (drawnBefore) progress.update(1, 1000);
    const std::string before = terminal.row(21);
    console.requestBreak();
    EXPECT_THROW(progress.update(drawnBefore ? 2 : 1, 1000), BreakExit) << drawnBefore;
    EXPECT_EQ(terminal.row(21), before) << drawnBefore;
    EXPECT_FALSE(terminal.isOpen()) << drawnBefore;
    EXPECT_EQ(console.screen().cursorRow, 21) << drawnBefore;
    EXPECT_EQ(console.screen().cursorColumn, 21) << drawnBefore;
  }
}

// The dialogue hands its bore program over there, so that a write the file
// system refuses leaves the bar where the pass stood: once per drawn
// percentage, before its first drawing, which a failure there prevents.
TEST_F(ProgressTest, TheHandOverRunsBeforeEachNewDrawingWithTheRowAsItWas) {
  std::vector<std::pair<std::int64_t, std::string>> handOvers;
  std::int64_t line = 0;
  ProgressRow progress(console_, [&] { handOvers.emplace_back(line, terminal_.row(21)); });
  for (line = 1; line <= 1000; ++line) progress.update(line, 1000);
  ASSERT_EQ(handOvers.size(), 21u);
  for (std::size_t i = 0; i < handOvers.size(); ++i) {
    const auto percentage = static_cast<int>(5 * i);
    EXPECT_EQ(handOvers[i].first, i == 0 ? 1 : 10 * percentage) << percentage;
    EXPECT_EQ(handOvers[i].second, i == 0 ? markedRow_ : drawnRow(percentage - 5)) << percentage;
  }

  ProgressRow failing(console_, [] { raiseError(error::diskFull); });
  EXPECT_EQ(raisedCode([&] { failing.update(1, 2); }), error::diskFull);
  EXPECT_EQ(terminal_.row(21), drawnRow(100));
}

// A display that lost its contents is drawn again at the next drawing, also
// one that changes no cell.
TEST(ProgressRepaintTest, ADisplayDueForRepaintIsDrawnAgainAtTheNextDrawing) {
  struct ResizedTerminal : MemoryTerminal {
    bool due = false;
    bool repaintDue() override { return std::exchange(due, false); }
  };
  ResizedTerminal terminal;
  TextFileTable files;
  Console console(terminal, files);
  ProgressRow progress(console);
  console.openConsole();
  progress.update(1, 1000);
  const int presents = terminal.presentCount();
  progress.update(2, 1000);
  EXPECT_EQ(terminal.presentCount(), presents);
  terminal.due = true;
  progress.update(3, 1000);
  EXPECT_EQ(terminal.presentCount(), presents + 1);
}

}  // namespace
}  // namespace iso2tlv
