#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace iso2tlv {

// The Unicode character a code page 866 byte shows on a PC screen. Bytes 0 to
// 31 and 127 are the PC's graphic glyphs (smileys, arrows, the house), never
// control characters.
char32_t cp866CodePoint(std::uint8_t byte);
// That character in UTF-8.
std::string cp866Utf8(std::uint8_t byte);

// The bytes that make each code page 866 glyph appear on a terminal that
// works in a given character set.
class GlyphTable {
 public:
  // In UTF-8: what a UTF-8 terminal shows, and what a console that takes
  // UTF-16 gets once converted.
  GlyphTable();
  // These two where iconv and locales are (POSIX builds).
  // For a character set as nl_langinfo(CODESET) names it. UTF-8, and ASCII
  // (what the C locale names, meaning no choice was made), give UTF-8; any
  // other set is converted with iconv, '?' for a glyph it lacks.
  explicit GlyphTable(std::string_view codeset);
  // For the character set of the user's locale (LC_ALL, LC_CTYPE, LANG),
  // without changing the program's own locale.
  static GlyphTable forUserLocale();

  // Never holds a control byte.
  std::string_view glyph(std::uint8_t byte) const { return glyphs_[byte]; }

 private:
  std::array<std::string, 256> glyphs_;
};

}  // namespace iso2tlv
