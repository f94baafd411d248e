#pragma once

#include <cstdint>
#include <string>

namespace iso2tlv {

// Numbers as the picture writes them: coordinates in tenths of a picture
// unit, the grid's labels, the step in the title.

// Tenths of a unit, rounded. Clamped to a few pictures' size: a position off
// the window (a source that changed between the two passes) can neither
// overflow nor make a line across the coverage grid long.
std::int32_t tenths(double units);

// A value in tenths as a decimal: 12 gives "1.2", -5 "-0.5", 30 "3".
void appendTenths(std::string& out, std::int32_t value);
// Picture units, rounded to tenths.
void appendUnits(std::string& out, double units);

// A grid line's value in mm with the decimals its spacing needs; never "-0".
std::string gridLabel(double value, double gridStep);

// The shortest form of a single: 2, 0.5, 1e+06.
std::string shortNumber(float value);

}  // namespace iso2tlv
