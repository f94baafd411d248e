#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "convert/axis_scanner.h"
#include "convert/bore_points.h"
#include "convert/conversion_settings.h"
#include "textfile/file_system.h"
#include "textfile/text_file.h"

namespace iso2tlv {

inline constexpr std::int16_t sourceFile = 1;
inline constexpr std::int16_t boreFile = 2;

// What one conversion carries from line to line.
struct Conversion {
  AxisStates axes;
  BorePoints bore;
  // The line being passed on, in the reader's buffer: valid until the next
  // line is read or the source is closed, so whoever keeps it copies it.
  std::string_view currentLine;
  std::int64_t totalLines = 0;
  std::int64_t runningLineCount = 0;
};

// The axis letter table: "X", "Y", "Z".
void fillAxisLetters(AxisStates& axes);

// The source name up to its first "." (the whole name without one), then
// ".tlv". A directory part before the dot stays as typed.
std::string outputNameFor(std::string_view sourceName);

// Raises error::sameFile when the output name names the source file itself:
// the same name, or a name that reaches the same file (a source PART.tlv, a
// link). Opening the output would empty the source.
void refuseSameFile(std::string_view sourceName, std::string_view outputName,
                    FileSystem& fileSystem = platformFileSystem());

// What a conversion did, for people: "7 lines, 2 bore points".
std::string conversionCounts(const Conversion& conversion);

// Every line of the source open as file 1, in order, through the one reader
// the passes share; eachLine(line) gets each as readLine hands it over.
template <class EachLine>
void readEveryLine(TextFileTable& files, EachLine&& eachLine) {
  TextFile& source = files.inputFile(sourceFile);
  for (std::string_view line; (line = files.readLine(source)).data() != nullptr;) eachLine(line);
}

// The line counting pass: opens the source as file 1, counts its lines,
// closes all files.
std::int64_t countLines(TextFileTable& files, std::string_view sourceName);

// The one pass over the source open as file 1. Every line, in this order:
// read, scanned and counted; then lineCounted(conversion) runs (the
// progress bar, a stop request); then the line is measured from the
// reference point and decided, and lineDecided(conversion, decision) gets the decision,
// to write it (BoreProgramWriter) and to observe it (the preview's
// recorder). Nothing is written but what lineDecided writes.
template <class LineCounted, class LineDecided>
void runPass(Conversion& conversion, float step, TextFileTable& files,
             LineCounted&& lineCounted, LineDecided&& lineDecided) {
  const StepTest stepTest = stepTestFor(step);
  const ScanPieces pieces = scanPiecesOf(conversion.axes);
  readEveryLine(files, [&](std::string_view line) {
    conversion.currentLine = line;
    scanReadLine(conversion.axes, pieces, conversion.currentLine);
    ++conversion.runningLineCount;
    lineCounted(std::as_const(conversion));
    const LineDecision decision =
        decideLine(conversion.bore, conversion.axes, stepTest, conversion.currentLine);
    lineDecided(std::as_const(conversion), decision);
  });
}

// The line sink of a conversion: each decision into the bore program open
// as file 2, which is looked up once, when the writer is made. The pass
// ends with writeClosingBlock.
struct BoreProgramWriter {
  const ConversionSettings& settings;
  TextFileTable& files;
  const BoreBlockTexts texts = composeBoreBlockTexts(settings);
  TextFile& boreProgram = files.outputFile(boreFile);

  void operator()(const Conversion& conversion, LineDecision decision) const {
    writeDecision(decision, conversion.axes, texts, conversion.currentLine, files, boreProgram);
  }
};

}  // namespace iso2tlv
