#include "check/whole_numbers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace iso2tlv {
namespace {

// The rule byte by byte: a sign first or none, then digits and at most
// one point, at least one digit.
bool readsWhole(std::string_view text) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  int digits = 0, points = 0;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9')
      ++digits;
    else if (text[at] == '.')
      ++points;
    else
      return false;
  }
  return digits > 0 && points <= 1;
}

// The number bytes the scanner takes into a text, "+" to "9".
std::string textOf(unsigned code, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i, code /= 15) text += static_cast<char>('+' + code % 15);
  return text;
}

// Every text of up to 4 bytes, and longer ones at random up to the 9 the
// scanner keeps: one text at a time as the rule says.
TEST(WholeNumbersTest, OneTextAsTheRuleSays) {
  unsigned count = 1;
  for (std::size_t size = 0; size <= 4; ++size, count *= 15)
    for (unsigned code = 0; code < count; ++code) {
      const std::string text = textOf(code, size);
      EXPECT_EQ(wholeNumber(NumberText(text)), readsWhole(text)) << text;
      EXPECT_EQ(readWhole(NumberText(text)), text.empty() || readsWhole(text)) << text;
    }
  std::mt19937 random(9);
  // Mostly digits, so that long texts read whole too.
  const std::string bytes = "0123456789012345678901234567.-+,/";
  for (int round = 0; round < 100000; ++round) {
    std::string text(std::uniform_int_distribution<std::size_t>(5, 9)(random), '0');
    for (char& byte : text)
      byte = bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
    EXPECT_EQ(wholeNumber(NumberText(text)), readsWhole(text)) << text;
  }
}

// Two texts at once as each alone, the lengths past 8 bytes taken one by
// one among them.
TEST(WholeNumbersTest, TwoTextsAtOnceAsEachAlone) {
  std::mt19937 random(10);
  const std::string bytes = "01234567890123456789.-+,/";
  const auto text = [&] {
    std::string made(std::uniform_int_distribution<std::size_t>(0, 9)(random), '0');
    for (char& byte : made)
      byte = bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
    return NumberText(made);
  };
  for (int round = 0; round < 200000; ++round) {
    const NumberText first = text(), second = text();
    EXPECT_EQ(wholeNumbers(first, second), wholeNumber(first) && wholeNumber(second))
        << first.view() << " " << second.view();
  }
}

}  // namespace
}  // namespace iso2tlv
