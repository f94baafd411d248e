#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  std::string currentLine;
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

// The line counting pass: opens the source as file 1, counts its lines with
// the same reader the conversion uses, closes all files.
std::int64_t countLines(TextFileTable& files, std::string_view sourceName);

// The conversion pass from file 1 into file 2 (both open), then the closing
// block. afterLineCounted(conversion) runs for every line once it has been
// read, scanned, measured and counted, before its output is decided.
template <class AfterLineCounted>
void convertLines(Conversion& conversion, const ConversionSettings& settings,
                  TextFileTable& files, AfterLineCounted&& afterLineCounted) {
  while (!files.atEndOfFile(sourceFile)) {
    conversion.currentLine.assign(files.readLine(sourceFile));
    scanLine(conversion.axes, conversion.currentLine);
    computePlanDistance(conversion.bore, conversion.axes);
    ++conversion.runningLineCount;
    afterLineCounted(conversion);
    decideAndWrite(conversion.bore, conversion.axes, settings, conversion.currentLine, files,
                   boreFile);
  }
  writeClosingBlock(settings, files, boreFile);
}

}  // namespace iso2tlv
