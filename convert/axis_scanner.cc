#include "convert/axis_scanner.h"

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "textfile/byte_word.h"
#include "textfile/number.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

// A line is looked at 16 bytes at a time with SSE2, which every x86-64
// processor has. A piece may reach up to 15 bytes past the line's end,
// into the slack behind it; the bits of those bytes are dropped.
constexpr std::size_t piece = 16;
static_assert(lineSlack >= piece);

constexpr std::size_t maxNumberText = 9;

__m128i pieceAt(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Bit i set where byte i of the piece is the letter. A movemask leaves the
// bits above 15 clear; taken as 32 bits, it widens without an instruction.
std::uint64_t matches(__m128i bytes, __m128i letter) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, letter)));
}

// Bit i set where byte i of the piece is "+", ",", "-", ".", "/" or a
// digit (codes 43 to 57), the bytes a number text may hold.
std::uint64_t numberCharacters(__m128i bytes) {
  const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(43));
  const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(14)), shifted);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(inRange));
}

// The bits of the first `count` bytes (count < 64).
std::uint64_t firstBytes(std::size_t count) { return (std::uint64_t{1} << count) - 1; }

// 1 + the index of the lowest bit set; 0 when none is.
std::size_t placeOfFirst(std::uint64_t found) {
  return found == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(found)) + 1;
}

// Where the three axis letters first occur in a line of more than 64
// bytes, the first byte being 1; 0 for a letter that does not occur:
// looked for only until every letter has been found. Rare enough to be
// kept out of the common line's way.
struct LetterPlaces {
  std::size_t x = 0, y = 0, z = 0;
};

[[gnu::noinline]] LetterPlaces letterPlacesInLongLine(const char* data, std::size_t size,
                                                      __m128i x, __m128i y, __m128i z) {
  LetterPlaces places;
  for (std::size_t at = 0; at < size; at += piece) {
    if (places.x != 0 && places.y != 0 && places.z != 0) break;
    const __m128i bytes = pieceAt(data + at);
    const std::uint64_t inLine = size - at < piece ? firstBytes(size - at) : ~std::uint64_t{0};
    const auto firstIn = [at](std::size_t& place, std::uint64_t found) {
      if (place == 0 && found != 0) place = at + placeOfFirst(found);
    };
    firstIn(places.x, matches(bytes, x) & inLine);
    firstIn(places.y, matches(bytes, y) & inLine);
    firstIn(places.z, matches(bytes, z) & inLine);
  }
  return places;
}

// Makes the number text the run; whether that changed it.
bool takeRun(NumberText& text, std::string_view run) {
  const NumberText taken(run);
  if (taken == text) return false;
  text = taken;
  return true;
}

// The first `count` bytes of a word (count <= 8).
constexpr ByteWord wordBytes[byteWordSize + 1] = {
    0, 0xff, 0xffff, 0xffffff, 0xffffffff, 0xffffffffff, 0xffffffffffff, 0xffffffffffffff,
    ~ByteWord{0}};

// Whether the value may have been cleared by a letter without a number,
// which leaves +0 exactly: told by its bits, in one compare. A -0 read
// from "-0" counts as kept, as reading its text again gives -0 again.
bool cleared(float value) { return std::bit_cast<std::uint32_t>(value) == 0; }

// The number run of `length` bytes at from (0 when the letter has none)
// as the axis's number text and value. Inline: one copy for each axis of
// the common line.
inline void takeNumber(AxisState& axis, const char* from, std::size_t length) {
  if (length == 0) {
    // The letter without a number: the value goes, the earlier text stays.
    axis.value = 0;
    return;
  }
  // The value is always that of the number text, or 0 after a letter
  // without a number. So a word repeated line after line (Y-200.) keeps its
  // value, unless it was cleared in between.
  if (length > byteWordSize) {
    if (!takeRun(axis.numberText, std::string_view(from, maxNumberText)) && !cleared(axis.value))
      return;
    axis.value = singleFromText(axis.numberText.view());
    return;
  }
  const ByteWord run = wordAt(from) & wordBytes[length];
  if (axis.numberText.holdsWord(run, length) && !cleared(axis.value)) return;
  axis.numberText.assignWord(run, length);
  axis.value = singleFromNumberWord(run, length);
}

// The same for the Z axis, which keeps no value: its number text goes
// into the bore program, but nothing measures with it. So the common Z
// word costs two stores, and no number is read.
inline void takeNumberText(AxisState& axis, const char* from, std::size_t length) {
  if (length == 0) return;
  if (length > byteWordSize) {
    takeRun(axis.numberText, std::string_view(from, maxNumberText));
    return;
  }
  axis.numberText.assignWord(wordAt(from) & wordBytes[length], length);
}

// An axis of a long line: its number run found in the 16 bytes behind the
// letter (data[place] being the first), of which those past the line's end
// count as no number character.
template <bool keepsValue>
void scanAxisOfLongLine(AxisState& axis, const char* data, std::size_t size, std::size_t place) {
  axis.position = static_cast<int>(place);
  if (place == 0) return;
  const std::size_t rest = size - place;
  const std::uint64_t numbers = numberCharacters(pieceAt(data + place)) &
                                (rest < piece ? firstBytes(rest) : ~std::uint64_t{0});
  const auto length = static_cast<std::size_t>(std::countr_one(numbers));
  if constexpr (keepsValue)
    takeNumber(axis, data + place, length);
  else
    takeNumberText(axis, data + place, length);
}

// An axis of a line of fewer than 64 bytes, from the marks of its letter
// and of the line's number characters, bit i for byte i.
template <bool keepsValue>
inline void scanAxis(AxisState& axis, const char* data, std::uint64_t letters,
                     std::uint64_t numbers) {
  const std::size_t place = placeOfFirst(letters);
  axis.position = static_cast<int>(place);
  if (place == 0) return;
  // place < 64: the shift is defined.
  const auto length = static_cast<std::size_t>(std::countr_one(numbers >> place));
  if constexpr (keepsValue)
    takeNumber(axis, data + place, length);
  else
    takeNumberText(axis, data + place, length);
}

}  // namespace

// The capital letter counts wherever it stands, comments included. A line
// of fewer than 64 bytes, nearly every one, goes into one mask per letter
// and one of its number characters, bit i for byte i: each letter's first
// place is its lowest bit, and its number run the ones above it.
void scanReadLine(AxisStates& axes, const AxisLetterPieces& letters, std::string_view line) {
  const auto pieceOf = [](const char(&letter)[piece]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(letter));
  };
  const __m128i x = pieceOf(letters.x);
  const __m128i y = pieceOf(letters.y);
  const __m128i z = pieceOf(letters.z);
  const char* const data = line.data();
  const std::size_t size = line.size();
  if (size >= 64) {
    const LetterPlaces places = letterPlacesInLongLine(data, size, x, y, z);
    scanAxisOfLongLine<true>(axes[0], data, size, places.x);
    scanAxisOfLongLine<true>(axes[1], data, size, places.y);
    scanAxisOfLongLine<false>(axes[2], data, size, places.z);
    return;
  }
  // At most four pieces, each at a place known here, so that its bits go
  // in with a fixed shift.
  const __m128i first = pieceAt(data);
  std::uint64_t foundX = matches(first, x), foundY = matches(first, y),
                foundZ = matches(first, z), numbers = numberCharacters(first);
  const auto addPiece = [&](std::size_t at) {
    const __m128i bytes = pieceAt(data + at);
    foundX |= matches(bytes, x) << at;
    foundY |= matches(bytes, y) << at;
    foundZ |= matches(bytes, z) << at;
    numbers |= numberCharacters(bytes) << at;
  };
  if (size > piece) {
    addPiece(piece);
    if (size > 2 * piece) {
      addPiece(2 * piece);
      if (size > 3 * piece) addPiece(3 * piece);
    }
  }
  const std::uint64_t inLine = firstBytes(size);
  numbers &= inLine;
  scanAxis<true>(axes[0], data, foundX & inLine, numbers);
  scanAxis<true>(axes[1], data, foundY & inLine, numbers);
  scanAxis<false>(axes[2], data, foundZ & inLine, numbers);
}

AxisLetterPieces letterPiecesOf(const AxisStates& axes) {
  AxisLetterPieces pieces;
  std::memset(pieces.x, axes[0].letter[0], piece);
  std::memset(pieces.y, axes[1].letter[0], piece);
  std::memset(pieces.z, axes[2].letter[0], piece);
  return pieces;
}

void scanLine(AxisStates& axes, std::string_view line) {
  const AxisLetterPieces letters = letterPiecesOf(axes);
  // A copy with the slack behind it: on the stack for a line as long as
  // the reader hands out.
  if (line.size() > maxLineLength) {
    std::string copy(line.size() + lineSlack, '\0');
    line.copy(copy.data(), line.size());
    scanReadLine(axes, letters, {copy.data(), line.size()});
    return;
  }
  char copy[maxLineLength + lineSlack];
  line.copy(copy, line.size());
  scanReadLine(axes, letters, {copy, line.size()});
}

}  // namespace iso2tlv
