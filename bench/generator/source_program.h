#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace iso2tlv {

// The synthetic source programs the benchmark converts. Each starts with the
// same kind of head (%, O-number, comments, G90 G17 G21, tool change, spindle)
// ending in the first line with a Z, which closes the copied section.
enum class SourceCase {
  // A milling contour: rapid moves, plunges, G01 cuts and G02/G03 quarter
  // arcs with I/J, feed words, comment lines; ends with M30 and %.
  contour,
  // Every line after the head ends at least 2.3 mm in the plane from the line
  // before, so with a step of 2 each one becomes a bore block.
  dense,
  // Moves of 0.010 to 0.015 mm along a raster: with a step of 10 about one
  // line in a thousand becomes a bore block.
  sparse,
};

// "contour", "dense" or "sparse".
std::optional<SourceCase> sourceCaseNamed(std::string_view name);

// Writes a source program of exactly `lines` lines, each ended by CR LF and
// at most 50 bytes long. The bytes depend only on the arguments.
void writeSourceProgram(std::ostream& out, SourceCase kind, std::int64_t lines,
                        std::uint64_t seed);

}  // namespace iso2tlv
