#include "convert/bore_points.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "textfile/text.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

// Joins the pieces of one output line and writes it. Entered texts hold at
// most 255 bytes and number texts 9, so every line the converter builds fits
// the stack buffer and costs no allocation; only a longer text given some
// other way takes the heap rather than overrunning the buffer.
void writeJoined(TextFileTable& files, std::int16_t boreFile,
                 std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  char stackBuffer[2 + 2 * 255];
  std::string heapBuffer;
  char* line = stackBuffer;
  if (length > sizeof stackBuffer) {
    heapBuffer.resize(length);
    line = heapBuffer.data();
  }
  char* end = line;
  for (const std::string_view piece : pieces) end = std::copy(piece.begin(), piece.end(), end);
  files.writeLine(boreFile, std::string_view(line, length));
}

void writeRetractLine(const ConversionSettings& settings, TextFileTable& files,
                      std::int16_t boreFile) {
  writeJoined(files, boreFile, {"Z", settings.safetyHeightText, "F", settings.rapidFeedText});
}

void takeReference(BorePoints& bore, const AxisStates& axes) {
  bore.referenceX = axes[0].value;
  bore.referenceY = axes[1].value;
}

}  // namespace

void computePlanDistance(BorePoints& bore, const AxisStates& axes) {
  // The differences are stored as singles before they are squared; squares,
  // sum and root are taken in extended precision, and only the root is
  // rounded back to a single.
  const long double dx = static_cast<float>(static_cast<long double>(axes[0].value) -
                                            bore.referenceX);
  const long double dy = static_cast<float>(static_cast<long double>(axes[1].value) -
                                            bore.referenceY);
  bore.planDistance = static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

void decideAndWrite(BorePoints& bore, const AxisStates& axes,
                    const ConversionSettings& settings, std::string_view line,
                    TextFileTable& files, std::int16_t boreFile) {
  if (!bore.passThrough) {
    // The head of the source goes over unchanged, up to and including the
    // first line with a Z anywhere in it (a comment counts).
    files.writeLine(boreFile, line);
    takeReference(bore, axes);
    if (findText(line, "Z") > 0) bore.passThrough = true;
    return;
  }
  // A step equal to the distance gives nothing; the comparison is between
  // the two singles.
  if (!(settings.step < bore.planDistance)) return;
  writeRetractLine(settings, files, boreFile);
  writeJoined(files, boreFile, {"X", axes[0].numberText, "Y", axes[1].numberText});
  writeJoined(files, boreFile, {"Z", axes[2].numberText, "F", settings.workingFeedText});
  takeReference(bore, axes);
  ++bore.boreBlocks;
}

void writeClosingBlock(const ConversionSettings& settings, TextFileTable& files,
                       std::int16_t boreFile) {
  writeRetractLine(settings, files, boreFile);
  files.writeLine(boreFile, "M30");
  files.writeLine(boreFile, "\x03");  // the end marker: ETX alone on its line
}

}  // namespace iso2tlv
