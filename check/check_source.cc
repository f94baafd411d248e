#include "check/check_source.h"

#include "check/checker.h"
#include "check/line_ends.h"
#include "convert/bore_points.h"
#include "convert/conversion.h"
#include "textfile/text_file.h"

namespace iso2tlv {

Findings checkSource(std::string_view sourceName, const ConversionSettings& settings) {
  Findings findings;
  Checker checker(settings, findings);
  TextFileTable files;
  Conversion conversion;
  fillAxisLetters(conversion.axes);
  files.openFile("I", sourceFile, sourceName);
  runPass(conversion, settings.step, files, [](const Conversion&) {},
          [&](const Conversion& decided, LineDecision decision) {
            checker.observe(decided.runningLineCount, decided.currentLine, decided.axes,
                            decision);
          });
  files.closeAllFiles();
  checker.finish();
  scanLineEnds(sourceName, findings);
  return findings;
}

}  // namespace iso2tlv
