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
  float value = 0;
};

// Index 0, 1, 2 for X, Y, Z.
using AxisStates = std::array<AxisState, 3>;

// Updates the three records from the current line. Never fails.
void scanLine(AxisStates& axes, std::string_view line);

}  // namespace iso2tlv
