#include "convert/axis_scanner.h"

#include <cstddef>

#include "textfile/number.h"
#include "textfile/text.h"

namespace iso2tlv {

namespace {

// "+", ",", "-", ".", "/" and the digits: the bytes a number text may hold.
bool isNumberCharacter(unsigned char byte) { return byte >= 43 && byte <= 57; }

constexpr std::size_t maxNumberText = 9;

void scanAxis(AxisState& axis, std::string_view line) {
  // The first capital letter counts wherever it stands, comments included.
  axis.position = findText(line, axis.letter);
  if (axis.position == 0) return;

  const std::string_view rest = line.substr(static_cast<std::size_t>(axis.position));
  if (rest.empty() || !isNumberCharacter(static_cast<unsigned char>(rest.front()))) {
    // The letter without a number: the value goes, the earlier text stays.
    axis.value = 0;
    return;
  }
  std::size_t length = 1;
  while (length < rest.size() && length < maxNumberText &&
         isNumberCharacter(static_cast<unsigned char>(rest[length]))) {
    ++length;
  }
  // At most 9 bytes: the string keeps them in its own small buffer, so a
  // line costs no allocation.
  axis.numberText.assign(rest.data(), length);
  axis.value = storeSingle(numberFromText(axis.numberText));
}

}  // namespace

void scanLine(AxisStates& axes, std::string_view line) {
  for (AxisState& axis : axes) scanAxis(axis, line);
}

}  // namespace iso2tlv
