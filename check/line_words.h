#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace iso2tlv {

// How a part program's author reads a line, beside the scanner's reading:
// comments, G codes, words with their numbers.

// Which of the bytes that call for a closer look a line holds, found in
// one pass over it: most lines hold none, and the checks that look for
// them need not look again.
struct LineMarks {
  bool comment = false;        // "(" or ";"
  bool lowercaseAxis = false;  // "x", "y" or "z"
  bool g = false;              // "G"
  // Where the G bytes stand in a line of up to `placedLength` bytes, bit n
  // for byte n; 0 in a longer one.
  std::uint64_t gPlaces = 0;
};
inline constexpr std::size_t placedLength = 64;

LineMarks markLine(std::string_view line);

// The line with every comment byte made a blank, so that positions stay:
// from "(" to the next ")" (or the line's end), and from a ";" outside
// brackets to the line's end. The line itself when it has no comment, or
// else `buffer` holding the blanked copy.
std::string_view blankComments(std::string_view line, std::string& buffer);

// "+", ",", "-", ".", "/" and the digits: the bytes the scanner takes into
// a number text.
inline bool isNumberByte(char byte) { return byte >= 43 && byte <= 57; }
inline bool isCapital(char byte) { return byte >= 'A' && byte <= 'Z'; }
inline bool isLetter(char byte) { return isCapital(byte) || (byte >= 'a' && byte <= 'z'); }

// The G words of a code, as the set of their whole numbers below 128: G1
// and G01 give 1, G91.1 (which is not G91) gives none. Words beyond the
// first 16 are left out; no real line has that many.
struct GCodes {
  bool any = false;  // a G word with a number
  std::uint64_t low = 0;   // bit n for G n
  std::uint64_t high = 0;  // bit n - 64 for G n from 64

  bool has(unsigned number) const {
    return ((number < 64 ? low >> number : high >> (number - 64)) & 1) != 0;
  }
};
// `places` are the line's from markLine; the code is looked at where they
// say, or all through when it is longer than they reach.
void collectGCodes(std::string_view code, std::uint64_t places, GCodes& into);

// Whether the code holds the capital letter as a word followed by a
// number: "I" in "G2 X5 I-2.5"; the value in `value`.
bool wordValue(std::string_view code, char letter, double& value);

// The first words of I, J and R in the code as wordValue reads them, the
// code looked over once.
struct ArcWords {
  bool hasI = false;
  bool hasJ = false;
  bool hasR = false;
  double i = 0;
  double j = 0;
  double r = 0;
};
ArcWords arcWords(std::string_view code);

// Up to `length` bytes of the line from `from`, for a diagnostic; blanks
// at the end dropped.
std::string excerpt(std::string_view line, std::size_t from, std::size_t length);

// The letter's word as an author sees it: the run of letters and digits
// around position `at`, e.g. "MAX" for the X in "(MAX DEPTH)".
std::string wordAround(std::string_view line, std::size_t at);

}  // namespace iso2tlv
