#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textfile/byte_masks.h"
#include "textfile/byte_word.h"

namespace iso2tlv {

// How a part program's author reads a line, beside the scanner's reading:
// comments, G codes, words with their numbers.

// Which of the bytes that call for a closer look a line holds, found in
// one pass over it: most lines hold none, and the checks that look for
// them need not look again.
struct LineMarks {
  bool comment = false;        // "(" or ";"
  bool lowercaseAxis = false;  // "x", "y" or "z"
  // Where the bytes from "G" to "T" stand (the letters of G and M words,
  // of an arc's I, J and R and of a tool's T among them) in a line of up
  // to `placedLength` bytes, bit n for byte n; every bit in a longer one,
  // which the words' readings look at all through. 0 in a line without
  // one.
  std::uint64_t letterPlaces = 0;
};
inline constexpr std::size_t placedLength = 64;

// The functions here that take a line or its code read it 16 bytes at a
// time, into the lineSlack bytes behind its end that every line the
// reader hands out has; what those bytes hold does not matter.
inline LineMarks markLine(std::string_view line);

// markLine's look at a line of more than three blocks, and at the rare
// bytes of a line that holds one.
LineMarks markLongLine(std::string_view line);
void markRareBytes(std::string_view line, LineMarks& marks);

namespace lineBlocks {
// "(", ";" and the bytes above "w" ("x" to "z" among them) are rare: where
// a line holds one, its bytes are looked at one by one.
inline ByteBlock rare(ByteBlock block) {
  return either(either(bytesEqual(block, '('), bytesEqual(block, ';')), bytesAbove(block, 'w'));
}
// One range for the letters from G to R and T: the S words it takes in
// too are few, mostly on lines with an M.
inline ByteBlock letters(ByteBlock block) { return bytesBetween(block, 'G', 'T'); }
}  // namespace lineBlocks

// Most lines fill one to three blocks, the slack behind their end made 0
// bytes, which nothing marks.
[[gnu::always_inline]] inline LineMarks markLine(std::string_view line) {
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  constexpr std::size_t block = sizeof(ByteBlock);
  if (size > 3 * block) return markLongLine(line);
  ByteBlock rare = _mm_setzero_si128();
  std::uint64_t places = 0;
  std::size_t at = 0;
  if (size > block) {
    const ByteBlock first = blockAt(bytes);
    rare = lineBlocks::rare(first);
    places = maskOf(lineBlocks::letters(first));
    at = block;
    if (size > 2 * block) {
      const ByteBlock second = blockAt(bytes + block);
      rare = either(rare, lineBlocks::rare(second));
      places |= std::uint64_t{maskOf(lineBlocks::letters(second))} << block;
      at = 2 * block;
    }
  }
  const ByteBlock last = _mm_and_si128(blockAt(bytes + at), firstBytes(size - at));
  rare = either(rare, lineBlocks::rare(last));
  places |= std::uint64_t{maskOf(lineBlocks::letters(last))} << at;
  LineMarks marks{false, false, places};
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
  bool any = false;      // a G word with a number
  bool mLetter = false;  // an M in the code, where a subprogram call may stand
  bool tLetter = false;  // a T in the code, which may name a tool
  // The few G codes outside the set below that the check follows, those
  // with a point and G154: G90.1 and G91.1 (arc centres absolute,
  // incremental), G84.2 and G84.3 (rigid tapping), G51.1 and G50.1 (a
  // mirror image on, off), and the work offsets G54.1 and G154 (each with
  // a P) and G59.1 to G59.3.
  std::uint16_t rareCodes = 0;
  static constexpr std::uint16_t absoluteCentres = 1, incrementalCentres = 2, rigidTapping = 4,
                                 rigidTappingBack = 8, mirrorImage = 16, mirrorImageOff = 32,
                                 offsetG54_1 = 64, offsetG154 = 128, offsetG59_1 = 256,
                                 offsetG59_2 = 512, offsetG59_3 = 1024;
  std::uint64_t low = 0;   // bit n for G n
  std::uint64_t high = 0;  // bit n - 64 for G n from 64

  bool has(unsigned number) const {
    return ((number < 64 ? low >> number : high >> (number - 64)) & 1) != 0;
  }
};
// The rare codes by their numbers in tenths: 901 for G90.1.
struct RareCode {
  unsigned tenths;
  std::uint16_t bit;
};
inline constexpr RareCode rareCodeTable[] = {
    {901, GCodes::absoluteCentres}, {911, GCodes::incrementalCentres},
    {842, GCodes::rigidTapping},    {843, GCodes::rigidTappingBack},
    {511, GCodes::mirrorImage},     {501, GCodes::mirrorImageOff},
    {541, GCodes::offsetG54_1},     {1540, GCodes::offsetG154},
    {591, GCodes::offsetG59_1},     {592, GCodes::offsetG59_2},
    {593, GCodes::offsetG59_3},
};
// `places` are the line's letter places from markLine; the code is looked
// at where they say, or all through when it is longer than they reach.
// Most G words are one or two digits after a byte that is no letter, the
// number ending there: those are taken at once, and a line with any other
// is handed to collectEveryGCode.
inline void collectGCodes(std::string_view code, std::uint64_t places, GCodes& into);
void collectEveryGCode(std::string_view code, std::uint64_t places, GCodes& into);

// Whether the code holds the capital letter as a word followed by a
// number: "I" in "G2 X5 I-2.5"; the value in `value`.
bool wordValue(std::string_view code, char letter, double& value);
// Whether any word of the letter has that number: M98 in "M5 M98 P100".
bool holdsWord(std::string_view code, char letter, double number);

// A word's number: a plain decimal, a sign, digits and a point, of up to 9
// digits is the double nearest to it; any other text is read as the
// converter reads it, and gives nothing when that takes no byte. The text
// starts with a number byte. wordNumber reads them all; readWordNumber
// reads the common ones of up to 8 digits at once and hands the others to
// wordNumber.
bool wordNumber(std::string_view text, double& value);
inline bool readWordNumber(std::string_view text, double& value);

// Whether a word of the letter at `at` starts there: not inside a run of
// letters, followed by a number; its value in `value`.
[[gnu::always_inline]] inline bool readWordAt(std::string_view code, std::size_t at,
                                              double& value) {
  if (at > 0 && isLetter(code[at - 1])) return false;
  if (at + 1 >= code.size() || !isNumberByte(code[at + 1])) return false;
  return readWordNumber(code.substr(at + 1), value);
}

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
inline ArcWords arcWords(std::string_view code, std::uint64_t places);
// The same for a code longer than the places reach, looked at all through.
ArcWords arcWordsAllThrough(std::string_view code);

namespace wordNumbers {
inline bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }
// The bytes that the general reading may take on with: those of a number,
// and an exponent's letters.
inline constexpr auto numberGoesOn = [] {
  std::array<bool, 256> goesOn{};
  for (unsigned byte = 43; byte <= 57; ++byte) goesOn[byte] = true;
  for (const char letter : {'E', 'e', 'D', 'd'}) goesOn[static_cast<unsigned char>(letter)] = true;
  return goesOn;
}();
inline bool continuesNumber(char byte) { return numberGoesOn[static_cast<unsigned char>(byte)]; }
inline constexpr std::size_t plainDigits = 9;
inline constexpr double powerOfTen[plainDigits + 1] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                       1e5, 1e6, 1e7, 1e8, 1e9};
// The number of a word of 8 digits less "0" each, the first the lowest
// byte: neighbours joined into pairs, pairs into fours, fours into the
// eight, each step a multiplication.
inline std::uint64_t eightDigits(ByteWord digits) {
  digits = digits * 10 + (digits >> 8);
  constexpr ByteWord pairs = 0x000000ff000000ff;
  return ((digits & pairs) * (100 + (std::uint64_t{1000000} << 32)) +
          ((digits >> 16) & pairs) * (1 + (std::uint64_t{10000} << 32))) >>
         32;
}
}  // namespace wordNumbers

// The digits told apart 16 bytes at once and gathered 8 at once, the point
// taken out between two words; their quotient by a power of ten in double
// is the nearest double, both being exact.
[[gnu::always_inline]] inline bool readWordNumber(std::string_view text, double& value) {
  using namespace wordNumbers;
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  // The text's digits, not those of the slack behind it.
  const std::uint32_t digits = maskOf(bytesBetween(blockAt(bytes), '0', '9')) &
                               ((std::uint32_t{1} << std::min(size, sizeof(ByteBlock))) - 1);
  const std::size_t sign = bytes[0] == '-' || bytes[0] == '+' ? 1 : 0;
  const auto whole = static_cast<std::size_t>(std::countr_one(digits >> sign));
  std::size_t end = sign + whole, fraction = 0;
  if (end < size && bytes[end] == '.') {
    fraction = static_cast<std::size_t>(std::countr_one(digits >> (end + 1)));
    end += 1 + fraction;
  }
  const std::size_t count = whole + fraction;
  if (count - 1 >= byteWordSize || (end < size && continuesNumber(bytes[end])))
    return wordNumber(text, value);
  // The digits in one word, the whole ones from the first, the fraction's
  // from the next, which starts one byte later; the bytes behind them
  // shifted out, zeros in ahead of them.
  const char* const first = bytes + sign;
  const ByteWord wholeBytes = lowBytes[whole];
  const ByteWord gathered =
      ((wordAt(first) & wholeBytes) | (wordAt(first + 1) & ~wholeBytes)) - everyByte * '0';
  const std::uint64_t mantissa = eightDigits(gathered << (8 * (byteWordSize - count)));
  // Below 10^8 here, so signed, which turns into a double at once.
  const double quotient =
      static_cast<double>(static_cast<std::int64_t>(mantissa)) / powerOfTen[fraction];
  value = bytes[0] == '-' ? -quotient : quotient;
  return true;
}

[[gnu::always_inline]] inline ArcWords arcWords(std::string_view code, std::uint64_t places) {
  if (code.size() > placedLength) return arcWordsAllThrough(code);
  ArcWords words;
  // A letter of the line in a comment is a blank in its code.
  for (; places != 0; places &= places - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(places));
    const char letter = code[at];
    if (letter == 'I' && !words.hasI) words.hasI = readWordAt(code, at, words.i);
    if (letter == 'J' && !words.hasJ) words.hasJ = readWordAt(code, at, words.j);
    if (letter == 'R' && !words.hasR) words.hasR = readWordAt(code, at, words.r);
  }
  return words;
}

[[gnu::always_inline]] inline void collectGCodes(std::string_view code, std::uint64_t places,
                                                 GCodes& into) {
  using wordNumbers::isDigit;
  GCodes codes;
  const char* const bytes = code.data();
  const std::size_t size = code.size();
  if (size > placedLength) return collectEveryGCode(code, places, into);
  // A G of the line in a comment is a blank in its code; from the 16th
  // word on the general reading counts.
  std::size_t words = 0;
  for (std::uint64_t left = places; left != 0; left &= left - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(left));
    if (bytes[at] != 'G') {
      codes.mLetter = codes.mLetter || bytes[at] == 'M';
      codes.tLetter = codes.tLetter || bytes[at] == 'T';
      continue;
    }
    std::size_t end = at + 2;
    if (end > size || !isDigit(bytes[at + 1]) || (at > 0 && isLetter(bytes[at - 1])) ||
        ++words == 16)
      return collectEveryGCode(code, places, into);
    unsigned number = static_cast<unsigned>(bytes[at + 1] - '0');
    if (end < size && isDigit(bytes[end]))
      number = number * 10 + static_cast<unsigned>(bytes[end++] - '0');
    if (end < size && wordNumbers::continuesNumber(bytes[end]))
      return collectEveryGCode(code, places, into);
    codes.any = true;
    (number < 64 ? codes.low : codes.high) |= std::uint64_t{1} << (number % 64);
  }
  into = codes;
}

// Up to `length` bytes of the line from `from`, for a diagnostic; blanks
// at the end dropped.
std::string excerpt(std::string_view line, std::size_t from, std::size_t length);

// The letter's word as an author sees it: the run of letters and digits
// around position `at`, e.g. "MAX" for the X in "(MAX DEPTH)".
std::string wordAround(std::string_view line, std::size_t at);

}  // namespace iso2tlv
