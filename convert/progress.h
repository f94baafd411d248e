#pragma once

#include <cstdint>

namespace iso2tlv {

class Console;

// Redraws the progress row when the share of lines read is a multiple of 5
// percent; otherwise touches nothing. 1 <= runningLineCount <= totalLines.
void updateProgress(Console& console, std::int64_t runningLineCount, std::int64_t totalLines);

}  // namespace iso2tlv
