#include "check/check_source.h"

#include <limits>

#include "check/checker.h"
#include "check/line_ends.h"
#include "textfile/text_file.h"

namespace iso2tlv {

Conversion checkSource(std::string_view sourceName, const ConversionSettings& settings,
                       bool stepGiven, FindingSink& findings) {
  // No line is farther than this from the last bore point.
  constexpr float noStep = std::numeric_limits<float>::infinity();
  TextFileTable files;
  // Opened first, so that a missing source is reported as one.
  files.openFile("I", sourceFile, sourceName);
  scanLineEnds(sourceName, findings);
  Checker checker(settings, stepGiven, findings);
  Conversion conversion;
  fillAxisLetters(conversion.axes);
  runPass(conversion, stepGiven ? settings.step : noStep, files, [](const Conversion&) {},
          [&checker](const Conversion& decided, LineDecision decision) {
            checker.observe(decided, decision);
          });
  files.closeAllFiles();
  checker.finish();
  return conversion;
}

}  // namespace iso2tlv
