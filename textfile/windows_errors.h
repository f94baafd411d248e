#pragma once

#include <cstdint>

namespace iso2tlv {

// The one table from the Windows error codes (GetLastError) to the
// converter's codes.
std::int16_t errorForWindowsCode(std::uint32_t code);
// Words for a code the table reads only as the general failure (51), where
// they tell the user more, such as a file another program holds open;
// nullptr for the rest.
const char* reasonForWindowsCode(std::uint32_t code);

}  // namespace iso2tlv
