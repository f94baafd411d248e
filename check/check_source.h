#pragma once

#include <string_view>

#include "check/finding.h"
#include "convert/conversion.h"
#include "convert/conversion_settings.h"

namespace iso2tlv {

// The whole check of one source with the given entries, writing nothing:
// one read of its bytes for what the reader's lines do not show, then the
// converter's own reader, scanner and bore-point decisions line by line
// under a Checker. Without a step no line after the head is a bore block,
// and the checks of the bore blocks are not made. The pass's counts are
// returned. Raises the text files' errors (53 for a missing source).
Conversion checkSource(std::string_view sourceName, const ConversionSettings& settings,
                       bool stepGiven, FindingSink& findings);

}  // namespace iso2tlv
