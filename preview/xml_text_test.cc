/*
 * Checks both conversions against tables of input bytes and expected XML, through two helpers that
 * start from an empty string and return what was appended.
 */
#include "preview/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace iso2tlv {
namespace {

std::string sourceText(std::string_view bytes) {
  std::string out;
  appendCp866(out, bytes);
  return out;
}

std::string fileName(std::string_view name) {
  std::string out;
  appendFileName(out, name);
  return out;
}

TEST(XmlTextTest, SourceTextIsEscapedAndItsCodePageBytesBecomeUtf8) {
  const struct {
    const char* name;
    std::string bytes;
    std::string xml;
  } cases[] = {
      {"plain", "G00 X1.5 Y-2", "G00 X1.5 Y-2"},
      {"the five XML characters", "&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
      {"a Cyrillic word", "\x8f\xe0\xae\xa1\xa0", "\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb1\xd0\xb0"},
      {"control bytes as the PC's glyphs", "\x01\x1b\x7f",
       "\xe2\x98\xba\xe2\x86\x90\xe2\x8c\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(sourceText(c.bytes), c.xml) << c.name;
}

// The first two rows pass as UTF-8; each of the others holds a sequence that is refused, so its
// whole name is read as code page 866. There 84 A5 gives the same letters as the UTF-8 row above
// it, and the surrogate ED A0 80 becomes three separate characters, one for each byte.
TEST(XmlTextTest, AFileNameStaysUtf8UnlessItIsNone) {
  const struct {
    const char* name;
    std::string bytes;
    std::string xml;
  } cases[] = {
      {"UTF-8, escaped", "jobs/<&>.iso", "jobs/&lt;&amp;&gt;.iso"},
      {"UTF-8 Cyrillic", "\xd0\x94\xd0\xb5.iso", "\xd0\x94\xd0\xb5.iso"},
      {"code page 866", "\x84\xa5.iso", "\xd0\x94\xd0\xb5.iso"},
      {"a UTF-8 sequence cut short", "\xd0", "\xe2\x95\xa8"},
      {"an overlong form", "\xc0\xaf", "\xe2\x94\x94\xd0\xbf"},
      {"a surrogate", "\xed\xa0\x80", "\xd1\x8d\xd0\xb0\xd0\x90"},
      {"a control byte", "A\x01.iso", "A\xe2\x98\xba.iso"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileName(c.bytes), c.xml) << c.name;
}

}  // namespace
}  // namespace iso2tlv
