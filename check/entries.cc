#include "check/entries.h"

#include <cstdio>
#include <string>

#include "textfile/number.h"

namespace iso2tlv {

namespace {

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// The step as the operator would write it again: 2, 0.5, -1.
std::string shown(float value) {
  // Six significant digits with a sign, a point and an exponent fit well within 32 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// A height or feed text: where it goes, and what the line then reads.
void checkEntry(std::string_view name, std::string_view what, std::string_view text,
                std::string_view lineShown, FindingSink& findings) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (!isPlainNumber(text)) {
    findings.add(0, name,
                 std::string(what) + " " + quoted + " is not a plain number; it goes into " +
                     std::string(lineShown) + " as typed");
    return;
  }
  const long double value = numberFromText(text);
  if (value > 0) return;
  findings.add(0, name,
               std::string(what) + " " + quoted + (value < 0 ? " is below 0" : " is 0") +
                   "; it goes into " + std::string(lineShown) + " as typed");
}

}  // namespace

bool isPlainNumber(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // Digits on both sides of the point share one count: ".5" and "5." each reach 1, while "+" and
  // "." stay at 0 and fail.
  std::size_t digits = 0;
  while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  }
  // Leftover text fails too: "1.2.3" stops at its second point, with `at` 3 of 5.
  return digits > 0 && at == text.size();
}

void checkEntries(const ConversionSettings& settings, bool stepGiven, FindingSink& findings) {
  const std::string retract = "every retract line (Z" + settings.safetyHeightText + "F" +
                              settings.rapidFeedText + ")";
  checkEntry("safety-height", "the safety height", settings.safetyHeightText, retract, findings);
  checkEntry("rapid-feed", "the rapid feed", settings.rapidFeedText, retract, findings);
  checkEntry("working-feed", "the working feed", settings.workingFeedText,
             "every plunge line (Z...F" + settings.workingFeedText + ")", findings);
  if (!stepGiven) return;
  if (settings.step == 0)
    findings.add(0, "step", "the step 0 makes a bore block of every line that moves in X or Y");
  else if (settings.step < 0)
    findings.add(0, "step",
                 "the step " + shown(settings.step) +
                     " is below 0: every line after the head becomes a bore block, also one "
                     "that does not move");
}

}  // namespace iso2tlv
