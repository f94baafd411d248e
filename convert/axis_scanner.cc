#include "convert/axis_scanner.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "textfile/number.h"

namespace iso2tlv {

namespace {

// "+", ",", "-", ".", "/" and the digits: the bytes a number text may hold.
bool isNumberCharacter(unsigned char byte) { return byte >= 43 && byte <= 57; }

constexpr std::size_t maxNumberText = 9;

// The line is read 8 bytes at a time, as one word whose lowest byte is
// the first in the line, whatever the machine's byte order.
using Word = std::uint64_t;
constexpr std::size_t wordBytes = sizeof(Word);
constexpr Word everyByte = 0x0101010101010101;
constexpr Word highBits = everyByte * 0x80;
constexpr Word lowBits = everyByte * 0x7f;

// Written out byte by byte, which the compilers turn into one load; inline,
// as GCC otherwise judges it by its 8 loads and keeps the call.
inline Word wordAt(const char* bytes) {
  const auto byte = [bytes](int i) { return Word{static_cast<unsigned char>(bytes[i])} << (8 * i); };
  return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

// The high bit of the first byte of word that is 0, and maybe of some
// after it (a borrow runs on from a 0 byte); nothing when none is 0.
Word firstZeroByte(Word word) { return (word - everyByte) & ~word & highBits; }

// The index, 0 to 7, of the lowest byte whose high bit marks is set.
std::size_t lowestMarked(Word marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }

// The high bit of every byte of word that is a number character. Each byte
// is told apart: neither sum nor difference carries into the next byte.
Word numberBytes(Word word) {
  const Word low = word & lowBits;
  return (everyByte * (127 + 58) - low) & (low + everyByte * (127 - 42)) & ~word & highBits;
}

// For each axis the place of the first occurrence of its letter, the first
// byte of the line being 1; 0 where it does not occur. The capital letter
// counts wherever it stands, comments included. One pass, which ends as soon
// as all three are found.
std::array<std::size_t, 3> letterPlaces(const AxisStates& axes, std::string_view line) {
  const auto letter = [&axes](std::size_t axis) {
    return static_cast<unsigned char>(axes[axis].letter[0]);
  };
  std::size_t x = 0, y = 0, z = 0;
  if (line.size() < wordBytes) {
    // Backwards, so that the first occurrence is the one that stays.
    for (std::size_t at = line.size(); at-- > 0;) {
      const auto byte = static_cast<unsigned char>(line[at]);
      if (byte == letter(0)) x = at + 1;
      if (byte == letter(1)) y = at + 1;
      if (byte == letter(2)) z = at + 1;
    }
    return {x, y, z};
  }
  const Word patternX = everyByte * letter(0);
  const Word patternY = everyByte * letter(1);
  const Word patternZ = everyByte * letter(2);
  for (std::size_t from = 0; from < line.size(); from += wordBytes) {
    // The last word ends with the line and may overlap the one before; a
    // letter still missing does not stand in the bytes they share.
    const std::size_t at = std::min(from, line.size() - wordBytes);
    const Word word = wordAt(line.data() + at);
    const auto find = [word, at](std::size_t& place, Word pattern) {
      const Word found = firstZeroByte(word ^ pattern);
      if (place == 0 && found != 0) place = at + lowestMarked(found) + 1;
    };
    find(x, patternX);
    find(y, patternY);
    find(z, patternZ);
    if (x != 0 && y != 0 && z != 0) break;
  }
  return {x, y, z};
}

// The count of number characters in the line from `from` on, at most 9.
// Near the line's end the word is the line's last 8 bytes moved down, so
// that 0 bytes, which end a run, stand for the bytes past the end.
std::size_t numberRun(std::string_view line, std::size_t from) {
  const std::size_t size = line.size();
  if (size < wordBytes) {
    const std::size_t stop = std::min(size, from + maxNumberText);
    std::size_t at = from;
    while (at < stop && isNumberCharacter(static_cast<unsigned char>(line[at]))) ++at;
    return at - from;
  }
  const Word word = from + wordBytes <= size
                        ? wordAt(line.data() + from)
                        : wordAt(line.data() + size - wordBytes) >> (8 * (from + wordBytes - size));
  const Word others = ~numberBytes(word) & highBits;
  if (others != 0) return lowestMarked(others);
  const std::size_t ninth = from + wordBytes;
  return ninth < size && isNumberCharacter(static_cast<unsigned char>(line[ninth])) ? wordBytes + 1
                                                                                     : wordBytes;
}

// Makes the number text the run; whether that changed it. Two texts
// compare as two 16-byte blocks.
bool takeRun(NumberText& text, std::string_view run) {
  const NumberText taken(run);
  if (taken == text) return false;
  text = taken;
  return true;
}

void scanAxis(AxisState& axis, std::string_view line, std::size_t place) {
  axis.position = static_cast<int>(place);
  if (place == 0) return;
  const std::size_t length = place < line.size() ? numberRun(line, place) : 0;
  if (length == 0) {
    // The letter without a number: the value goes, the earlier text stays.
    axis.value = 0;
    return;
  }
  const std::string_view run = line.substr(place, length);
  // The value is always that of the number text, or 0 after a letter
  // without a number. So a word repeated line after line (Y-200.) keeps its
  // value, unless it was cleared in between.
  if (!takeRun(axis.numberText, run) && axis.value != 0) return;
  axis.value = singleFromText(run);
}

}  // namespace

void scanLine(AxisStates& axes, std::string_view line) {
  const std::array<std::size_t, 3> places = letterPlaces(axes, line);
  for (std::size_t axis = 0; axis < 3; ++axis) scanAxis(axes[axis], line, places[axis]);
}

}  // namespace iso2tlv
