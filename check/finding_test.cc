#include "check/finding.h"

#include <gtest/gtest.h>

#include <string>

namespace iso2tlv {
namespace {

// A warning is one line of bytes a terminal shows as they are: the
// control bytes of the message and of the source's name are escaped, as
// visibleText shows them.
TEST(DiagnosticLine, EscapesTheControlBytesOfTheMessageAndTheName) {
  EXPECT_EQ(diagnosticLine("PART.iso", {12, "head-setup", "G91 \x1b[2J\nZ-1\t(\x80)"}),
            "PART.iso:12: warning: G91 \\x1B[2J\\nZ-1\t(\x80) [head-setup]");
  EXPECT_EQ(diagnosticLine("A\nB\x1b.iso", {3, "arc", "m"}), "A\\nB\\x1B.iso:3: warning: m [arc]");
  EXPECT_EQ(diagnosticLine("PART.iso", {0, "no-z", "no Z"}), "PART.iso: warning: no Z [no-z]");
}

}  // namespace
}  // namespace iso2tlv
