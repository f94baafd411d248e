#include "convert/bore_points.h"

#include <cmath>

#include "textfile/text.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

std::string retractLine(const ConversionSettings& settings) {
  return "Z" + settings.safetyHeightText + "F" + settings.rapidFeedText + "\r\n";
}

}  // namespace

BoreBlockTexts composeBoreBlockTexts(const ConversionSettings& settings) {
  return {retractLine(settings) + "X", "F" + settings.workingFeedText + "\r\n"};
}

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

void writeDecision(LineDecision decision, const AxisStates& axes, const BoreBlockTexts& texts,
                   std::string_view line, TextFileTable& files, std::int16_t boreFile) {
  switch (decision) {
    case LineDecision::copiedAsHead:
      files.writeLine(boreFile, line);
      return;
    case LineDecision::boreBlock:
      // Retract, position and plunge line in one write: a failure keeps
      // what the file system took, and nothing else splits a block.
      files.writeBytes(boreFile, {texts.retractThenX, axes[0].numberText, "Y",
                                  axes[1].numberText, "\r\nZ", axes[2].numberText,
                                  texts.feedTail});
      return;
    case LineDecision::nothing:
      return;
  }
}

void writeClosingBlock(const ConversionSettings& settings, TextFileTable& files,
                       std::int16_t boreFile) {
  // The end marker is ETX alone on its line.
  files.writeBytes(boreFile, {retractLine(settings), "M30\r\n\x03\r\n"});
}

}  // namespace iso2tlv
