/*
 * Checks how the output name is derived and when an output that is the source itself gets refused.
 * The refusal tests create real files in a temporary directory. They compare error codes, with 0
 * for nothing raised.
 */
#include "convert/conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "textfile/failure.h"
#include "testing/raised_code.h"
#include "testing/temporary_directory.h"

namespace iso2tlv {
namespace {

TEST(OutputNameTest, CutsAtTheFirstDotAndAddsTlv) {
  const struct {
    const char* source;
    const char* output;
  } cases[] = {
      {"PART", "PART.tlv"},
      {"PART.ISO", "PART.tlv"},
      {"A.B.C", "A.tlv"},
      {"C:\\JOBS.2000\\PART", "C:\\JOBS.tlv"},
      {".\\PART.ISO", ".tlv"},
      {"jobs/part.iso", "jobs/part.tlv"},
  };
  for (const auto& c : cases) EXPECT_EQ(outputNameFor(c.source), c.output) << c.source;
}

class SameFileTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  void touch(const char* name) const { std::ofstream(path(name)) << "G00 X1\r\n"; }

  TemporaryDirectory temporary_;
  // Must stay declared after temporary_: members are initialized in declaration order, and this
  // one reads its path.
  const std::filesystem::path dir_ = temporary_.path();
};

std::int16_t refusal(std::string_view source, std::string_view output) {
  return raisedCode([&] { refuseSameFile(source, output); });
}

TEST_F(SameFileTest, RefusesTheSourceItselfByNameOrByInode) {
  // With no earlier dot in the path, PART.tlv maps to itself, so equal names alone bring the
  // refusal.
  touch("PART.tlv");
  EXPECT_EQ(refusal(path("PART.tlv"), outputNameFor(path("PART.tlv"))), error::sameFile);

  touch("PART.iso");
  std::filesystem::create_hard_link(path("PART.iso"), path("LINK.tlv"));
  EXPECT_EQ(refusal(path("PART.iso"), path("LINK.tlv")), error::sameFile);
  // And a symbolic link, where the platform lets a test make one.
  std::error_code noLink;
  // This overload reports failure through noLink instead of throwing, so the check is skipped
  // where no link can be made.
  std::filesystem::create_symlink(path("PART.iso"), path("SYM.tlv"), noLink);
  if (!noLink) {
    EXPECT_EQ(refusal(path("PART.iso"), path("SYM.tlv")), error::sameFile);
  }
}

TEST_F(SameFileTest, AcceptsAnotherOrAMissingOutput) {
  touch("PART.iso");
  EXPECT_EQ(refusal(path("PART.iso"), path("PART.tlv")), 0);
  // The output now exists but is a separate file, so it is still accepted.
  touch("PART.tlv");
  EXPECT_EQ(refusal(path("PART.iso"), path("PART.tlv")), 0);
  EXPECT_EQ(refusal(path("MISSING.iso"), path("MISSING.tlv")), 0);
}

}  // namespace
}  // namespace iso2tlv
