#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace iso2tlv {

// Names inside the program are bytes; on Windows they are read as UTF-8,
// and the system's calls take them in UTF-16.

// The name in UTF-16; none for bytes that are no UTF-8, which name no file.
std::optional<std::wstring> wideName(std::string_view name);
// UTF-16 text, such as a command-line argument, in UTF-8.
std::string utf8Text(std::wstring_view text);

}  // namespace iso2tlv
