/*
 * Checks the UTF-8 glyph table twice: sample bytes, many at the edges of the ranges cp866CodePoint
 * splits on, against their expected characters, then bytes 1 to 255 for repeats.
 */
#include "console/glyphs.h"

#include <gtest/gtest.h>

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
  const GlyphTable table;
  // The letters come in two runs: 0x9F gives 0x0410 + 0x1F = 0x042F, and 0xE0 resumes at 0x0440
  // after the box drawing.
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

// Byte 0 shows the same blank as byte 32, so starting at 0 would make the insert for 32 fail.
TEST(GlyphTableTest, EveryByteButZeroHasItsOwnGlyph) {
  const GlyphTable table;
  std::set<std::string> seen;
  for (int b = 1; b <= 255; ++b) {
    EXPECT_TRUE(seen.insert(std::string(table.glyph(static_cast<std::uint8_t>(b)))).second)
        << "byte " << b << " repeats a glyph";
  }
}

}  // namespace
}  // namespace iso2tlv
