#include "convert/axis_scanner.h"

#include <immintrin.h>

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
// processor has, its first 32 at once with AVX2 where the processor has
// that. A piece may reach up to 15 bytes past the line's end, into the
// slack behind it; the bits of those bytes are dropped.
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

// Where the three axis letters first occur in a line of 64 bytes or
// more, the first byte being 1; 0 for a letter that does not occur:
// looked for only until every letter has been found.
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

// Where a line of fewer than 64 bytes holds each axis letter and a number
// character, bit i for byte i, the bits past its end included.
struct LineMarks {
  std::uint64_t x, y, z, numbers;
};

__m128i letterPiece(const char (&letter)[32]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(letter));
}

// The marks of the piece at `at`, a place known where this is inlined, so
// that its bits go in with a fixed shift.
inline void addPiece(LineMarks& marks, const char* data, std::size_t at,
                     const ScanPieces& pieces) {
  const __m128i bytes = pieceAt(data + at);
  marks.x |= matches(bytes, letterPiece(pieces.x)) << at;
  marks.y |= matches(bytes, letterPiece(pieces.y)) << at;
  marks.z |= matches(bytes, letterPiece(pieces.z)) << at;
  marks.numbers |= numberCharacters(bytes) << at;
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

// A line of 64 bytes or more, rare enough to be kept out of the common
// line's way.
[[gnu::noinline]] void scanLongLine(AxisStates& axes, const ScanPieces& pieces,
                                    const char* data, std::size_t size) {
  const LetterPlaces places = letterPlacesInLongLine(
      data, size, letterPiece(pieces.x), letterPiece(pieces.y), letterPiece(pieces.z));
  scanAxisOfLongLine<true>(axes[0], data, size, places.x);
  scanAxisOfLongLine<true>(axes[1], data, size, places.y);
  scanAxisOfLongLine<false>(axes[2], data, size, places.z);
}

// The marks of a line's first 32 bytes, two 32-bit masks to a word, so
// that they come back in two registers (on Windows, through memory).
struct FirstMarks {
  std::uint64_t xy, zNumbers;
};

[[gnu::target("avx2")]] inline __m256i widePieceAt(const char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

[[gnu::target("avx2")]] inline std::uint64_t wideMatches(__m256i bytes,
                                                         const char (&letter)[32]) {
  const __m256i equal = _mm256_cmpeq_epi8(bytes, widePieceAt(letter));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(equal));
}

// In one AVX2 piece. Apart, and calling nothing, so that the scan keeps no
// 32-byte aligned frame for it; the number bounds come from memory, as
// constants they would be broadcast anew on every call.
[[gnu::target("avx2"), gnu::noinline]] FirstMarks firstMarksWide(
    const char* data, const ScanPieces& pieces) {
  const __m256i bytes = widePieceAt(data);
  const __m256i shifted = _mm256_sub_epi8(bytes, widePieceAt(pieces.numberFirst));
  const __m256i inRange =
      _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, widePieceAt(pieces.numberSpan)), shifted);
  const std::uint64_t numbers = static_cast<std::uint32_t>(_mm256_movemask_epi8(inRange));
  return {wideMatches(bytes, pieces.x) | wideMatches(bytes, pieces.y) << 32,
          wideMatches(bytes, pieces.z) | numbers << 32};
}

}  // namespace

// The capital letter counts wherever it stands, comments included. A line
// of fewer than 64 bytes, nearly every one, goes into one mask per letter
// and one of its number characters, bit i for byte i: each letter's first
// place is its lowest bit, and its number run the ones above it.
void scanReadLine(AxisStates& axes, const ScanPieces& pieces, std::string_view line) {
  const char* const data = line.data();
  const std::size_t size = line.size();
  if (size >= 64) return scanLongLine(axes, pieces, data, size);
  LineMarks marks{};
  if (size <= piece) {
    addPiece(marks, data, 0, pieces);
  } else {
    // The first 32 bytes: most lines of two or three words are no longer.
    if (pieces.wide) {
      const FirstMarks first = firstMarksWide(data, pieces);
      marks = {first.xy & 0xffffffff, first.xy >> 32, first.zNumbers & 0xffffffff,
               first.zNumbers >> 32};
    } else {
      addPiece(marks, data, 0, pieces);
      addPiece(marks, data, piece, pieces);
    }
    if (size > 2 * piece) {
      addPiece(marks, data, 2 * piece, pieces);
      if (size > 3 * piece) addPiece(marks, data, 3 * piece, pieces);
    }
  }
  const std::uint64_t inLine = firstBytes(size);
  marks.numbers &= inLine;
  scanAxis<true>(axes[0], data, marks.x & inLine, marks.numbers);
  scanAxis<true>(axes[1], data, marks.y & inLine, marks.numbers);
  scanAxis<false>(axes[2], data, marks.z & inLine, marks.numbers);
}

VectorWidth widestVectorWidth() {
  return __builtin_cpu_supports("avx2") ? VectorWidth::avx2 : VectorWidth::sse2;
}

ScanPieces scanPiecesOf(const AxisStates& axes, VectorWidth width) {
  ScanPieces pieces;
  std::memset(pieces.x, axes[0].letter[0], sizeof pieces.x);
  std::memset(pieces.y, axes[1].letter[0], sizeof pieces.y);
  std::memset(pieces.z, axes[2].letter[0], sizeof pieces.z);
  std::memset(pieces.numberFirst, 43, sizeof pieces.numberFirst);
  std::memset(pieces.numberSpan, 14, sizeof pieces.numberSpan);
  pieces.wide = width == VectorWidth::avx2;
  return pieces;
}

void scanLine(AxisStates& axes, std::string_view line) {
  const ScanPieces pieces = scanPiecesOf(axes);
  // A copy with the slack behind it: on the stack for a line as long as
  // the reader hands out.
  if (line.size() > maxLineLength) {
    std::string copy(line.size() + lineSlack, '\0');
    line.copy(copy.data(), line.size());
    scanReadLine(axes, pieces, {copy.data(), line.size()});
    return;
  }
  char copy[maxLineLength + lineSlack];
  line.copy(copy, line.size());
  scanReadLine(axes, pieces, {copy, line.size()});
}

}  // namespace iso2tlv
