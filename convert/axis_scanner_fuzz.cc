// Fuzzes the axis word scanner with arbitrary lines, scanned one after the
// other as a conversion does. After every line each axis must hold what the
// scanning rules say: the place of its letter; a number text of at most 9
// bytes, all of them number characters (codes 43 to 57); and a finite value
// of at most 10^9 in magnitude, that of its number text, or 0 after a
// letter without a number; the third axis (Z) keeps no value, only 0. Axes
// the line does not name keep what they had.
//
// Input: the lines, separated by LF; a longer piece is cut into lines of
// 255 bytes, the longest the line reader returns. An input that begins with
// a 0 byte names the three axis letters in the three bytes after it (any
// bytes, one twice included), else they are X, Y and Z as in a conversion.
// The value must be the stored single of its number text bit for bit, as
// the general number reading makes it. Each line is scanned as the reader
// hands it out, with the slack behind it filled with axis letters and
// number characters, which must never count; and the 16-byte compare, in
// a second set of records, must scan it as the widest one does.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/axis_scanner.h"
#include "convert/conversion.h"
#include "testing/fuzz_expect.h"
#include "textfile/number.h"

namespace iso2tlv {
namespace {

constexpr std::size_t longestLine = 255;

bool isNumberCharacter(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code >= 43 && code <= 57;
}

void expectAxisScanned(const AxisState& before, const AxisState& after, std::string_view line,
                       bool keepsValue) {
  if (!keepsValue) FUZZ_EXPECT(std::bit_cast<std::uint32_t>(after.value) == 0);
  FUZZ_EXPECT(after.letter == before.letter);
  const std::size_t letter = line.find(after.letter);
  if (letter == std::string_view::npos) {
    FUZZ_EXPECT(after.position == 0);
    FUZZ_EXPECT(after.numberText == before.numberText);
    FUZZ_EXPECT(after.value == before.value);
  } else {
    FUZZ_EXPECT(after.position == static_cast<int>(letter) + 1);
    const std::string_view rest = line.substr(letter + 1);
    std::size_t run = 0;
    while (run < rest.size() && isNumberCharacter(rest[run])) ++run;
    if (run == 0) {
      FUZZ_EXPECT(after.numberText == before.numberText);
      FUZZ_EXPECT(after.value == 0);
    } else {
      FUZZ_EXPECT(after.numberText == rest.substr(0, std::min<std::size_t>(run, 9)));
      if (keepsValue)
        FUZZ_EXPECT(std::bit_cast<std::uint32_t>(after.value) ==
                    std::bit_cast<std::uint32_t>(
                        static_cast<float>(numberFromText(after.numberText))));
    }
  }

  FUZZ_EXPECT(after.numberText.size() <= 9);
  for (const char byte : after.numberText) FUZZ_EXPECT(isNumberCharacter(byte));
  FUZZ_EXPECT(std::isfinite(after.value));
  FUZZ_EXPECT(std::fabs(after.value) <= 1e9f);
}

}  // namespace
}  // namespace iso2tlv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace iso2tlv;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  AxisStates axes;
  fillAxisLetters(axes);
  if (input.size() >= 4 && input[0] == '\0') {
    for (std::size_t i = 0; i < axes.size(); ++i) axes[i].letter.assign(1, input[i + 1]);
    input.remove_prefix(4);
  }
  AxisStates narrow = axes;
  for (;;) {
    const std::size_t end = std::min({input.find('\n'), input.size(), longestLine});
    const std::string_view line = input.substr(0, end);
    const AxisStates before = axes;
    std::string padded(line);
    for (std::size_t i = 0; i < lineSlack; ++i) padded += "X1Y2Z3.4+5-6,7/8"[i];
    scanReadLine(axes, scanPiecesOf(axes), {padded.data(), line.size()});
    scanReadLine(narrow, scanPiecesOf(narrow, VectorWidth::sse2), {padded.data(), line.size()});
    for (std::size_t i = 0; i < axes.size(); ++i) {
      expectAxisScanned(before[i], axes[i], line, i < 2);
      FUZZ_EXPECT(narrow[i].position == axes[i].position);
      FUZZ_EXPECT(narrow[i].numberText == axes[i].numberText);
      FUZZ_EXPECT(std::bit_cast<std::uint32_t>(narrow[i].value) ==
                  std::bit_cast<std::uint32_t>(axes[i].value));
    }
    if (end == input.size()) break;
    input.remove_prefix(input[end] == '\n' ? end + 1 : end);
  }
  return 0;
}
