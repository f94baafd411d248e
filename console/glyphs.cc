#include "console/glyphs.h"

namespace iso2tlv {
namespace {

// The code page written down here rather than taken from iconv: iconv's
// CP866 turns bytes 0 to 31 and 127 into control characters, which must never
// reach the terminal, and a table has no run-time dependency. Bytes 0 to 31
// show the PC's glyphs (0 a blank).
constexpr std::array<char16_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// 0xB0 to 0xDF: the shades, the box drawing and the blocks.
constexpr std::array<char16_t, 48> kBoxDrawing = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};

// Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ and the no-break space.
constexpr std::array<char16_t, 16> kLastRow = {
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

char32_t cp866CodePoint(std::uint8_t byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return 0x2302;
  if (byte < 0xB0) return 0x0410 + (byte - 0x80);  // А to Я, а to п
  if (byte < 0xE0) return kBoxDrawing[byte - 0xB0];
  if (byte < 0xF0) return 0x0440 + (byte - 0xE0);  // р to я
  return kLastRow[byte - 0xF0];
}

std::string cp866Utf8(std::uint8_t byte) { return utf8(cp866CodePoint(byte)); }

GlyphTable::GlyphTable() {
  for (int b = 0; b < 256; ++b) glyphs_[b] = cp866Utf8(static_cast<std::uint8_t>(b));
}

}  // namespace iso2tlv
