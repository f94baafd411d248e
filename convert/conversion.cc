/*
 * Supplies the steps around a conversion pass: filling in the axis letters, deriving and checking
 * the output name, counting the source's lines and wording the result.
 */
#include "convert/conversion.h"

#include <string>

#include "textfile/failure.h"
#include "textfile/text.h"

namespace iso2tlv {

void fillAxisLetters(AxisStates& axes) {
  axes[0].letter.assign(1, 'X');
  axes[1].letter.assign(1, 'Y');
  axes[2].letter.assign(1, 'Z');
}

std::string conversionCounts(const Conversion& conversion) {
  const auto counted = [](std::int64_t count, std::string_view what) {
    return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
  };
  return counted(conversion.runningLineCount, "line") + ", " +
         counted(conversion.bore.boreBlocks, "bore point");
}

std::string outputNameFor(std::string_view sourceName) {
  // Positions count from 1, with 0 for no dot: PART.ISO gives 5, so the 4 bytes before the dot are
  // kept.
  const int dot = findText(sourceName, ".");
  const std::string base = dot == 0 ? std::string(sourceName) : leftText(sourceName, dot - 1);
  return joinText(base, ".tlv");
}

void refuseSameFile(std::string_view sourceName, std::string_view outputName,
                    FileSystem& fileSystem) {
  // Equal names settle it at once; the file system is asked only when the names differ.
  if (sourceName == outputName ||
      fileSystem.sameFile(std::string(sourceName), std::string(outputName)))
    raiseError(error::sameFile);
}

std::int64_t countLines(TextFileTable& files, std::string_view sourceName) {
  files.openFile("I", sourceFile, sourceName);
  const std::int64_t lines = files.countLines(sourceFile);
  files.closeAllFiles();
  return lines;
}

}  // namespace iso2tlv
