#pragma once

#include <string>
#include <string_view>

namespace iso2tlv {

// The bytes as a message shows them on a terminal or in a log: a source's
// line may hold any byte but its line end, and a name any but "/", so an
// LF among them would break the message in two and an escape byte would
// reach the terminal. C0 control bytes and DEL show as \n, \r or \xHH; a
// tab stays, a blank among blanks, and so do the bytes from 128 up, the
// letters of the code page or of UTF-8.
std::string visibleText(std::string_view bytes);

}  // namespace iso2tlv
