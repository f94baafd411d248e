#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/byte_masks.h"

namespace iso2tlv {

// How a part program's author reads a line, beside the scanner's reading:
// comments, G codes, words with their numbers.

// Which of the bytes that call for a closer look a line holds, found in
// one pass over it: most lines hold none, and the checks that look for
// them need not look again.
struct LineMarks {
  bool comment = false;        // "(" or ";"
  bool lowercaseAxis = false;  // "x", "y" or "z"
  // A byte from "G" to "R" (the letters of G words and of an arc's I, J
  // and R among them), or a line longer than `placedLength`.
  bool letters = false;
  // Where those bytes stand in a line of up to `placedLength` bytes, bit n
  // for byte n; 0 in a longer one.
  std::uint64_t letterPlaces = 0;
};
inline constexpr std::size_t placedLength = 64;

// The functions here that take a line or its code read it 16 bytes at a
// time, into the lineSlack bytes behind its end that every line the
// reader hands out has; what those bytes hold does not matter.
inline LineMarks markLine(std::string_view line);

// markLine's look at a line of more than two blocks, and at the rare
// bytes of a line that holds one.
LineMarks markLongLine(std::string_view line);
void markRareBytes(std::string_view line, LineMarks& marks);

namespace lineBlocks {
// "(", ";" and the bytes above "w" ("x" to "z" among them) are rare: where
// a line holds one, its bytes are looked at one by one.
inline ByteBlock rare(ByteBlock block) {
  return either(either(bytesEqual(block, '('), bytesEqual(block, ';')), bytesAbove(block, 'w'));
}
inline ByteBlock letters(ByteBlock block) { return bytesBetween(block, 'G', 'R'); }
}  // namespace lineBlocks

// Most lines fill one or two blocks, the slack behind their end made 0
// bytes, which nothing marks.
inline LineMarks markLine(std::string_view line) {
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  constexpr std::size_t block = sizeof(ByteBlock);
  ByteBlock rare;
  std::uint64_t places;
  if (size <= block) {
    const ByteBlock first = _mm_and_si128(blockAt(bytes), firstBytes(size));
    rare = lineBlocks::rare(first);
    places = maskOf(lineBlocks::letters(first));
  } else if (size <= 2 * block) {
    const ByteBlock first = blockAt(bytes);
    const ByteBlock second = _mm_and_si128(blockAt(bytes + block), firstBytes(size - block));
    rare = either(lineBlocks::rare(first), lineBlocks::rare(second));
    places = maskOf(lineBlocks::letters(first)) |
             std::uint64_t{maskOf(lineBlocks::letters(second))} << block;
  } else {
    return markLongLine(line);
  }
  LineMarks marks{false, false, places != 0, places};
  if (maskOf(rare) != 0) markRareBytes(line, marks);
  return marks;
}

// The line with every comment byte made a blank, so that positions stay:
// from "(" to the next ")" (or the line's end), and from a ";" outside
// brackets to the line's end. The line itself when it has no comment, or
// else `buffer` holding the blanked copy and the slack behind it.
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
// `places` are the line's letter places from markLine; the code is looked
// at where they say, or all through when it is longer than they reach.
void collectGCodes(std::string_view code, std::uint64_t places, GCodes& into);

// Whether the code holds the capital letter as a word followed by a
// number: "I" in "G2 X5 I-2.5"; the value in `value`.
bool wordValue(std::string_view code, char letter, double& value);

// The first words of I, J and R in the code as wordValue reads them, looked
// for where `places` (the line's letter places) say.
struct ArcWords {
  bool hasI = false;
  bool hasJ = false;
  bool hasR = false;
  double i = 0;
  double j = 0;
  double r = 0;
};
ArcWords arcWords(std::string_view code, std::uint64_t places);

// Up to `length` bytes of the line from `from`, for a diagnostic; blanks
// at the end dropped.
std::string excerpt(std::string_view line, std::size_t from, std::size_t length);

// The letter's word as an author sees it: the run of letters and digits
// around position `at`, e.g. "MAX" for the X in "(MAX DEPTH)".
std::string wordAround(std::string_view line, std::size_t at);

}  // namespace iso2tlv
