#include "convert/axis_scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "textfile/byte_word.h"
#include "textfile/number.h"

namespace iso2tlv {

namespace {

// "+", ",", "-", ".", "/" and the digits: the bytes a number text may hold.
bool isNumberCharacter(unsigned char byte) { return byte >= 43 && byte <= 57; }

constexpr std::size_t maxNumberText = 9;

// The high bit of the first byte of word that is 0, and maybe of some
// after it (a borrow runs on from a 0 byte); nothing when none is 0.
ByteWord firstZeroByte(ByteWord word) { return (word - everyByte) & ~word & highBits; }

// The high bit of every byte of word that is a number character.
ByteWord numberBytes(ByteWord word) { return bytesInRange(word, 43, 57); }

// The place of the first occurrence of letter in the line, the first byte
// being 1; 0 where it does not occur. The capital letter counts wherever
// it stands, comments included. For a line of 8 bytes or more the last
// word ends with the line and may overlap the one before; the letter does
// not stand in the bytes they share.
std::size_t letterPlace(std::string_view line, unsigned char letter) {
  const std::size_t size = line.size();
  if (size < byteWordSize) {
    for (std::size_t at = 0; at < size; ++at)
      if (static_cast<unsigned char>(line[at]) == letter) return at + 1;
    return 0;
  }
  const ByteWord pattern = everyByte * letter;
  for (std::size_t from = 0; from < size; from += byteWordSize) {
    const std::size_t at = std::min(from, size - byteWordSize);
    const ByteWord found = firstZeroByte(wordAt(line.data() + at) ^ pattern);
    if (found != 0) return at + lowestMarked(found) + 1;
  }
  return 0;
}

// Makes the number text the run; whether that changed it.
bool takeRun(NumberText& text, std::string_view run) {
  const NumberText taken(run);
  if (taken == text) return false;
  text = taken;
  return true;
}

void scanAxis(AxisState& axis, std::string_view line, std::size_t place) {
  axis.position = static_cast<int>(place);
  if (place == 0) return;
  // Up to 8 bytes behind the letter (line[place] being the first) as one
  // word, in which the bytes past the line's end are 0 and so end the run.
  // Near the end of a line of 8 bytes or more that is the line's last word
  // moved down.
  const std::size_t size = line.size();
  const std::size_t rest = size - place;
  const char* const from = line.data() + place;
  const ByteWord word = rest >= byteWordSize ? wordAt(from)
                        : size >= byteWordSize && rest > 0
                            ? wordAt(line.data() + size - byteWordSize) >> (8 * (byteWordSize - rest))
                            : shortWordAt(from, rest);
  const ByteWord others = ~numberBytes(word) & highBits;
  const std::size_t length = lowestMarked(others);  // 8 when there is none
  if (length == 0) {
    // The letter without a number: the value goes, the earlier text stays.
    axis.value = 0;
    return;
  }
  // The value is always that of the number text, or 0 after a letter
  // without a number. So a word repeated line after line (Y-200.) keeps its
  // value, unless it was cleared in between.
  if (length == byteWordSize && rest > byteWordSize &&
      isNumberCharacter(static_cast<unsigned char>(from[byteWordSize]))) {
    if (!takeRun(axis.numberText, std::string_view(from, maxNumberText)) && axis.value != 0) return;
  } else {
    // The bytes below the first that is not a number character.
    const ByteWord run = word & (((others & (0 - others)) >> 7) - 1);
    if (axis.numberText.holdsWord(run, length) && axis.value != 0) return;
    axis.numberText.assignWord(run, length);
    axis.value = singleFromNumberWord(run, length);
    return;
  }
  axis.value = singleFromText(axis.numberText.view());
}

}  // namespace

void scanLine(AxisStates& axes, std::string_view line) {
  for (AxisState& axis : axes)
    scanAxis(axis, line, letterPlace(line, static_cast<unsigned char>(axis.letter[0])));
}

}  // namespace iso2tlv
