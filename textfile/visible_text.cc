/*
 * Copies the bytes in one pass, turning control bytes into visible escapes.
 */
#include "textfile/visible_text.h"

namespace iso2tlv {

std::string visibleText(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, 0xB0 would be negative and fail the test against 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7F) || c == '\t') {
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 0xF];
    }
  }
  return text;
}

}  // namespace iso2tlv
