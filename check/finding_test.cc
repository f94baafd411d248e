#include "check/finding.h"

#include <gtest/gtest.h>

#include <string>

namespace iso2tlv {
namespace {

// A warning is one line of bytes a terminal shows as they are: the
// control bytes of the message and of the source's name are escaped, every
// other byte (a tab, the code-page-866 letters from 128 up, UTF-8, a
// backslash) stays.
TEST(DiagnosticLine, EscapesTheControlBytesOfTheMessage) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"a\nb", "a\\nb"},
      {"a\rb", "a\\rb"},
      {"G91 \x1b[2J", "G91 \\x1B[2J"},
      {"\x01\x1f\x7f", "\\x01\\x1F\\x7F"},
      {"a\tb", "a\tb"},
      {"\x80\xaf\xe0\xff", "\x80\xaf\xe0\xff"},
      {"\xd0\x94\xd0\x95\xd0\xa2", "\xd0\x94\xd0\x95\xd0\xa2"},
      {"(C:\\JOBS)", "(C:\\JOBS)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(diagnosticLine("PART.iso", {12, "head-setup", c.message}),
              std::string("PART.iso:12: warning: ") + c.shown + " [head-setup]")
        << c.message;
  EXPECT_EQ(diagnosticLine("PART.iso", {0, "no-z", "no Z"}), "PART.iso: warning: no Z [no-z]");
  EXPECT_EQ(diagnosticLine("A\nB\x1b.iso", {3, "arc", "m"}), "A\\nB\\x1B.iso:3: warning: m [arc]");
}

}  // namespace
}  // namespace iso2tlv
