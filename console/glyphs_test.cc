#include "console/glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>
#include <vector>

namespace iso2tlv {
namespace {

struct GlyphCase {
  std::uint8_t byte;
  std::string utf8;
};

TEST(GlyphTableTest, ShowsTheCodePageGlyphsInUtf8) {
  const GlyphTable table("UTF-8");
  const std::vector<GlyphCase> cases = {
      {'A', "A"},          {' ', " "},          {'~', "~"},
      {0x80, "\u0410"},    {0x9F, "\u042F"},    {0xA0, "\u0430"},
      {0xAF, "\u043F"},    {0xE0, "\u0440"},    {0xEF, "\u044F"},
      {0xF0, "\u0401"},    {0xF1, "\u0451"},    {0xB0, "\u2591"},
      {0xB1, "\u2592"},    {0xB2, "\u2593"},    {0xC9, "\u2554"},
      {0xDB, "\u2588"},    {0xFC, "\u2116"},    {0xFF, "\u00A0"},
      {0x00, " "},         {0x01, "\u263A"},    {0x0D, "\u266A"},
      {0x1A, "\u2192"},    {0x1B, "\u2190"},    {0x7F, "\u2302"},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(table.glyph(c.byte), c.utf8) << "byte " << int(c.byte);
  }
}

// The table is our own; glibc's converter is an independent copy of the
// same code page for the bytes it treats as characters.
TEST(GlyphTableTest, UpperHalfAgreesWithTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP866 converter here";
  const GlyphTable table("UTF-8");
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

TEST(GlyphTableTest, EveryByteButZeroHasItsOwnGlyph) {
  const GlyphTable table("UTF-8");
  std::set<std::string> seen;
  for (int b = 1; b <= 255; ++b) {
    EXPECT_TRUE(seen.insert(std::string(table.glyph(static_cast<std::uint8_t>(b)))).second)
        << "byte " << b << " repeats a glyph";
  }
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
  const GlyphTable utf8("UTF-8");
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
