#pragma once

#include <string_view>

#include "check/finding.h"
#include "convert/conversion_settings.h"

namespace iso2tlv {

// Whether a text is a number as a bore program expects one: an optional
// sign, digits, and a point with further digits ("5", "-2.5", ".5", "5.").
bool isPlainNumber(std::string_view text);

// The entries that go into every block as they were typed: a safety height
// or feed that is not a plain number, or is not above 0; a step, when one
// is given, not above 0. Findings of the source as a whole.
void checkEntries(const ConversionSettings& settings, bool stepGiven, FindingSink& findings);

}  // namespace iso2tlv
