#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/number_text.h"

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
void scanReadLine(AxisStates& axes, const ScanPieces& pieces, std::string_view line);
void scanLine(AxisStates& axes, std::string_view line);

}  // namespace iso2tlv
