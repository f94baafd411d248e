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

}  // namespace
}  // namespace iso2tlv
