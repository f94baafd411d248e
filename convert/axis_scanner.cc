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

// For each axis the place of the first occurrence of its letter, the first
// byte of the line being 1; 0 where it does not occur. The capital letter
// counts wherever it stands, comments included. One pass, which ends as soon
// as all three are found.
std::array<std::size_t, 3> letterPlaces(const AxisStates& axes, std::string_view line) {
  const auto letter = [&axes](std::size_t axis) {
    return static_cast<unsigned char>(axes[axis].letter[0]);
  };
  std::size_t x = 0, y = 0, z = 0;
  if (line.size() < byteWordSize) {
    // Backwards, so that the first occurrence is the one that stays.
    for (std::size_t at = line.size(); at-- > 0;) {
      const auto byte = static_cast<unsigned char>(line[at]);
      if (byte == letter(0)) x = at + 1;
      if (byte == letter(1)) y = at + 1;
      if (byte == letter(2)) z = at + 1;
    }
    return {x, y, z};
  }
  const ByteWord patternX = everyByte * letter(0);
  const ByteWord patternY = everyByte * letter(1);
  const ByteWord patternZ = everyByte * letter(2);
  for (std::size_t from = 0; from < line.size(); from += byteWordSize) {
    // The last word ends with the line and may overlap the one before; a
    // letter still missing does not stand in the bytes they share.
    const std::size_t at = std::min(from, line.size() - byteWordSize);
    const ByteWord word = wordAt(line.data() + at);
    const auto find = [word, at](std::size_t& place, ByteWord pattern) {
      const ByteWord found = firstZeroByte(word ^ pattern);
      if (place == 0 && found != 0) place = at + lowestMarked(found) + 1;
    };
    find(x, patternX);
    find(y, patternY);
    find(z, patternZ);
    if (x != 0 && y != 0 && z != 0) break;
  }
  return {x, y, z};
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
  const std::size_t rest = line.size() - place;
  const char* const from = line.data() + place;
  const ByteWord word = rest >= byteWordSize ? wordAt(from) : shortWordAt(from, rest);
  const ByteWord others = ~numberBytes(word) & highBits;
  const std::size_t length = others != 0 ? lowestMarked(others) : byteWordSize;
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
    const ByteWord run = lowBytes(word, length);
    if (axis.numberText.holdsWord(run, length) && axis.value != 0) return;
    axis.numberText.assignWord(run, length);
    axis.value = singleFromNumberWord(run, length);
    return;
  }
  axis.value = singleFromText(axis.numberText.view());
}

}  // namespace

void scanLine(AxisStates& axes, std::string_view line) {
  const std::array<std::size_t, 3> places = letterPlaces(axes, line);
  for (std::size_t axis = 0; axis < 3; ++axis) scanAxis(axes[axis], line, places[axis]);
}

}  // namespace iso2tlv
