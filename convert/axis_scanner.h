#pragma once

#include <array>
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

// The table's three axis letters, each in all 16 bytes of a piece, as the
// scanner compares a line with them: made once for a pass, whose letters
// stay the same.
struct AxisLetterPieces {
  alignas(16) char x[16];
  alignas(16) char y[16];
  alignas(16) char z[16];
};
AxisLetterPieces letterPiecesOf(const AxisStates& axes);

// Update the three records from the current line. scanReadLine takes a
// line with lineSlack readable bytes behind its end, as every line the
// reader hands out has (what they hold is no part of the line), and the
// letter pieces of the axes' table: it looks at 16 bytes at a time, past
// the line's end. scanLine takes any line and gives it the slack in a
// copy. Neither fails, but for memory to copy a line longer than the
// reader's.
void scanReadLine(AxisStates& axes, const AxisLetterPieces& letters, std::string_view line);
void scanLine(AxisStates& axes, std::string_view line);

}  // namespace iso2tlv
