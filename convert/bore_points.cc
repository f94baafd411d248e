#include "convert/bore_points.h"

#include <cmath>

#include "textfile/text.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

void writeRetractLine(const ConversionSettings& settings, TextFileTable& files,
                      std::int16_t boreFile) {
  files.writeLine(boreFile, {"Z", settings.safetyHeightText, "F", settings.rapidFeedText});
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

void writeDecision(LineDecision decision, const AxisStates& axes,
                   const ConversionSettings& settings, std::string_view line,
                   TextFileTable& files, std::int16_t boreFile) {
  switch (decision) {
    case LineDecision::copiedAsHead:
      files.writeLine(boreFile, line);
      return;
    case LineDecision::boreBlock:
      writeRetractLine(settings, files, boreFile);
      files.writeLine(boreFile, {"X", axes[0].numberText, "Y", axes[1].numberText});
      files.writeLine(boreFile, {"Z", axes[2].numberText, "F", settings.workingFeedText});
      return;
    case LineDecision::nothing:
      return;
  }
}

void writeClosingBlock(const ConversionSettings& settings, TextFileTable& files,
                       std::int16_t boreFile) {
  writeRetractLine(settings, files, boreFile);
  files.writeLine(boreFile, "M30");
  files.writeLine(boreFile, "\x03");  // the end marker: ETX alone on its line
}

}  // namespace iso2tlv
