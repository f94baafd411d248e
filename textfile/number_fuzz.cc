// Fuzzes numberFromText with arbitrary texts. The number form is read here
// on its own, by the rules a reader of part programs expects, and a decimal
// number is compared with strtold of the same digits, which rounds the exact
// decimal value once. Storing the result as a single must fail exactly when
// its rounding to 24 bits overflows, and singleFromText, which divides short
// decimals in double, must store the same single bit for bit.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textfile/failure.h"
#include "testing/fuzz_expect.h"
#include "testing/raised_code.h"
#include "textfile/number.h"

namespace iso2tlv {
namespace {

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// What the text should give: its value, how many bytes the number took (0
// when the text does not begin with a well-formed number), and whether the
// value must come out correctly rounded.
struct Reading {
  long double value = 0;
  std::size_t length = 0;
  bool exact = true;
};

// "&H1F", "&O17", "&Q17", "&17", "&B101": a 16-bit pattern, read signed.
Reading radixReading(std::string_view text, std::size_t at) {
  ++at;  // the "&"
  unsigned radix = 8;
  if (at < text.size()) {
    const char marker = text[at];
    if (marker == 'H' || marker == 'h') radix = 16;
    if (marker == 'B' || marker == 'b') radix = 2;
    if (radix != 8 || marker == 'O' || marker == 'o' || marker == 'Q' || marker == 'q') ++at;
  }
  const std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::size_t first = at;
  unsigned long pattern = 0;
  for (; at < text.size(); ++at) {
    char letter = text[at];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    const std::size_t digit = alphabet.find(letter);
    if (digit >= radix) break;
    pattern = pattern * radix + digit;
    if (pattern > 0xFFFF) return {};
  }
  if (at == first) return {};
  const long signedValue = pattern >= 0x8000 ? static_cast<long>(pattern) - 0x10000
                                             : static_cast<long>(pattern);
  return {static_cast<long double>(signedValue), at, true};
}

// Sign, digits, point, digits, then an exponent after E, e, D or d.
Reading decimalReading(std::string_view text, std::size_t at) {
  const std::size_t start = at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  std::size_t fractionDigits = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) ++digits;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && isDigit(text[at]); ++at) ++fractionDigits;
  }
  digits += fractionDigits;
  if (digits == 0 || digits > 18) return {};
  long exponent = 0;
  std::string number(text.substr(start, at - start));
  if (at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
    ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponentStart = at;
    for (; at < text.size() && isDigit(text[at]); ++at) {
      exponent = exponent * 10 + (text[at] - '0');
      if (exponent > 324) return {};
    }
    if (at == exponentStart) return {};
    if (negative) exponent = -exponent;
    number += 'e';
    number += std::to_string(exponent);
  }
  const long scale = exponent - static_cast<long>(fractionDigits);
  if (scale < -306 || scale > 306) return {};

  char* end = nullptr;
  const long double value = std::strtold(number.c_str(), &end);
  FUZZ_EXPECT(end == number.c_str() + number.size());
  // Within 10^-18 to 10^18 the result is one operation on exact operands,
  // rounded once. Beyond, the power of ten is itself rounded.
  return {value, at, scale >= -18 && scale <= 18};
}

Reading expectedReading(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  if (at < text.size() && text[at] == '&') return radixReading(text, at);
  return decimalReading(text, at);
}

// Whether the value's rounding to the nearest single (24 bits, ties to
// even) stays below 2^128.
bool roundsToFiniteSingle(long double value) {
  if (value == 0) return true;
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  const long double significand = std::nearbyint(std::ldexp(fraction, 24));
  if (significand == 0x1p24L) ++exponent;
  return exponent <= 128;
}

// Equal where the value must be correctly rounded, else within a few units
// in the last of the 64 places.
bool agrees(long double got, const Reading& expected) {
  if (got == expected.value) return true;
  return !expected.exact && std::fabs(got - expected.value) <= std::fabs(expected.value) * 0x1p-62L;
}

}  // namespace
}  // namespace iso2tlv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace iso2tlv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const long double value = numberFromText(text);
  const Reading expected = expectedReading(text);
  FUZZ_EXPECT(std::isfinite(value));
  FUZZ_EXPECT(numberLength(text) == expected.length);
  FUZZ_EXPECT((numberFault(text) == NumberFault::none) == (expected.length != 0));
  FUZZ_EXPECT(agrees(value, expected));

  float stored = 0;
  const std::int16_t error = raisedCode([&] { stored = storeSingle(value); });
  float storedShorter = 0;
  FUZZ_EXPECT(raisedCode([&] { storedShorter = singleFromText(text); }) == error);
  FUZZ_EXPECT(std::bit_cast<std::uint32_t>(storedShorter) == std::bit_cast<std::uint32_t>(stored));
  FUZZ_EXPECT(fitsSingle(value) == roundsToFiniteSingle(value));
  if (roundsToFiniteSingle(value)) {
    FUZZ_EXPECT(error == 0);
    FUZZ_EXPECT(stored == static_cast<float>(value));
  } else {
    FUZZ_EXPECT(error == error::overflow);
  }
  return 0;
}
