#pragma once

#include <cstdint>
#include <string_view>

#include "convert/axis_scanner.h"
#include "convert/conversion_settings.h"

namespace iso2tlv {

class TextFileTable;

// Where the last bore point (or copied line) left the tool, and whether the
// copied head of the source is behind us.
struct BorePoints {
  float referenceX = 0;
  float referenceY = 0;
  bool passThrough = false;
  float planDistance = 0;
  std::int64_t boreBlocks = 0;  // written so far, for the batch summary
};

// Distance in the plane from the reference point to the current X, Y.
void computePlanDistance(BorePoints& bore, const AxisStates& axes);

// Copies the line (head of the source), writes a bore block, or writes
// nothing, to the bore program open under file number `boreFile`.
void decideAndWrite(BorePoints& bore, const AxisStates& axes,
                    const ConversionSettings& settings, std::string_view line,
                    TextFileTable& files, std::int16_t boreFile);

// Retract, M30 and the end marker line.
void writeClosingBlock(const ConversionSettings& settings, TextFileTable& files,
                       std::int16_t boreFile);

}  // namespace iso2tlv
