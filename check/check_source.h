#pragma once

#include <string_view>

#include "check/finding.h"
#include "convert/conversion_settings.h"

namespace iso2tlv {

// The whole check of one source with the given entries, writing nothing:
// the converter's own reader, scanner and bore-point decisions line by line
// under a Checker, then one read of the bytes for what the reader's lines
// do not show. Raises the text files' errors (53 for a missing source).
Findings checkSource(std::string_view sourceName, const ConversionSettings& settings);

}  // namespace iso2tlv
