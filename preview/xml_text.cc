/*
 * Escapes text for XML and brings it to UTF-8. Source text is converted byte by byte from code
 * page 866; a file name is first checked as a whole and is copied as UTF-8 only if every sequence
 * in it passes, otherwise it takes the code page route too.
 */
#include "preview/xml_text.h"

#include <cstdint>

#include "console/glyphs.h"

namespace iso2tlv {

namespace {

// The five characters XML gives a meaning; false for any other.
bool appendEntity(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    case '"': out += "&quot;"; return true;
    case '\'': out += "&apos;"; return true;
    default: return false;
  }
}

// The length of the UTF-8 sequence at the start of `bytes` that XML
// allows as one character, 0 when there is none.
std::size_t utf8Length(std::string_view bytes) {
  // Reads the first byte unchecked, so `bytes` must not be empty; the loop in appendFileName
  // ensures that.
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  // C0 and C1 could only start overlong forms, and leads above F4 only values beyond 10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, c = lead & 0x07;
  else return 0;
  if (bytes.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    const auto next = static_cast<std::uint8_t>(bytes[at]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: D0 94 gives 10 hex, then 10 << 6 | 14 = 414 hex.
    c = (c << 6) | (next & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
    return 0;
  return length;
}

}  // namespace

void appendCp866(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      if (!appendEntity(out, c)) out += c;
    } else {
      out += cp866Utf8(byte);
    }
  }
}

void appendFileName(std::string& out, std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = utf8Length(name.substr(at));
    // Nothing is appended until the whole name has passed, so the fallback starts from an
    // untouched `out`.
    if (length == 0) {
      appendCp866(out, name);
      return;
    }
    at += length;
  }
  for (const char c : name)
    if (!appendEntity(out, c)) out += c;
}

}  // namespace iso2tlv
