// Lines per second of the conversion pass's per-line work (scan, plan
// distance, decide and write) over a source program held in memory, the bore
// program written to a real file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench/counted_allocations.h"
#include "bench/generator/source_program.h"
#include "convert/axis_scanner.h"
#include "convert/bore_points.h"
#include "convert/conversion.h"
#include "convert/conversion_settings.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

constexpr std::int64_t sourceLines = 100000;
constexpr std::uint64_t seed = 1;

// The generated program split at its CR LF line ends, as the reader would
// hand the lines over.
std::vector<std::string> sourceProgram(SourceCase kind) {
  std::ostringstream out;
  writeSourceProgram(out, kind, sourceLines, seed);
  const std::string bytes = out.str();
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    // With the slack behind it that the reader leaves behind every line.
    lines.push_back(bytes.substr(start, end - start).append(lineSlack, '\0'));
    start = end + 2;
  }
  return lines;
}

ConversionSettings settingsWithStep(float step) {
  ConversionSettings settings;
  settings.step = step;
  settings.safetyHeightText = "5";
  settings.workingFeedText = "100";
  settings.rapidFeedText = "1000";
  return settings;
}

// One iteration is one whole conversion pass: open the bore program, every
// line, the closing block, close (which hands the last bytes to the file).
void convertInMemory(benchmark::State& state, const std::vector<std::string>& source,
                     const ConversionSettings& settings) {
  const std::string boreName = "/tmp/iso2tlv-convert-bench-" + std::to_string(getpid()) + ".tlv";
  std::int64_t sourceBytes = 0;
  for (const std::string& line : source)
    sourceBytes += static_cast<std::int64_t>(line.size() - lineSlack) + 2;
  std::int64_t blocks = 0;
  TextFileTable files;
  const BoreBlockTexts texts = composeBoreBlockTexts(settings);
  const StepTest step = stepTestFor(settings.step);
  const std::int64_t allocationsBefore = allocationCount();
  for (auto _ : state) {
    AxisStates axes;
    fillAxisLetters(axes);
    const ScanPieces pieces = scanPiecesOf(axes);
    BorePoints bore;
    files.openFile("O", 2, boreName);
    TextFile& boreProgram = files.outputFile(2);
    for (const std::string& padded : source) {
      const std::string_view line(padded.data(), padded.size() - lineSlack);
      scanReadLine(axes, pieces, line);
      writeDecision(decideLine(bore, axes, step, line), axes, texts, line, files, boreProgram);
    }
    writeClosingBlock(settings, files, 2);
    files.closeAllFiles();
    blocks = bore.boreBlocks;
  }
  const std::int64_t allocationsDuring = allocationCount() - allocationsBefore;
  std::remove(boreName.c_str());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
  state.SetBytesProcessed(state.iterations() * sourceBytes);
  state.counters["bore_blocks"] = static_cast<double>(blocks);
  state.counters["allocs_per_line"] = static_cast<double>(allocationsDuring) /
                                      static_cast<double>(state.iterations() * source.size());
}

// A milling contour with comments, arcs and feeds; a step of 10 mm turns
// some of its lines into bore blocks.
void BM_ContourProgram(benchmark::State& state) {
  static const std::vector<std::string> source = sourceProgram(SourceCase::contour);
  convertInMemory(state, source, settingsWithStep(10));
}
BENCHMARK(BM_ContourProgram)->Unit(benchmark::kMillisecond);

// The worst case: with a step of 2 every line after the head is a bore block.
void BM_BoreBlockEveryLine(benchmark::State& state) {
  static const std::vector<std::string> source = sourceProgram(SourceCase::dense);
  convertInMemory(state, source, settingsWithStep(2));
}
BENCHMARK(BM_BoreBlockEveryLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iso2tlv

BENCHMARK_MAIN();
