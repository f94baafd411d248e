#include "textfile/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "textfile/byte_word.h"
#include "textfile/failure.h"

namespace iso2tlv {

namespace {

constexpr std::size_t maxMantissaDigits = 18;
constexpr int maxExponent = 324;
constexpr int maxScale = 306;

// The plain decimals that singleFromText divides in double.
constexpr int fastDigits = 9;
constexpr std::array<double, fastDigits + 1> doublePowerOfTen = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                                1e5, 1e6, 1e7, 1e8, 1e9};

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

ReadNumber noNumber(NumberFault fault) { return {0, 0, fault}; }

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
    if (value > 0xFFFF) return noNumber(NumberFault::beyond16Bits);
    anyDigit = true;
  }
  if (!anyDigit) return noNumber(NumberFault::noDigits);
  const std::int16_t pattern = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return {static_cast<long double>(pattern), at};
}

bool isExponentMarker(char byte) {
  return byte == 'E' || byte == 'e' || byte == 'D' || byte == 'd';
}

}  // namespace

ReadNumber readNumber(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin;
  const auto isAt = [&](char byte) { return at < end && *at == byte; };
  const auto isDigitAt = [&] { return at < end && isDigit(*at); };

  while (isAt(' ') || isAt('\t') || isAt('\n')) ++at;
  if (isAt('&')) {
    const std::size_t digitsFrom = static_cast<std::size_t>(at - begin) + 1;
    const ReadNumber radix = radixNumber(text.substr(digitsFrom));
    return radix.length == 0 ? radix : ReadNumber{radix.value, digitsFrom + radix.length};
  }

  const bool negative = isAt('-');
  if (negative || isAt('+')) ++at;

  // More than 18 digits make the result 0, so the sum may wrap past them
  // (unsigned, harmless); 18 digits always fit 64 bits.
  std::uint64_t mantissa = 0;
  const auto takeDigits = [&] {
    const char* const first = at;
    for (; isDigitAt(); ++at) mantissa = mantissa * 10 + static_cast<unsigned>(*at - '0');
    return static_cast<std::size_t>(at - first);
  };
  std::size_t digits = takeDigits();
  std::size_t fractionDigits = 0;
  if (isAt('.')) {
    ++at;
    fractionDigits = takeDigits();
    digits += fractionDigits;
  }
  if (digits == 0) return noNumber(NumberFault::noDigits);
  if (digits > maxMantissaDigits) return noNumber(NumberFault::tooManyDigits);
  const long double whole = static_cast<long double>(mantissa);  // exact: below 2^64
  const auto withSign = [&](long double value) {
    return ReadNumber{negative ? -value : value, static_cast<std::size_t>(at - begin)};
  };

  if (!(at < end && isExponentMarker(*at))) {
    // The common plain decimal ("2.548", "-200."): at most 18 places, so
    // the power is exact and the scale always in range.
    static_assert(maxMantissaDigits < exactPowers);
    return withSign(whole / exactPowerOfTen[fractionDigits]);
  }
  ++at;
  const bool negativeExponent = isAt('-');
  if (negativeExponent || isAt('+')) ++at;
  if (!isDigitAt()) return noNumber(NumberFault::noExponentDigits);
  int exponent = 0;
  for (; isDigitAt(); ++at) {
    exponent = exponent * 10 + (*at - '0');
    if (exponent > maxExponent) return noNumber(NumberFault::exponentOutOfRange);
  }
  if (negativeExponent) exponent = -exponent;

  const int scale = exponent - static_cast<int>(fractionDigits);
  if (scale < -maxScale || scale > maxScale) return noNumber(NumberFault::exponentOutOfRange);
  return withSign(scale >= 0 ? whole * powerOfTen(scale) : whole / powerOfTen(-scale));
}

long double numberFromText(std::string_view text) { return readNumber(text).value; }

std::size_t numberLength(std::string_view text) { return readNumber(text).length; }

NumberFault numberFault(std::string_view text) { return readNumber(text).fault; }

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

namespace {

// The integer of 1 to 8 digits in the low bytes of word, the first the
// most significant: pairs, then fours, then all eight combined at once.
std::uint32_t digitsValue(ByteWord word, std::size_t digits) {
  ByteWord values = (word - everyByte * '0') << (8 * (byteWordSize - digits));
  values = values * 10 + (values >> 8);
  values = (((values & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((values >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
  return static_cast<std::uint32_t>(values);
}

float quotientSingle(std::uint32_t mantissa, std::size_t fractionDigits, bool negative) {
  const double quotient = static_cast<double>(mantissa) / doublePowerOfTen[fractionDigits];
  return static_cast<float>(negative ? -quotient : quotient);
}

// The rest: digits one at a time, and past 9 of them, or with an
// exponent, the general reading. Kept out of line, so that the common
// forms below save no registers for it.
[[gnu::noinline]] float singleFromAnyText(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at < end && *at == '-';
  if (at < end && (*at == '-' || *at == '+')) ++at;
  // Past 9 digits the sum may wrap (unsigned, harmless): the general
  // reading takes over.
  std::uint32_t mantissa = 0;
  const char* const integerFrom = at;
  for (; at < end && isDigit(*at); ++at) mantissa = mantissa * 10 + static_cast<unsigned>(*at - '0');
  std::ptrdiff_t digits = at - integerFrom;
  std::ptrdiff_t fractionDigits = 0;
  if (at < end && *at == '.') {
    const char* const fractionFrom = ++at;
    for (; at < end && isDigit(*at); ++at) mantissa = mantissa * 10 + static_cast<unsigned>(*at - '0');
    fractionDigits = at - fractionFrom;
    digits += fractionDigits;
  }
  // No digit (also a text that starts with a blank or "&"), more than 9, or
  // an exponent behind: the general reading decides.
  if (digits == 0 || digits > fastDigits || (at < end && isExponentMarker(*at)))
    return storeSingle(numberFromText(text));
  return quotientSingle(mantissa, static_cast<std::size_t>(fractionDigits), negative);
}

}  // namespace

// A plain decimal of at most 9 digits, the integer m of its digits over
// 10^k for its k fraction digits (m < 10^9, k <= 9), rounds to the same
// single whether the quotient q = m / 10^k is first rounded to double
// (p = 53 bits) or to extended precision (p = 64): both give the single
// nearest to q itself.
//
// m and 10^k are exact in both formats, so each division rounds q once.
// Rounding to nearest single goes by which midpoints between neighbouring
// singles a value lies above or below. A midpoint is M = N 2^e with N odd,
// 2^24 < N < 2^25: it has 25 bits and is exact in both formats. Rounding to
// p bits is monotonic, so it never carries q past M; it could only land on
// M, and only from within half a p-bit unit of M: |q - M| <= 2^(e+24-p),
// at most 2^(e-29). No q but M itself comes that close:
// - e >= 0: q - M = (m - N 2^e 10^k) / 10^k, a nonzero integer over 10^k,
//   so |q - M| >= 10^-k. Near M, q > 2^(23+e), and q < 10^9 / 10^k, so
//   10^k < 10^9 / 2^(23+e) < 2^(7-e): 10^-k > 2^(e-7) > 2^(e-29).
// - e = -s < 0: q - M = (m 2^s - N 10^k) / (10^k 2^s). Both terms of the
//   numerator are multiples of 2^min(s,k), so |q - M| >= 2^min(s,k) /
//   (10^k 2^s), which exceeds 2^(-s-29) when 2^(min(s,k)+29) > 10^k:
//   for s >= k because 5^k <= 5^9 < 2^29, for s < k because
//   2^(s+29) >= 2^30 > 10^9 >= 10^k.
// So the rounded quotient lies on the same side of every midpoint as q, or
// on M when q = M (where both tie the same way, to even). Negation is
// symmetric and keeps the sign of a zero. With more digits this fails:
// 0.7500000298023224 (16 digits) is within 2^-54 of the midpoint
// 0.75 + 2^-25, and the double lands on it and ties down to 0.75.
float singleFromText(std::string_view text) {
  // The common form first: a sign or none, then digits with at most one
  // point among them, 9 bytes at most. Each digit is taken without asking
  // what else it could be; any other byte sends the text the general way.
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  if (size - 1 < fastDigits) {
    const bool negative = bytes[0] == '-';
    std::size_t at = negative || bytes[0] == '+' ? 1 : 0;
    const std::size_t digitsFrom = at;
    std::size_t point = 0;  // the place behind the point, 0 without one
    std::uint32_t mantissa = 0;
    for (; at < size; ++at) {
      const unsigned digit = static_cast<unsigned char>(bytes[at]) - unsigned{'0'};
      if (digit < 10) {
        mantissa = mantissa * 10 + digit;
      } else {
        if (bytes[at] != '.' || point != 0) return singleFromAnyText(text);
        point = at + 1;
      }
    }
    const std::size_t digits = size - digitsFrom - (point != 0 ? 1 : 0);
    if (digits != 0) return quotientSingle(mantissa, point != 0 ? size - point : 0, negative);
  }
  return singleFromAnyText(text);
}

// The same m and k as singleFromText, so the same double division.
float singleFromNumberWord(std::uint64_t word, std::size_t size) {
  // The codes 43 to 57 all have the bit 0x20 set, which a 0 byte has not;
  // the digits among them are those with the bit 0x10 set; "+" and "-" are
  // the two with (code - 43) & 0xFD equal to 0.
  const auto first = static_cast<unsigned>(word & 0xff);
  const bool negative = first == '-';
  const std::size_t signs = ((first - 43) & 0xFD) == 0 ? 1 : 0;
  const ByteWord rest = word >> (8 * signs);
  const std::size_t length = size - signs;
  const ByteWord others = ((rest & (everyByte * 0x20)) >> 1) & ~rest;
  if (others == 0) {
    if (length != 0) return quotientSingle(digitsValue(rest, length), 0, negative);
  } else if ((others & (others - 1)) == 0 && length > 1) {
    const std::size_t point = lowestMarked(others);
    if (((rest >> (8 * point)) & 0xff) == '.') {
      // The point taken out: the digits behind it move down by one.
      const ByteWord behind = ~ByteWord{0} << (8 * point);
      const ByteWord digits = (rest & ~behind) | ((rest >> 8) & behind);
      return quotientSingle(digitsValue(digits, length - 1), length - 1 - point, negative);
    }
  }
  char text[byteWordSize];
  storeWordAt(text, word);
  return singleFromAnyText(std::string_view(text, size));
}

std::int16_t toInteger(long double value) {
  // nearbyint rounds in the current mode, which is to nearest, ties to even.
  const long double rounded = std::nearbyint(value);
  if (!(rounded >= -32768 && rounded <= 32767)) raiseError(error::overflow);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace iso2tlv
