#include "check/check_source.h"

#include "check/checker.h"
#include "check/line_ends.h"
#include "convert/bore_points.h"
#include "convert/conversion.h"
#include "textfile/text.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

// The decision the conversion pass makes for the line, without the
// writing: copied while the head lasts, then a bore block beyond the step.
LineOutput decide(BorePoints& bore, const AxisStates& axes, float step, std::string_view line) {
  if (!bore.passThrough) {
    bore.referenceX = axes[0].value;
    bore.referenceY = axes[1].value;
    if (findText(line, "Z") > 0) bore.passThrough = true;
    return LineOutput::copied;
  }
  if (!(step < bore.planDistance)) return LineOutput::nothing;
  bore.referenceX = axes[0].value;
  bore.referenceY = axes[1].value;
  return LineOutput::boreBlock;
}

}  // namespace

Findings checkSource(std::string_view sourceName, const ConversionSettings& settings) {
  Findings findings;
  Checker checker(settings, findings);
  TextFileTable files;
  AxisStates axes;
  fillAxisLetters(axes);
  BorePoints bore;
  files.openFile("I", sourceFile, sourceName);
  std::int64_t number = 0;
  while (!files.atEndOfFile(sourceFile)) {
    const std::string_view line = files.readLine(sourceFile);
    scanLine(axes, line);
    computePlanDistance(bore, axes);
    checker.observe(++number, line, axes, decide(bore, axes, settings.step, line));
  }
  files.closeAllFiles();
  checker.finish();
  scanLineEnds(sourceName, findings);
  return findings;
}

}  // namespace iso2tlv
