#include "textfile/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "textfile/failure.h"

namespace iso2tlv {

namespace {

constexpr int maxMantissaDigits = 18;
constexpr int maxExponent = 324;
constexpr int maxScale = 306;

// 10^0 to 10^27 have at most 64 significant bits, so each is exact in
// extended precision and so is every product on the way.
constexpr int exactPowers = 28;
constexpr auto exactPowerOfTen = [] {
  std::array<long double, exactPowers> powers{};
  long double power = 1;
  for (long double& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// The larger powers are read from text: strtold rounds the exact value once,
// where repeated multiplication would drift in the last bits.
long double powerOfTen(int exponent) {
  if (exponent < exactPowers) return exactPowerOfTen[static_cast<std::size_t>(exponent)];
  char text[8] = {'1', 'e'};
  *std::to_chars(text + 2, text + sizeof text - 1, exponent).ptr = '\0';
  return std::strtold(text, nullptr);
}

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// 0 to 35 for 0-9 and A-Z in either case; -1 for any other byte.
int digitValue(char byte) {
  if (isDigit(byte)) return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 10;
  return -1;
}

// A number read from the start of a text and the bytes it took; {0, 0}
// when the text does not begin with one.
struct ReadNumber {
  long double value = 0;
  std::size_t length = 0;
};

// The digits after "&": a 16-bit pattern read as a signed number. The
// length counts from the byte after "&".
ReadNumber radixNumber(std::string_view text) {
  int radix = 8;
  std::size_t at = 0;
  if (!text.empty()) {
    switch (text[0]) {
      case 'H': case 'h': radix = 16; at = 1; break;
      case 'O': case 'o': case 'Q': case 'q': radix = 8; at = 1; break;
      case 'B': case 'b': radix = 2; at = 1; break;
      default: break;  // radix 8, and the byte is the first digit
    }
  }
  std::uint32_t value = 0;
  bool anyDigit = false;
  for (; at < text.size(); ++at) {
    const int digit = digitValue(text[at]);
    if (digit < 0 || digit >= radix) break;
    value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
    if (value > 0xFFFF) return {};
    anyDigit = true;
  }
  if (!anyDigit) return {};
  const std::int16_t pattern = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return {static_cast<long double>(pattern), at};
}

ReadNumber readNumber(std::string_view text) {
  std::size_t at = 0;
  const auto next = [&] { return at < text.size() ? text[at] : '\0'; };

  while (next() == ' ' || next() == '\t' || next() == '\n') ++at;
  if (next() == '&') {
    const ReadNumber radix = radixNumber(text.substr(at + 1));
    return radix.length == 0 ? ReadNumber{} : ReadNumber{radix.value, at + 1 + radix.length};
  }

  const bool negative = next() == '-';
  if (next() == '+' || next() == '-') ++at;

  // Only the first 18 digits are kept; more make the result 0 anyway, and
  // 18 digits always fit 64 bits.
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = 0;
  const auto takeDigit = [&] {
    if (++digits <= maxMantissaDigits) mantissa = mantissa * 10 + static_cast<unsigned>(next() - '0');
    ++at;
  };
  while (isDigit(next())) takeDigit();
  if (next() == '.') {
    ++at;
    while (isDigit(next())) {
      takeDigit();
      ++fractionDigits;
    }
  }
  if (digits == 0 || digits > maxMantissaDigits) return {};

  int exponent = 0;
  const char marker = next();
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    ++at;
    const bool negativeExponent = next() == '-';
    if (next() == '+' || next() == '-') ++at;
    if (!isDigit(next())) return {};
    while (isDigit(next())) {
      exponent = exponent * 10 + (next() - '0');
      if (exponent > maxExponent) return {};
      ++at;
    }
    if (negativeExponent) exponent = -exponent;
  }

  const int scale = exponent - fractionDigits;
  if (scale < -maxScale || scale > maxScale) return {};
  const long double whole = static_cast<long double>(mantissa);  // exact: below 2^64
  const long double value = scale >= 0 ? whole * powerOfTen(scale) : whole / powerOfTen(-scale);
  return {negative ? -value : value, at};
}

}  // namespace

long double numberFromText(std::string_view text) { return readNumber(text).value; }

std::size_t numberLength(std::string_view text) { return readNumber(text).length; }

bool fitsSingle(long double value) {
  // Halfway between the largest finite single and 2^128: from here on the
  // rounding (ties to even) goes to 2^128, which no single holds.
  constexpr long double overflowThreshold = 0x1.ffffffp+127L;
  return std::fabs(value) < overflowThreshold;
}

float storeSingle(long double value) {
  if (!fitsSingle(value)) raiseError(error::overflow);
  return static_cast<float>(value);
}

std::int16_t toInteger(long double value) {
  // nearbyint rounds in the current mode, which is to nearest, ties to even.
  const long double rounded = std::nearbyint(value);
  if (!(rounded >= -32768 && rounded <= 32767)) raiseError(error::overflow);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace iso2tlv
