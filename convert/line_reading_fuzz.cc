// Fuzzes the line reader with arbitrary file contents. The lines read must
// be exactly those of a plain model of the reading rules below (so none is
// longer than 255 bytes, and together they are the readable bytes less the
// line ends), and the counting pass and the conversion pass must read the
// same lines.
//
// Input: one layout byte, then the file's bytes. Half the layouts write the
// bytes as they are; the others put one or two reading blocks of filler,
// less up to 255 bytes, in front of them, so that they straddle a block
// edge: filler of CR LF lines, of LF lines, of CR lines, or without any line
// end, the lines long or short. The counting pass, which counts lines of a
// block by their CR bytes where it can, must count them all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "testing/across_block_edge.h"
#include "textfile/failure.h"
#include "testing/fuzz_expect.h"
#include "testing/raised_code.h"
#include "testing/scratch_file.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrlZ = '\x1a';
constexpr std::size_t longestLine = 255;

// The reading rules, stated plainly. The readable bytes are those before the
// first Ctrl-Z byte. When they hold a CR, a line ends at a CR that does not
// directly follow an LF of the same line, and the LF bytes right behind that
// CR vanish with it. When they hold none, every LF ends a line. A line cut
// at 255 bytes takes a line end that comes right behind it.
std::vector<std::string> modelLines(std::string_view file) {
  const std::string_view readable = file.substr(0, file.find(ctrlZ));
  const bool crEndsLines = readable.find(cr) != std::string_view::npos;
  const auto endsLine = [crEndsLines](const std::string& line, char byte) {
    if (!crEndsLines) return byte == lf;
    return byte == cr && (line.empty() || line.back() != lf);
  };
  // Only a CR (an LF) can end a line. The bytes before the next one are
  // taken in one piece: a filled block is thousands of lines.
  const char lineEnd = crEndsLines ? cr : lf;
  std::size_t next = readable.find(lineEnd);
  const auto nextLineEndFrom = [&](std::size_t from) {
    if (next < from) next = readable.find(lineEnd, from);
    return std::min(next, readable.size());
  };

  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < readable.size()) {
    std::string line;
    for (;;) {
      const std::size_t stop = std::min(nextLineEndFrom(at), at + longestLine - line.size());
      line.append(readable.substr(at, stop - at));
      at = stop;
      if (at == readable.size() || line.size() == longestLine || endsLine(line, readable[at]))
        break;
      line.push_back(readable[at++]);  // a CR right behind an LF of the line is data
    }
    if (at < readable.size() && endsLine(line, readable[at])) {
      ++at;
      while (crEndsLines && at < readable.size() && readable[at] == lf) ++at;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string fileFromInput(std::string_view input) {
  if (input.empty()) return {};
  const auto layout = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  if (layout % 8 < 4) return std::string(input);
  // Lines of about 200 bytes keep the filler cheap to read four times over;
  // lines of 20 are those the counting pass counts a block at a time.
  static constexpr std::string_view lineEnds[] = {"\r\n", "\n", "\r", ""};
  std::string filler = "G1 X1 Y2 Z-1" + std::string(layout / 16 % 2 == 0 ? 188 : 8, ' ');
  filler.append(lineEnds[layout % 4]);
  return acrossBlockEdge(input, filler, 1 + layout / 8 % 2);
}

std::vector<std::string> readerLines(TextFileTable& files, const std::string& name) {
  files.openFile("I", sourceFile, name);
  std::vector<std::string> lines;
  while (!files.atEndOfFile(sourceFile)) {
    // Asking again looks ahead at most; it moves nothing.
    FUZZ_EXPECT(!files.atEndOfFile(sourceFile));
    lines.emplace_back(files.readLine(sourceFile));
  }
  FUZZ_EXPECT(raisedCode([&] { files.readLine(sourceFile); }) == error::readPastEnd);
  FUZZ_EXPECT(files.atEndOfFile(sourceFile));
  files.closeAllFiles();
  return lines;
}

// The conversion pass over the file, into the bore program's file (only a
// regular file is written), checking each line as it is counted.
void expectConversionReads(TextFileTable& files, const std::string& name,
                           const std::string& outputName,
                           const std::vector<std::string>& expected) {
  const ConversionSettings settings{name, 0.5f, "5", "100", "1000", outputName};
  Conversion conversion;
  fillAxisLetters(conversion.axes);
  files.openFile("I", sourceFile, name);
  files.openFile("O", boreFile, settings.outputName);
  runPass(
      conversion, settings.step, files,
      [&expected](const Conversion& counted) {
        const auto index = static_cast<std::size_t>(counted.runningLineCount - 1);
        FUZZ_EXPECT(index < expected.size());
        FUZZ_EXPECT(counted.currentLine == expected[index]);
      },
      BoreProgramWriter{settings, files});
  writeClosingBlock(settings, files, boreFile);
  FUZZ_EXPECT(conversion.runningLineCount == static_cast<std::int64_t>(expected.size()));
  files.closeAllFiles();
}

}  // namespace
}  // namespace iso2tlv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace iso2tlv;
  static ScratchFile input;
  static ScratchFile output;
  const std::string file = fileFromInput({reinterpret_cast<const char*>(data), size});
  input.write(file);

  TextFileTable files;
  const std::vector<std::string> expected = modelLines(file);
  const std::vector<std::string> lines = readerLines(files, input.name());
  FUZZ_EXPECT(lines == expected);
  for (const std::string& line : lines) FUZZ_EXPECT(line.size() <= longestLine);
  FUZZ_EXPECT(countLines(files, input.name()) == static_cast<std::int64_t>(expected.size()));
  expectConversionReads(files, input.name(), output.name(), expected);
  return 0;
}
