#pragma once

#include <string>
#include <string_view>

namespace iso2tlv {

// Text as XML character data and attribute values take it, in UTF-8.

// Source text: code page 866 bytes, the control bytes shown as the PC's
// glyphs (which also keeps them out of the XML, where they are not allowed).
void appendCp866(std::string& out, std::string_view bytes);

// A file name as the user's UTF-8 terminal shows it; a name that is not
// UTF-8 (or holds control bytes) is taken as code page 866, the program's
// own character set.
void appendFileName(std::string& out, std::string_view name);

}  // namespace iso2tlv
