// Fuzzes the check with arbitrary sources, as --check and batch mode run
// it. Whatever the bytes, the check reads the source to its end without
// touching memory it may not (the sanitizers watch its block-wise looks
// into the reader's slack and past a line's end), and it leaves the
// conversion as it is: its pass counts the lines and bore blocks of a
// plain conversion with the same entries. Each finding has a line of the
// source (0 for the source as a whole), a name of small letters and
// hyphens and a message, and its diagnostic is one line of printable
// bytes.
//
// Input: one byte for the entries (the step, from a few that matter, or
// none), one layout byte as the line reader's fuzz target takes it (the
// bytes alone, or behind filler that puts them across a reading block's
// edge), then the source's bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/check_source.h"
#include "check/finding.h"
#include "convert/conversion.h"
#include "testing/across_block_edge.h"
#include "testing/fuzz_expect.h"
#include "testing/scratch_file.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

// A quarter of the layouts put lines of CR LF in front: moves or comments.
std::string fileFromInput(std::string_view input) {
  if (input.empty()) return {};
  const auto layout = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  if (layout % 4 != 0) return std::string(input);
  return acrossBlockEdge(input, layout / 8 % 2 == 0 ? "G1 X1 Y2\r\n" : "(A COMMENT LINE)\r\n",
                         1 + layout / 4 % 2);
}

// The pass's counts without a check: nothing written, every line decided.
Conversion plainConversion(const std::string& name, float step) {
  TextFileTable files;
  files.openFile("I", sourceFile, name);
  Conversion conversion;
  fillAxisLetters(conversion.axes);
  runPass(conversion, step, files, [](const Conversion&) {},
          [](const Conversion&, LineDecision) {});
  files.closeAllFiles();
  return conversion;
}

bool isName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

}  // namespace
}  // namespace iso2tlv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace iso2tlv;
  static ScratchFile source;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  static constexpr float steps[] = {0, 0.5f, 2, 1e9f};
  const auto entries = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  const bool stepGiven = entries % 5 != 4;
  const ConversionSettings settings{source.name(), stepGiven ? steps[entries % 5] : 0, "5", "100",
                                    "1000", "PART.tlv"};
  source.write(fileFromInput(input));

  Findings findings;
  const Conversion checked = checkSource(source.name(), settings, stepGiven, findings);
  TextFileTable files;
  const std::int64_t lines = countLines(files, source.name());
  FUZZ_EXPECT(checked.runningLineCount == lines);
  if (stepGiven) {
    const Conversion plain = plainConversion(source.name(), settings.step);
    FUZZ_EXPECT(checked.runningLineCount == plain.runningLineCount);
    FUZZ_EXPECT(checked.bore.boreBlocks == plain.bore.boreBlocks);
  }

  std::int64_t counted = 0;
  for (const Finding& finding : findings.inOrder()) {
    FUZZ_EXPECT(finding.line >= 0 && finding.line <= lines);
    FUZZ_EXPECT(isName(finding.name));
    FUZZ_EXPECT(!finding.message.empty());
    FUZZ_EXPECT(finding.count >= 1);
    counted += finding.count;
    for (const char c : diagnosticLine("PART.iso", finding)) {
      const auto byte = static_cast<unsigned char>(c);
      FUZZ_EXPECT((byte >= 0x20 && byte != 0x7F) || c == '\t');
    }
  }
  FUZZ_EXPECT(counted == findings.count());
  return 0;
}
