#include "check/line_words.h"

#include <gtest/gtest.h>

#include <string>

namespace iso2tlv {
namespace {

// The comments blanked, every other byte where it was: the checks compare
// the line and its code byte by byte.
TEST(BlankCommentsTest, BlanksBracketsAndTheRestAfterASemicolon) {
  const struct {
    std::string line;
    std::string code;
  } cases[] = {
      {"G1 X10 Y5", "G1 X10 Y5"},
      {"G1 X10 (MAX) Y5", "G1 X10       Y5"},
      {"(A)(B) X1", "       X1"},
      {"X1 (OPEN", "X1      "},
      {"X1 ; G1 X70 (B)", "X1" + std::string(13, ' ')},
      {"X1 (A; B) Y2 ; C", "X1        Y2    "},
      {"; (A) X1", "        "},
      {"X1 ) Y2", "X1 ) Y2"},
  };
  for (const auto& c : cases) {
    std::string buffer;
    EXPECT_EQ(blankComments(c.line, buffer), c.code) << c.line;
  }
}

// The plain decimals read at once give what the general reading gives;
// every other form is handed to it whole.
TEST(WordValueTest, ReadsTheFirstWordOfTheLetter) {
  const struct {
    std::string code;
    char letter;
    bool found;
    double value;
  } cases[] = {
      {"G2 X5 I-2.5 J0", 'I', true, -2.5},
      {"G2 X5 I+.125", 'I', true, 0.125},
      {"G91.1", 'G', true, 91.1},
      {"X1 I5. I7", 'I', true, 5},
      {"R123456789", 'R', true, 123456789},
      {"R1234567890", 'R', true, 1234567890},
      {"R.123456789", 'R', true, 0.123456789},
      {"I1.5E1", 'I', true, 15},
      {"I10,5", 'I', true, 10},
      {"I1-2", 'I', true, 1},
      {"I1.2.3", 'I', true, 1.2},
      {"I-. J2", 'I', false, 0},
      {"XI2 J3", 'I', false, 0},
      {"X1 Y2", 'I', false, 0},
  };
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(wordValue(c.code, c.letter, value), c.found) << c.code;
    EXPECT_EQ(value, c.value) << c.code;
  }
}

// Each mark wherever its byte stands: in a short line, in the first word,
// at the end of a line whose last word overlaps the one before; bytes
// next to the ones marked ("'", "<", "F", "w", "{") leave them off.
TEST(MarkLineTest, MarksCommentLowercaseAxisAndGBytes) {
  const struct {
    std::string line;
    bool comment;
    bool lowercaseAxis;
    bool g;
  } cases[] = {
      {"", false, false, false},
      {"X1.5 Y-200. Z-3.", false, false, false},
      {"'<F{w:' X1 Y2 Z3 F300 M08 ''", false, false, false},
      {"(", true, false, false},
      {"X1 Y2 Z3 F300 M08 ;", true, false, false},
      {"X1 Y2 Z3 F3 (A)", true, false, false},
      {"x", false, true, false},
      {"X1 Y2 Z3 F300 M08 y", false, true, false},
      {"X1 Y2 Z3 F300 M08 z5", false, true, false},
      {"G", false, false, true},
      {"X1 Y2 Z3 F300 M08 G1", false, false, true},
      {"G02 x1 (A)", true, true, true},
      {"\x80\xa0\xff X1 Y2 Z3 \xfe", false, false, false},
  };
  for (const auto& c : cases) {
    const LineMarks marks = markLine(c.line);
    EXPECT_EQ(marks.comment, c.comment) << c.line;
    EXPECT_EQ(marks.lowercaseAxis, c.lowercaseAxis) << c.line;
    EXPECT_EQ(marks.g, c.g) << c.line;
  }
}

}  // namespace
}  // namespace iso2tlv
