#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>

#include "console/glyphs.h"

namespace iso2tlv {
namespace {

// "UTF-8", "utf8", "ANSI_X3.4-1968" and "US-ASCII" told apart from the rest
// whatever their spelling.
std::string squeezed(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool meansUtf8(std::string_view codeset) {
  const std::string name = squeezed(codeset);
  return name.empty() || name == "utf8" || name == "ansix3.41968" || name == "ascii" ||
         name == "usascii";
}

bool holdsControlByte(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// One glyph in the terminal's character set, or "?" when the set lacks it.
std::string converted(iconv_t cd, const std::string& glyph) {
  char out[16];
  char* in = const_cast<char*>(glyph.data());
  std::size_t inLeft = glyph.size();
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return "?";
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // a stateful set's closing shift
  std::string result(out, outPtr);
  if (result.empty() || holdsControlByte(result)) return "?";
  return result;
}

}  // namespace

GlyphTable::GlyphTable(std::string_view codeset) : GlyphTable() {
  if (meansUtf8(codeset)) return;
  // A set iconv does not know is most likely UTF-8 in disguise: keep it.
  iconv_t cd = iconv_open(std::string(codeset).c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (std::string& glyph : glyphs_) glyph = converted(cd, glyph);
  iconv_close(cd);
}

GlyphTable GlyphTable::forUserLocale() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return GlyphTable();
  GlyphTable table(nl_langinfo_l(CODESET, user));
  freelocale(user);
  return table;
}

}  // namespace iso2tlv
