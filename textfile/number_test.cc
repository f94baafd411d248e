#include "textfile/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testing/raised_code.h"

namespace iso2tlv {

// So that a failed comparison names the faults (found by argument lookup,
// hence outside the unnamed namespace).
void PrintTo(NumberFault fault, std::ostream* out) {
  constexpr const char* names[] = {"none", "noDigits", "tooManyDigits", "noExponentDigits",
                                   "exponentOutOfRange", "beyond16Bits"};
  *out << names[static_cast<std::size_t>(fault)];
}

namespace {

struct NumberCase {
  std::string_view text;
  long double value;
};

// Each value is the extended-precision result bit for bit (==).
TEST(NumberFromText, ReadsTheLeadingNumber) {
  const std::vector<NumberCase> cases = {
      {" 12", 12},          {"\t-3.5", -3.5L},    {"\n7", 7},           {"\r7", 0},
      {".5", 0.5L},         {"5.", 5},            {"1 000", 1},         {"1.2.3", 1.2L},
      {"1,5", 1},           {"1/2", 1},           {"12-5", 12},         {"", 0},
      {"+", 0},             {"-", 0},             {".", 0},             {"abc", 0},
      {"+-5", 0},           {",5", 0},            {"E5", 0},            {"5E", 0},
      {"5E+", 0},           {"1.5E", 0},          {"1E3", 1000},        {"1e3", 1000},
      {"1D3", 1000},        {"1d3", 1000},        {"2.5E-3", 0.0025L},  {"5.E2", 500},
      {"1.5D+2", 150},      {"+7", 7},            {"-.5", -0.5L},       {"12.5X3", 12.5L},
      {"0.1", 0.1L},        {"-123.456", -123.456L},
      // 18 digits, leading zeros counted, are the most a mantissa holds.
      {"123456789012345678", 123456789012345678.0L},
      {"1234567890123456789", 0},
      {"000000000000000001", 1},
      {"0000000000000000001", 0},
      {".00000000000000001", 1e-17L},
      {".000000000000000001", 1e-18L},
      {".0000000000000000001", 0},
      {"12345678901234567.8", 12345678901234567.8L},
      // The exponent: above 324 while read, or a scale beyond 306, gives 0.
      {"1E38", 1e38L},      {"1E306", 1e306L},    {"1E307", 0},         {"1E325", 0},
      {"1E0000000000005", 1e5L},
      {"100E305", 100 * 1e305L},       {"0.1E307", 1e306L},  {"1E-307", 0},        {"5E-3x", 0.005L},
      // The radix form: a 16-bit pattern read as a signed number.
      {"&H1F", 31},         {"&h1f", 31},         {"&O17", 15},         {"&Q17", 15},
      {"&o17", 15},         {"&q17", 15},         {"&17", 15},          {"&B101", 5},
      {"&b102", 2},         {"&18", 1},           {"&HFFFF", -1},       {"&H8000", -32768},
      {"&H7FFF", 32767},    {"&H10000", 0},       {"&H0000FFFF", -1},   {"&", 0},
      {"&H", 0},            {"&HG", 0},           {"-&H10", 0},         {" &H10", 16},
      {"&9", 0},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(numberFromText(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberFromText, ScalesInExtendedPrecision) {
  // Digits times or divided by an exact power of ten, rounded once.
  EXPECT_EQ(numberFromText("123456789.123456789"), 123456789123456789.0L / 1e9L);
  EXPECT_EQ(numberFromText("3.3"), 33.0L / 10.0L);
  EXPECT_NE(numberFromText("3.3"), static_cast<long double>(3.3));
  EXPECT_EQ(numberFromText("7E-27"), 7.0L / 1e27L);
  // Beyond the exact powers the power itself is the nearest one.
  EXPECT_EQ(numberFromText("1E43"), 1e43L);
  EXPECT_EQ(numberFromText("3E100"), 3.0L * 1e100L);
  EXPECT_NEAR(static_cast<double>(numberFromText("1E-306") / 1e-306L), 1.0, 1e-18);
}

// A plain decimal and the same text with "E0" behind it are read by
// different rules; they must agree bit for bit.
TEST(NumberFromText, PlainDecimalReadsAsWithAZeroExponent) {
  for (std::string_view text :
       {"0", "-0", "7", "-200.", "2.548", "+12.5", "-3.", ".5", "0.1", "3.3", "-.000123",
        "123456789.123456789", "999999999999999999", ".999999999999999999", "12345678901234567.8"}) {
    const std::string withExponent = std::string(text) + "E0";
    const long double plain = numberFromText(text);
    const long double general = numberFromText(withExponent);
    EXPECT_EQ(plain, general) << text;
    EXPECT_EQ(std::signbit(plain), std::signbit(general)) << text;
    EXPECT_EQ(numberLength(text) + 2, numberLength(withExponent)) << text;
  }
  // Far more than 18 digits still read as no number at all.
  EXPECT_EQ(numberLength("99999999999999999999999.5"), 0u);
}

TEST(NumberFromText, KeepsTheSignOfZero) {
  EXPECT_TRUE(std::signbit(numberFromText("-0")));
  EXPECT_FALSE(std::signbit(numberFromText("0")));
  EXPECT_FALSE(std::signbit(numberFromText("-x")));
}

// Where the number ends, so that a caller can tell "2,5" from "2".
TEST(NumberLength, CountsTheBytesTheNumberTakes) {
  const std::vector<std::pair<std::string_view, std::size_t>> cases = {
      {"2", 1},      {"2,5", 1},     {" \t-1.5", 6}, {"5.E2X", 4},   {"2.5E-3", 6},
      {"1.2.3", 3},  {"&H1FZ", 4},   {"&17", 3},     {"", 0},        {"abc", 0},
      {"-", 0},      {".", 0},       {"5E", 0},      {"5E+", 0},     {"&H", 0},
      {"&H10000", 0}, {"1E307", 0},  {"1234567890123456789", 0},
  };
  for (const auto& [text, length] : cases) EXPECT_EQ(numberLength(text), length) << '"' << text << '"';
}

// Why numberLength gives 0, so that a refusal can say so.
TEST(NumberFault, SaysWhyATextIsNoNumber) {
  const std::string twentyDigits(20, '9');
  const std::vector<std::pair<std::string_view, NumberFault>> cases = {
      {"2", NumberFault::none},
      {"2,5", NumberFault::none},
      {"&H1F", NumberFault::none},
      {"123456789012345678", NumberFault::none},
      {"1E306", NumberFault::none},
      {"", NumberFault::noDigits},
      {"abc", NumberFault::noDigits},
      {"-", NumberFault::noDigits},
      {".E5", NumberFault::noDigits},
      {"&H", NumberFault::noDigits},
      {"&9", NumberFault::noDigits},
      {"1234567890123456789", NumberFault::tooManyDigits},
      {".0000000000000000001", NumberFault::tooManyDigits},
      {twentyDigits, NumberFault::tooManyDigits},
      {"5E", NumberFault::noExponentDigits},
      {"1.5d-x", NumberFault::noExponentDigits},
      {"1E325", NumberFault::exponentOutOfRange},
      {"1E307", NumberFault::exponentOutOfRange},
      {"0.01E-305", NumberFault::exponentOutOfRange},
      {"&H10000", NumberFault::beyond16Bits},
      {"&B11111111111111111", NumberFault::beyond16Bits},
  };
  for (const auto& [text, fault] : cases) {
    EXPECT_EQ(numberFault(text), fault) << '"' << text << '"';
    EXPECT_EQ(numberLength(text) == 0, fault != NumberFault::none) << '"' << text << '"';
  }
}

TEST(StoreSingle, RoundsToNearestSingle) {
  EXPECT_EQ(storeSingle(numberFromText("1E38")), 1e38f);
  EXPECT_EQ(storeSingle(numberFromText("1E307")), 0.0f);
  EXPECT_EQ(storeSingle(numberFromText("0.1")), 0.1f);
  EXPECT_EQ(storeSingle(numberFromText("123456789012345678")), 123456789012345678.0f);
  EXPECT_EQ(storeSingle(FLT_MAX), FLT_MAX);
  EXPECT_EQ(storeSingle(-FLT_MAX), -FLT_MAX);
  // Just below halfway to 2^128 still rounds down to the largest single.
  EXPECT_EQ(storeSingle(std::nextafter(0x1.ffffffp+127L, 0.0L)), FLT_MAX);
  // Too small for a normal single: a denormal or 0, no failure.
  EXPECT_EQ(storeSingle(1e-40L), 1e-40f);
  EXPECT_EQ(storeSingle(1e-50L), 0.0f);
}

TEST(StoreSingle, RaisesOverflowWhenTheRoundingExceedsTheLargestSingle) {
  for (long double value : {numberFromText("1E39"), numberFromText("1E306"),
                            numberFromText("-1E39"), 0x1.ffffffp+127L, -0x1.ffffffp+127L,
                            std::numeric_limits<long double>::infinity()})
    EXPECT_EQ(raisedCode([&] { storeSingle(value); }), error::overflow) << value;
}

// The single the general reading stores, bit for bit (the sign of a zero
// included).
std::uint32_t storedBits(std::string_view text) {
  return std::bit_cast<std::uint32_t>(storeSingle(numberFromText(text)));
}

std::uint32_t fastBits(std::string_view text) {
  return std::bit_cast<std::uint32_t>(singleFromText(text));
}

TEST(SingleFromText, StoresWhatTheGeneralReadingStores) {
  for (std::string_view text :
       {"12.5", "-200.", "2.548", "+7", "-.5", "10,5", "1/2", "1.2.3", "0", "-0", "-0.000", "+0",
        "123456789", "999999999", "-99999999.", ".000000001", "1.00000001", "3.3", "0.1",
        "5.", "+.5", "-1234.567", "12345678.", "1..", "9.9.", "5-", "12-3", "1 2", "4\x80",
        // No digit: 0, and positive.
        "", "+", "-", ".", "/", "+-5", "-.", ",5", "..5", "+.",
        // Readings the shorter way does not take: blanks, the radix form, an
        // exponent, more than 9 digits.
        " 12", "\t-3.5", "&H1F", "&HFFFF", "5E3", "5.E2", "1.5E", "-2d1", "1234567890",
        "0000000001", "123456789.5", "123456789012345678", "1E38"}) {
    EXPECT_EQ(fastBits(text), storedBits(text)) << '"' << text << '"';
  }
  // 16 digits lie within 2^-54 of the midpoint 0.75 + 2^-25: divided in
  // double they would tie down to 0.75. The general reading rounds up.
  EXPECT_EQ(singleFromText("0.7500000298023224"), 0x1.800002p-1f);
  EXPECT_EQ(raisedCode([] { singleFromText("1E39"); }), error::overflow);
}

// Every text of 9 digits in three ranges (the smallest, those around 2^24
// tenths, where singles step by 1 and then 2, and the largest), each with
// the point at every place, signs alternating.
TEST(SingleFromText, NineDigitsRoundAsInExtendedPrecisionInEveryRangeTried) {
  const std::uint32_t ranges[][2] = {
      {0, 500000}, {167772160 - 250000, 167772160 + 250000}, {999500000, 1000000000}};
  std::size_t differences = 0;
  for (const auto& range : ranges) {
    for (std::uint32_t digits = range[0]; digits < range[1]; ++digits) {
      char text[12];
      text[0] = digits % 2 == 0 ? '-' : '+';
      std::uint32_t rest = digits;
      for (int i = 9; i >= 1; --i, rest /= 10) text[i] = static_cast<char>('0' + rest % 10);
      for (int point = 10; point >= 1; --point) {
        // Digits, the point before the last 10 - point of them.
        char withPoint[12];
        std::memcpy(withPoint, text, static_cast<std::size_t>(point));
        withPoint[point] = '.';
        std::memcpy(withPoint + point + 1, text + point, static_cast<std::size_t>(10 - point));
        const std::string_view number(withPoint, 11);
        if (fastBits(number) != storedBits(number) && ++differences <= 5)
          ADD_FAILURE() << number;
      }
    }
  }
  EXPECT_EQ(differences, 0u);
}

// Texts of number characters as the scanner hands them over, in a word:
// every one of up to 4 bytes, and texts of 5 to 8 bytes that mostly look
// like axis words, each against the reading of the same text.
TEST(SingleFromNumberWord, StoresWhatSingleFromTextStores) {
  const std::string_view alphabet = "+,-./0123456789";
  const auto expectSame = [](const std::string& text) {
    std::uint64_t word = 0;
    for (std::size_t i = text.size(); i-- > 0;) word = word << 8 | static_cast<unsigned char>(text[i]);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(singleFromNumberWord(word, text.size())), fastBits(text))
        << '"' << text << '"';
  };
  // Each loop stops at the first difference.
  for (std::size_t size = 1; size <= 4; ++size) {
    std::size_t count = 1;
    for (std::size_t i = 0; i < size; ++i) count *= alphabet.size();
    for (std::size_t n = 0; n < count && !HasFailure(); ++n) {
      std::string text;
      for (std::size_t rest = n, i = 0; i < size; ++i, rest /= alphabet.size())
        text += alphabet[rest % alphabet.size()];
      expectSame(text);
    }
  }
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t below) {
    state = state * 1103515245 + 12345;
    return (state >> 16) % below;
  };
  for (int n = 0; n < 200000 && !HasFailure(); ++n) {
    std::string text;
    if (next(2) == 0) text += "+-"[next(2)];
    const std::size_t size = 5 + next(4);
    while (text.size() < size) text += next(8) == 0 ? alphabet[next(5)] : alphabet[5 + next(10)];
    expectSame(text);
  }
}

TEST(ToInteger, RoundsTiesToEven) {
  const std::vector<std::pair<long double, int>> cases = {
      {0.5L, 0},   {1.5L, 2},   {2.5L, 2},         {3.5L, 4},        {-2.5L, -2},
      {-0.4L, 0},  {2.6L, 3},   {32767.4L, 32767}, {-32768.5L, -32768}, {-32768, -32768},
  };
  for (auto [value, integer] : cases) EXPECT_EQ(toInteger(value), integer) << value;
}

TEST(ToInteger, RaisesOverflowOutsideSixteenBits) {
  for (long double value : {32767.5L, 32768.0L, -32769.0L, -32768.6L, 1e30L,
                            std::numeric_limits<long double>::quiet_NaN()})
    EXPECT_EQ(raisedCode([&] { toInteger(value); }), error::overflow) << value;
}

}  // namespace
}  // namespace iso2tlv
