#include "convert/progress.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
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
      updateProgress(console_, line, c.total);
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

TEST_F(ProgressTest, PercentSignStandsBehindOneTwoOrThreeDigits) {
  const struct {
    std::int64_t line, total;
    int percentColumn, lastColumn;
  } cases[] = {{1, 1000, 48, 73}, {5, 100, 48, 73}, {10, 100, 49, 74}, {100, 100, 50, 75}};
  for (const auto& c : cases) {
    markRow();
    updateProgress(console_, c.line, c.total);
    const std::string row = terminal_.row(21);
    EXPECT_EQ(row.find('%'), static_cast<std::size_t>(c.percentColumn - 1)) << c.line;
    EXPECT_EQ(row.find_last_not_of('x'), static_cast<std::size_t>(c.lastColumn - 1)) << c.line;
    EXPECT_EQ(row.substr(0, 20), std::string(20, 'x'));
    EXPECT_EQ(row.substr(75), std::string(5, 'x'));
  }
}

TEST_F(ProgressTest, AShorterPercentageErasesTheLongerOneBefore) {
  updateProgress(console_, 1, 1);
  updateProgress(console_, 1, 1000);
  std::string row = drawnRow(0);
  row.replace(73, 2, "  ");  // the 100 % drawing wrote up to column 75
  EXPECT_EQ(terminal_.row(21), row);
}

// Only a source that grew between the counting and the conversion pass gets
// here: lines beyond the count.
TEST_F(ProgressTest, MoreLinesThanCountedFailAtTheFirstDrawingBeyondTheFullBar) {
  const std::string full = (updateProgress(console_, 20, 20), terminal_.row(21));
  const int presents = terminal_.presentCount();
  // 101 %: nothing to draw; 105 % and 300 % fail.
  EXPECT_EQ(raisedCode([&] { updateProgress(console_, 101, 100); }), 0);
  EXPECT_EQ(raisedCode([&] { updateProgress(console_, 21, 20); }), error::outOfRange);
  EXPECT_EQ(raisedCode([&] { updateProgress(console_, 3, 1); }), error::outOfRange);
  // Counted empty, read one line: no division by zero, the same failure.
  EXPECT_EQ(raisedCode([&] { updateProgress(console_, 1, 0); }), error::outOfRange);
  EXPECT_EQ(terminal_.row(21), full);
  EXPECT_EQ(terminal_.presentCount(), presents);
}

TEST_F(ProgressTest, APendingBreakEndsTheRunBeforeTheRowChanges) {
  const std::string before = terminal_.row(21);
  console_.requestBreak();
  EXPECT_THROW(updateProgress(console_, 1, 1), BreakExit);
  EXPECT_EQ(terminal_.row(21), before);
  EXPECT_FALSE(terminal_.isOpen());
}

}  // namespace
}  // namespace iso2tlv
