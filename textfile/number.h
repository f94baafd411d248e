#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace iso2tlv {

// The number at the start of text, in extended precision; 0 when text does
// not begin with one. Never fails.
long double numberFromText(std::string_view text);

// The count of bytes the number at the start of text takes, leading blanks
// included; 0 when text does not begin with one (also where numberFromText
// gives 0 for a malformed number such as 5E or 19 digits); numberFault says
// why.
std::size_t numberLength(std::string_view text);

// Why text does not begin with a number, where numberLength gives 0.
enum class NumberFault : std::uint8_t {
  none,                // it begins with one
  noDigits,            // "abc", "-", ".", "&H"
  tooManyDigits,       // more than 18 digits
  noExponentDigits,    // "5E", "5E+"
  exponentOutOfRange,  // above 324 as written, or a power of ten beyond 306
  beyond16Bits,        // "&H10000"
};
NumberFault numberFault(std::string_view text);

// numberFromText, numberLength and numberFault of text from one reading,
// for a caller that needs more than one of them.
struct ReadNumber {
  long double value = 0;
  std::size_t length = 0;
  NumberFault fault = NumberFault::none;
};
ReadNumber readNumber(std::string_view text);

// Whether value rounds to a finite single.
bool fitsSingle(long double value);
// Rounds to the nearest single; error 6 when it does not fit.
float storeSingle(long double value);

// storeSingle(numberFromText(text)), bit for bit, for every text. The axis
// words' numbers ("-200.", "2.548", "10,5") take a shorter way: a plain
// decimal of at most 9 digits is divided in double, which rounds to the same
// single (number.cc shows why).
float singleFromText(std::string_view text);

// singleFromText of the text held in the low `size` bytes (1 to 8) of
// word, the first lowest, when every one of them is a number character of
// an axis word (codes 43 to 57) and the bytes of word above them are 0. A
// digit is then told by one bit, so all bytes are judged at once.
float singleFromNumberWord(std::uint64_t word, std::size_t size);

// Rounds to the nearest integer, ties to even, for a value that serves as a
// position, count or character code; error 6 outside -32768 to 32767.
std::int16_t toInteger(long double value);

}  // namespace iso2tlv
