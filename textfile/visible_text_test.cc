#include "textfile/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace iso2tlv {
namespace {

// Control bytes are escaped; every other byte (a tab, the code-page-866
// letters from 128 up, UTF-8, a backslash) stays as it is.
TEST(VisibleText, EscapesControlBytesAndKeepsTheRest) {
  const struct {
    std::string bytes;
    const char* shown;
  } cases[] = {
      {"a\nb", "a\\nb"},
      {"a\rb", "a\\rb"},
      {"G91 \x1b[2J", "G91 \\x1B[2J"},
      {"\x01\x1f\x7f", "\\x01\\x1F\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"a\tb", "a\tb"},
      {"\x80\xaf\xe0\xff", "\x80\xaf\xe0\xff"},
      {"\xd0\x94\xd0\x95\xd0\xa2", "\xd0\x94\xd0\x95\xd0\xa2"},
      {"(C:\\JOBS)", "(C:\\JOBS)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(visibleText(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace iso2tlv
