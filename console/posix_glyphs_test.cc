#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "console/glyphs.h"

namespace iso2tlv {
namespace {

// The table is our own; glibc's converter is an independent copy of the
// same code page for the bytes it treats as characters.
TEST(GlyphTableTest, UpperHalfAgreesWithTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP866 converter here";
  const GlyphTable table;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    EXPECT_EQ(table.glyph(static_cast<std::uint8_t>(b)), std::string(out, outPtr)) << "byte " << b;
  }
  iconv_close(cd);
}

// Whatever the character set, the terminal never gets a control byte from
// a cell: it would move the cursor or start an escape sequence.
TEST(GlyphTableTest, NoCodesetYieldsAControlByte) {
  for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968", "KOI8-R", "ISO-8859-1", "CP1251"}) {
    const GlyphTable table(codeset);
    for (int b = 0; b <= 255; ++b) {
      const std::string_view glyph = table.glyph(static_cast<std::uint8_t>(b));
      ASSERT_FALSE(glyph.empty()) << codeset << " byte " << b;
      for (char c : glyph) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7F) << codeset << " byte " << b;
      }
    }
  }
}

// The C locale names ASCII, which means no choice was made: UTF-8 then.
TEST(GlyphTableTest, CLocaleAndUnknownSetsGetUtf8) {
  const GlyphTable utf8;
  for (const char* codeset : {"ANSI_X3.4-1968", "utf8", "", "no-such-charset"}) {
    const GlyphTable table(codeset);
    for (int b = 0; b <= 255; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      EXPECT_EQ(table.glyph(byte), utf8.glyph(byte)) << codeset << " byte " << b;
    }
  }
}

TEST(GlyphTableTest, OtherSetsGetTheirOwnBytesOrAQuestionMark) {
  const GlyphTable koi8("KOI8-R");
  EXPECT_EQ(koi8.glyph('A'), "A");
  EXPECT_EQ(koi8.glyph(0x80), "\xE1");  // А
  EXPECT_EQ(koi8.glyph(0xA0), "\xC1");  // а
  EXPECT_EQ(koi8.glyph(0xB0), "\x90");  // ░
  EXPECT_EQ(koi8.glyph(0xB2), "\x92");  // ▓
  EXPECT_EQ(koi8.glyph(0x01), "?");     // ☺ is not in KOI8-R

  const GlyphTable latin1("ISO-8859-1");
  EXPECT_EQ(latin1.glyph(0x80), "?");
  EXPECT_EQ(latin1.glyph(0xF8), "\xB0");  // °
  EXPECT_EQ(latin1.glyph('z'), "z");
}

}  // namespace
}  // namespace iso2tlv
