/*
 * Pins the text functions at their edges: positions count from 1, character codes run from 0 to
 * 255, and a text holds at most 32767 bytes. Reading past the end gives what is left, while a
 * negative count, a position below 1 or a code outside a byte raises outOfRange. raisedCode turns
 * a refusal into a number, so it is compared like any other result.
 */
#include "textfile/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/failing_allocations.h"
#include "testing/raised_code.h"

namespace iso2tlv {
namespace {

using namespace std::string_view_literals;

TEST(FindText, FindsTheFirstOccurrenceByteForByte) {
  struct Case {
    std::string_view text, pattern;
    int position;
  };
  // An empty pattern is found at 1, except in an empty text, which gives 0. The sv suffix keeps
  // the bytes after a NUL, where a plain literal would end.
  const std::vector<Case> cases = {
      {"G01X5", "X", 4},  {"G01x5", "X", 0}, {"", "X", 0},       {"ABC", "", 1},
      {"", "", 0},        {"AB", "ABC", 0},  {"XAXB", "XB", 3},  {"ABC", "ABC", 1},
      {"a\xb0z", "\xb0", 2},
      // One-byte patterns: the first of several, at either end, a NUL byte.
      {"AXBX", "X", 2},   {"X", "X", 1},     {"ABX", "X", 3},    {"A\0B\0"sv, "\0"sv, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findText(c.text, c.pattern), c.position) << c.text << " / " << c.pattern;
}

TEST(LeftText, TakesTheLeadingBytes) {
  EXPECT_EQ(leftText("ABC", 0), "");
  EXPECT_EQ(leftText("ABC", 2), "AB");
  EXPECT_EQ(leftText("ABC", 3), "ABC");
  EXPECT_EQ(leftText("ABC", 5), "ABC");
  EXPECT_EQ(raisedCode([] { leftText("ABC", -1); }), error::outOfRange);
}

TEST(TextFrom, TakesTheRestFromAPosition) {
  EXPECT_EQ(textFrom("ABC", 1), "ABC");
  EXPECT_EQ(textFrom("ABC", 2), "BC");
  EXPECT_EQ(textFrom("ABC", 3), "C");
  // Position 4 is just past the last byte of "ABC": an empty text, not an error.
  EXPECT_EQ(textFrom("ABC", 4), "");
  EXPECT_EQ(textFrom("ABC", 100), "");
  EXPECT_EQ(textFrom("", 1), "");
  EXPECT_EQ(raisedCode([] { textFrom("ABC", 0); }), error::outOfRange);
  EXPECT_EQ(raisedCode([] { textFrom("ABC", -5); }), error::outOfRange);
}

TEST(CharCode, GivesTheFirstByteUnsigned) {
  EXPECT_EQ(charCode("A"), 65);
  // Where char is signed, this byte is -80; the code must still be 176.
  EXPECT_EQ(charCode("\xb0x"), 176);
  // With its length given, the NUL is a text of one byte; a plain literal would convert to the
  // empty view refused below.
  EXPECT_EQ(charCode(std::string_view("\0", 1)), 0);
  EXPECT_EQ(raisedCode([] { charCode(""); }), error::outOfRange);
}

TEST(CharText, MakesOneByte) {
  EXPECT_EQ(charText(3), "\x03");
  EXPECT_EQ(charText(0), std::string(1, '\0'));
  EXPECT_EQ(charText(255), "\xff");
  EXPECT_EQ(raisedCode([] { charText(256); }), error::outOfRange);
  EXPECT_EQ(raisedCode([] { charText(-1); }), error::outOfRange);
}

TEST(RepeatChar, RepeatsOneByte) {
  EXPECT_EQ(repeatChar(0, 178), "");
  EXPECT_EQ(repeatChar(20, 176), std::string(20, '\xb0'));
  EXPECT_EQ(repeatChar(maxTextLength, 65).size(), 32767u);
  // Each pair breaks one limit alone, so neither check can hide behind the other.
  for (const std::pair<int, int>& bad : std::vector<std::pair<int, int>>{{-1, 65}, {32768, 65}, {1, 256}, {1, -1}})
    EXPECT_EQ(raisedCode([&] { repeatChar(bad.first, bad.second); }), error::outOfRange)
        << bad.first << "," << bad.second;
}

TEST(JoinText, JoinsUpToTheLongestText) {
  EXPECT_EQ(joinText("AB", "CD"), "ABCD");
  EXPECT_EQ(joinText("", ""), "");
  const std::string half(20000, 'x');
  EXPECT_EQ(raisedCode([&] { joinText(half, half); }), error::textTooLong);
  // 32766 + 1 just reaches the limit; the next join is one byte over.
  EXPECT_EQ(joinText(std::string(32766, 'a'), "b").size(), 32767u);
  EXPECT_EQ(raisedCode([] { joinText(std::string(32767, 'a'), "b"); }), error::textTooLong);
}

TEST(CompareText, ComparesBytesAsUnsigned) {
  struct Case {
    std::string_view first, second;
    int order;
  };
  // The order is exactly -1, 0 or 1: a prefix comes before the longer text, and 0xB0 (176) after
  // "A" (65).
  const std::vector<Case> cases = {
      {"", "", 0},  {"A", "", 1},      {"", "A", -1},  {"AB", "B", -1},      {"ABC", "ABC", 0},
      {"AB", "ABC", -1}, {"\xb0", "A", 1}, {"A", "\xb0", -1}, {"a", "A", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(compareText(c.first, c.second), c.order) << c.first << " / " << c.second;
}

TEST(TextStorage, EveryTextMadeWithoutMemoryRaises14) {
  const std::string half(100, 'x');
  // Thirty bytes outgrow the room common libraries keep inside std::string, so the result must
  // allocate.
  EXPECT_EQ(raisedWithoutMemory([] { leftText("a long text beyond any small buffer", 30); }),
            error::textStorageFull);
  EXPECT_EQ(raisedWithoutMemory([] { textFrom("a long text beyond any small buffer", 2); }),
            error::textStorageFull);
  EXPECT_EQ(raisedWithoutMemory([] { repeatChar(100, 176); }), error::textStorageFull);
  EXPECT_EQ(raisedWithoutMemory([&] { joinText(half, half); }), error::textStorageFull);
  // The checks of the arguments still come first.
  EXPECT_EQ(raisedWithoutMemory([] { repeatChar(-1, 176); }), error::outOfRange);
}

}  // namespace
}  // namespace iso2tlv
