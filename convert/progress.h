#pragma once

#include <cstdint>

namespace iso2tlv {

class Console;

// Redraws the progress row when the share of lines read is a multiple of 5
// percent; otherwise touches nothing. runningLineCount is the lines the
// conversion pass has read, this one included; totalLines those the
// counting pass found. A source that grew between the two passes raises
// error::outOfRange: at once when it was counted empty, otherwise at the
// first line whose share is 105 percent or more and a multiple of 5.
void updateProgress(Console& console, std::int64_t runningLineCount, std::int64_t totalLines);

}  // namespace iso2tlv
