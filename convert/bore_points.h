#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/axis_scanner.h"
#include "convert/conversion_settings.h"
#include "textfile/text.h"
#include "textfile/text_file.h"

namespace iso2tlv {

// What the bore-point rules make of one source line.
enum class LineDecision : std::uint8_t {
  copiedAsHead,  // part of the head: copied unchanged
  boreBlock,     // a bore block at the line's X, Y and Z
  nothing,       // not more than the step away from the last bore point
};

// Where the last bore point (or copied line) left the tool, and whether the
// copied head of the source is behind us.
struct BorePoints {
  float referenceX = 0;
  float referenceY = 0;
  bool pastHead = false;  // the line with the first Z has been copied
  std::int64_t boreBlocks = 0;  // decided so far, for the batch summary
};

// The difference of two singles rounded to a single, as the extended
// path rounds it: exact in double when their exponents lie at most 28
// apart (the exact difference then needs at most 53 bits), and when they
// lie farther apart the smaller is below 2^-28 of the larger, so the
// difference rounded to 53 or to 64 bits stays within a quarter of the
// larger's last place and rounds to the larger, as the exact one does.
inline float singleDifference(float a, float b) {
  return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}

// Distance in the plane from the reference point to the current X, Y: the
// differences rounded to singles, squares, sum and root in extended
// precision, the root rounded to a single.
float planDistance(const BorePoints& bore, const AxisStates& axes);

// The step, with the squared distances on either side of which the test
// "step < plan distance" is settled without the root. Made once per pass.
struct StepTest {
  float step = 0;
  double within = 0;  // squared distances below: not beyond the step
  double beyond = 0;  // squared distances above: beyond it
};
StepTest stepTestFor(float step);

// step < planDistance(bore, axes), mostly in double, without the root.
// Here, so that the pass's loop holds it.
inline bool beyondStep(const StepTest& test, const BorePoints& bore, const AxisStates& axes) {
  const double dx = singleDifference(axes[0].value, bore.referenceX);
  const double dy = singleDifference(axes[1].value, bore.referenceY);
  const double square = dx * dx + dy * dy;
  if (square > test.beyond) return true;
  if (square < test.within) return false;
  return test.step < planDistance(bore, axes);
}

// What the current line gives; the reference point and the end of the head
// move with the decision. Here, so that the pass's loop holds it.
inline LineDecision decideLine(BorePoints& bore, const AxisStates& axes, const StepTest& step,
                               std::string_view line) {
  if (!bore.pastHead) {
    // The head of the source goes over unchanged, up to and including the
    // first line with a Z anywhere in it (a comment counts).
    bore.referenceX = axes[0].value;
    bore.referenceY = axes[1].value;
    if (findText(line, "Z") > 0) bore.pastHead = true;
    return LineDecision::copiedAsHead;
  }
  // A step equal to the distance gives nothing.
  if (!beyondStep(step, bore, axes)) return LineDecision::nothing;
  bore.referenceX = axes[0].value;
  bore.referenceY = axes[1].value;
  ++bore.boreBlocks;
  return LineDecision::boreBlock;
}

// A text with 0 bytes behind it up to a whole number of 16-byte pieces, so
// that it is copied piece by piece.
struct PaddedText {
  std::string bytes;
  std::size_t length = 0;
  std::string_view text() const { return {bytes.data(), length}; }
};

// The bore block's bytes that stay the same for a whole conversion,
// composed once from the entered texts: a block is then these and the
// three number texts, appended in one write.
struct BoreBlockTexts {
  static constexpr std::string_view beforeY = "Y";
  static constexpr std::string_view beforeZ = "\r\nZ";
  PaddedText retractThenX;  // "Z" safety "F" rapid CR LF "X"
  PaddedText feedTail;      // "F" working feed CR LF
  std::size_t fixedLength = 0;  // a block's bytes besides its three number texts
};
BoreBlockTexts composeBoreBlockTexts(const ConversionSettings& settings);

// A bore block at the axes' X, Y and Z, appended in one piece to the bore
// program, an output file of the table.
void writeBoreBlock(const AxisStates& axes, const BoreBlockTexts& texts, TextFileTable& files,
                    TextFile& boreProgram);

// Writes the lines a decision gives to the bore program: the line itself,
// a bore block, or nothing. Here, so that the pass's loop holds it.
inline void writeDecision(LineDecision decision, const AxisStates& axes,
                          const BoreBlockTexts& texts, std::string_view line,
                          TextFileTable& files, TextFile& boreProgram) {
  if (decision == LineDecision::boreBlock)
    writeBoreBlock(axes, texts, files, boreProgram);
  else if (decision == LineDecision::copiedAsHead)
    files.writeBytes(boreProgram, {line, "\r\n"});
}

// Retract, M30 and the end marker line.
void writeClosingBlock(const ConversionSettings& settings, TextFileTable& files,
                       std::int16_t boreFile);

}  // namespace iso2tlv
