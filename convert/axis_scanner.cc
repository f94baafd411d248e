#include "convert/axis_scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "textfile/number.h"

namespace iso2tlv {

namespace {

// "+", ",", "-", ".", "/" and the digits: the bytes a number text may hold.
bool isNumberCharacter(unsigned char byte) { return byte >= 43 && byte <= 57; }

constexpr std::size_t maxNumberText = 9;

// Whether the run repeats the number text. At most 9 bytes: a byte loop is
// quicker than the library call the string comparison makes.
bool repeatsText(std::string_view run, const std::string& text) {
  if (run.size() != text.size()) return false;
  for (std::size_t i = 0; i < run.size(); ++i)
    if (run[i] != text[i]) return false;
  return true;
}

void scanAxis(AxisState& axis, std::string_view line) {
  // The first capital letter counts wherever it stands, comments included.
  // The letter table holds one byte per axis, which memchr finds at once.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const auto* letter = static_cast<const char*>(std::memchr(begin, axis.letter[0], line.size()));
  if (letter == nullptr) {
    axis.position = 0;
    return;
  }
  const char* const from = letter + 1;
  axis.position = static_cast<int>(from - begin);

  const char* const stop = from + std::min(static_cast<std::size_t>(end - from), maxNumberText);
  const char* runEnd = from;
  while (runEnd < stop && isNumberCharacter(static_cast<unsigned char>(*runEnd))) ++runEnd;
  if (runEnd == from) {
    // The letter without a number: the value goes, the earlier text stays.
    axis.value = 0;
    return;
  }
  const std::string_view run(from, static_cast<std::size_t>(runEnd - from));
  // The value is always that of the number text, or 0 after a letter
  // without a number. So a word repeated line after line (Y-200.) keeps
  // both as they are, unless the value was cleared in between.
  if (repeatsText(run, axis.numberText) && axis.value != 0) return;
  // At most 9 bytes: the string keeps them in its own small buffer, so a
  // line costs no allocation.
  axis.numberText.assign(run);
  axis.value = storeSingle(numberFromText(run));
}

}  // namespace

void scanLine(AxisStates& axes, std::string_view line) {
  for (AxisState& axis : axes) scanAxis(axis, line);
}

}  // namespace iso2tlv
