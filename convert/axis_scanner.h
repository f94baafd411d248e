#pragma once

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/number_text.h"
#include "textfile/byte_masks.h"
#include "textfile/byte_word.h"
#include "textfile/number.h"
#include "textfile/text_file.h"

namespace iso2tlv {

// One axis word as the latest source lines programmed it. Number text and
// value carry over from line to line.
struct AxisState {
  std::string letter;      // "X", "Y" or "Z": the axis letter table's slot
  int position = 0;        // first occurrence in the current line, 0 if none
  NumberText numberText;   // 0 to 9 bytes with codes 43 to 57
  // X and Y only. The bore program takes Z as its number text and nothing
  // measures with a Z value, so the third record's stays 0, unread.
  float value = 0;
};

// Index 0, 1, 2 for X, Y, Z.
using AxisStates = std::array<AxisState, 3>;

// How many bytes of a line the scanner compares at once: 16 (SSE2, every
// x86-64 processor has it) or 32 (AVX2, where the processor has it).
enum class VectorWidth : std::uint8_t { sse2, avx2 };
VectorWidth widestVectorWidth();

// What the scanner compares a line with, each byte in all 32 bytes of a
// piece: the table's three axis letters, and the bounds of the number
// characters (codes 43 to 57: 43 and the span 14). Made once for a pass,
// whose letters stay the same, for the widest compare it uses.
struct ScanPieces {
  alignas(32) char x[32];
  alignas(32) char y[32];
  alignas(32) char z[32];
  alignas(32) char numberFirst[32];
  alignas(32) char numberSpan[32];
  bool wide = false;  // 32 bytes at once
};
ScanPieces scanPiecesOf(const AxisStates& axes, VectorWidth width = widestVectorWidth());

// Update the three records from the current line. scanReadLine takes a
// line with lineSlack readable bytes behind its end, as every line the
// reader hands out has (what they hold is no part of the line), and the
// scan pieces of the axes' table: it looks at 16 or 32 bytes at a time,
// past the line's end. scanLine takes any line and gives it the slack in
// a copy. Neither fails, but for memory to copy a line longer than the
// reader's.
[[gnu::always_inline]] inline void scanReadLine(AxisStates& axes, const ScanPieces& pieces,
                                                std::string_view line);
void scanLine(AxisStates& axes, std::string_view line);

// The scan of a line of fewer than 64 bytes, nearly every one, is here so
// that the pass's loop holds it: a call would save and restore six
// registers on every line. Longer lines and numbers of more than 8 bytes
// go out of line, to axis_scanner.cc.
namespace axisScan {

// A line is looked at 16 bytes at a time with SSE2, which every x86-64
// processor has, its first 32 at once with AVX2 where the processor has
// that. A piece may reach up to 15 bytes past the line's end, into the
// slack behind it; the bits of those bytes are dropped.
inline constexpr std::size_t piece = 16;
static_assert(lineSlack >= piece);

// Bit i set where byte i of the piece is the letter. A movemask leaves the
// bits above 15 clear; taken as 32 bits, it widens without an instruction.
inline std::uint64_t matches(__m128i bytes, __m128i letter) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, letter)));
}

// Bit i set where byte i of the piece is "+", ",", "-", ".", "/" or a
// digit (codes 43 to 57), the bytes a number text may hold.
inline std::uint64_t numberCharacters(__m128i bytes) {
  const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(43));
  const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(14)), shifted);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(inRange));
}

// The lowest `count` bits (count < 64): those of a line's first `count`
// bytes. From a table, one load where the shift takes four instructions.
inline constexpr auto lowestBitsOf = [] {
  std::array<std::uint64_t, 64> bits{};
  for (std::size_t n = 1; n < bits.size(); ++n) bits[n] = bits[n - 1] << 1 | 1;
  return bits;
}();
inline std::uint64_t lowestBits(std::size_t count) { return lowestBitsOf[count]; }

// 1 + the index of the lowest bit set; 0 when none is.
inline std::size_t placeOfFirst(std::uint64_t found) {
  return found == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(found)) + 1;
}

// Whether the value may have been cleared by a letter without a number,
// which leaves +0 exactly: told by its bits, in one compare. A -0 read
// from "-0" counts as kept, as reading its text again gives -0 again.
inline bool cleared(float value) { return std::bit_cast<std::uint32_t>(value) == 0; }

// A number run of more than 8 bytes at from: its first 9, the most the
// scanner takes, as the axis's number text. takeLongNumber also reads its
// value where the text changed or the value was cleared.
void takeLongNumber(AxisState& axis, const char* from);
void takeLongNumberText(AxisState& axis, const char* from);

// The number run of `length` bytes at from (0 when the letter has none)
// as the axis's number text and value.
inline void takeNumber(AxisState& axis, const char* from, std::size_t length) {
  if (length == 0) {
    // The letter without a number: the value goes, the earlier text stays.
    axis.value = 0;
    return;
  }
  if (length > byteWordSize) return takeLongNumber(axis, from);
  // The value is always that of the number text, or 0 after a letter
  // without a number. So a word repeated line after line (Y-200.) keeps its
  // value, unless it was cleared in between.
  const ByteWord run = wordAt(from) & lowBytes[length];
  if (axis.numberText.holdsWord(run, length) && !cleared(axis.value)) return;
  axis.numberText.assignWord(run, length);
  axis.value = singleFromNumberWord(run, length);
}

// The same for the Z axis, which keeps no value: its number text goes
// into the bore program, but nothing measures with it. So the common Z
// word costs two stores, and no number is read.
inline void takeNumberText(AxisState& axis, const char* from, std::size_t length) {
  if (length == 0) return;
  if (length > byteWordSize) return takeLongNumberText(axis, from);
  axis.numberText.assignWord(wordAt(from) & lowBytes[length], length);
}

// Where a line of fewer than 64 bytes holds each axis letter and a number
// character, bit i for byte i, the bits past its end included.
struct LineMarks {
  std::uint64_t x, y, z, numbers;
};

inline __m128i letterPiece(const char (&letter)[32]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(letter));
}

// The marks of the piece at `at`, a place known where this is inlined, so
// that its bits go in with a fixed shift.
inline void addPiece(LineMarks& marks, const char* data, std::size_t at,
                     const ScanPieces& pieces) {
  const __m128i bytes = blockAt(data + at);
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
void scanLongLine(AxisStates& axes, const ScanPieces& pieces, const char* data, std::size_t size);

// The marks of a line's first 32 bytes, two 32-bit masks to a word, so
// that they come back in two registers (on Windows, through memory).
struct FirstMarks {
  std::uint64_t xy, zNumbers;
};
[[gnu::target("avx2"), gnu::noinline]] FirstMarks firstMarksWide(const char* data,
                                                                 const ScanPieces& pieces);

}  // namespace axisScan

// The capital letter counts wherever it stands, comments included. A line
// of fewer than 64 bytes, nearly every one, goes into one mask per letter
// and one of its number characters, bit i for byte i: each letter's first
// place is its lowest bit, and its number run the ones above it.
[[gnu::always_inline]] inline void scanReadLine(AxisStates& axes, const ScanPieces& pieces,
                                                std::string_view line) {
  const char* const data = line.data();
  const std::size_t size = line.size();
  if (size >= 64) return axisScan::scanLongLine(axes, pieces, data, size);
  axisScan::LineMarks marks{};
  if (size <= axisScan::piece) {
    axisScan::addPiece(marks, data, 0, pieces);
  } else {
    // The first 32 bytes: most lines of two or three words are no longer.
    if (pieces.wide) {
      const axisScan::FirstMarks first = axisScan::firstMarksWide(data, pieces);
      marks = {first.xy & 0xffffffff, first.xy >> 32, first.zNumbers & 0xffffffff,
               first.zNumbers >> 32};
    } else {
      axisScan::addPiece(marks, data, 0, pieces);
      axisScan::addPiece(marks, data, axisScan::piece, pieces);
    }
    if (size > 2 * axisScan::piece) {
      axisScan::addPiece(marks, data, 2 * axisScan::piece, pieces);
      if (size > 3 * axisScan::piece)
        axisScan::addPiece(marks, data, 3 * axisScan::piece, pieces);
    }
  }
  const std::uint64_t inLine = axisScan::lowestBits(size);
  marks.numbers &= inLine;
  axisScan::scanAxis<true>(axes[0], data, marks.x & inLine, marks.numbers);
  axisScan::scanAxis<true>(axes[1], data, marks.y & inLine, marks.numbers);
  axisScan::scanAxis<false>(axes[2], data, marks.z & inLine, marks.numbers);
}

}  // namespace iso2tlv
