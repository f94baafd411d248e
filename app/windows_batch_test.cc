#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/batch_options.h"
#include "app/batch_test_fixture.h"
#include "testing/file_contents.h"

namespace iso2tlv {
namespace {

// What only Windows shows batch mode: drive letters, backslashes, and files
// another program holds open without sharing them.

// Held open by "another program" with the given sharing.
class HeldFile {
 public:
  HeldFile(const fs::path& name, DWORD sharing)
      : handle_(CreateFileW(name.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { CloseHandle(handle_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Converted or only checked: the system's own words for it.
TEST_F(BatchTest, ASourceAnotherProgramHoldsIsNamedSo) {
  writeFile(path("PART.iso"), workedExample);
  const HeldFile held(path("PART.iso"), 0);
  ASSERT_TRUE(held.held());
  for (const char* mode : {"-s2", "--check"}) {
    const Outcome result = run({mode, path("PART.iso")});
    EXPECT_EQ(result.exitCode, 1) << mode;
    EXPECT_EQ(result.err,
              "iso2tlv: " + path("PART.iso") + ": in use by another program (sharing violation)\n")
        << mode;
  }
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"PART.iso"});
}

// A target that is being read may not be replaced under its reader: it
// stays as it was, and no temporary file is left.
TEST_F(BatchTest, ATargetAnotherProgramReadsIsLeftAsItWas) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("PART.tlv"), "old bore program\r\n");
  const HeldFile held(path("PART.tlv"), FILE_SHARE_READ);
  ASSERT_TRUE(held.held());
  const Outcome result = run({"-s2", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.err.starts_with("iso2tlv: " + path("PART.tlv") + ": ")) << result.err;
  EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"}));
}

TEST_F(BatchTest, AMissingDriveIsAMissingFile) {
  const DWORD drives = GetLogicalDrives();
  char letter = 'Q';
  while (letter <= 'Z' && (drives & (1u << (letter - 'A'))) != 0) ++letter;
  if (letter > 'Z') GTEST_SKIP() << "every drive letter from Q is taken";
  const std::string source = std::string(1, letter) + ":\\PART.ISO";
  const Outcome result = run({"-s2", source});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "iso2tlv: " + source + ": no such file\n");
}

TEST_F(BatchTest, BackslashesSeparateFolders) {
  fs::create_directory(work() / "jobs");
  writeFile(work() / "jobs" / "PART.iso", workedExample);
  std::string backslashed = path("jobs\\PART.iso");
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  const Outcome result = run({"-qs2", backslashed});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(readFile(work() / "jobs" / "PART.tlv"), workedExampleBore);
  EXPECT_EQ(parseCommandLine({"-s2", "--preview", "jobs\\..\\a.tlv", "a.iso"}).usageError,
            "--preview names the bore program's own file 'jobs\\..\\a.tlv'");
}

// A backslash separates folders and a drive's colon ends the drive: neither
// is part of the file's own name, so a dot before them cuts nothing.
TEST(BoreProgramName, StartsTheFileNameAfterABackslashOrADrive) {
  EXPECT_EQ(boreProgramNameFor(".\\PART.ISO"), ".\\PART.tlv");
  EXPECT_EQ(boreProgramNameFor("C:\\JOBS.2000\\PART"), "C:\\JOBS.2000\\PART.tlv");
  EXPECT_EQ(boreProgramNameFor("a.b/c.d\\E.iso"), "a.b/c.d\\E.tlv");
  EXPECT_EQ(boreProgramNameFor("C:PART.iso"), "C:PART.tlv");
}

// Names that differ in a folder's separator or a letter's case reach one
// file on Windows, there yet or not.
TEST_F(BatchTest, RefusesARunThatReachesOneFileUnderTwoNames) {
  fs::create_directory(work() / "jobs");
  for (const char* name : {"x.iso", "jobs/A.iso", "jobs/A.nc", "jobs/b.iso", "jobs/B.nc"})
    writeFile(work() / name, workedExample);
  writeFile(path("x.tlv"), "G00 X1\r\n");
  std::string backslashed = path("jobs/A.nc");
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  expectRefusals({
      {"a backslash", {path("jobs/A.iso"), backslashed},
       "the bore programs of '" + path("jobs/A.iso") + "' and '" + backslashed +
           "' would both be written to '" + path("jobs/A.tlv") + "'"},
      {"a capital letter", {path("x.iso"), path("X.TLV")},
       "the bore program of '" + path("x.iso") + "' would be written to '" + path("x.tlv") +
           "', over the source '" + path("X.TLV") + "'"},
      {"a capital letter, no file there yet", {path("jobs/b.iso"), path("jobs/B.nc")},
       "the bore programs of '" + path("jobs/b.iso") + "' and '" + path("jobs/B.nc") +
           "' would both be written to '" + path("jobs/b.tlv") + "'"},
  });
}

// A target name of up to 255 characters is taken, though the temporary
// name made from it would be too long.
TEST_F(BatchTest, WritesATargetWithTheLongestNameAFileMayHave) {
  writeFile(path("PART.iso"), workedExample);
  for (const std::size_t length : {247, 248, 255}) {
    const std::string target = std::string(length - 4, 't') + ".tlv";
    writeFile(path(target), "old bore program\r\n");
    const Outcome result = run({"-qs2", "-o", path(target), path("PART.iso")});
    EXPECT_EQ(result.exitCode, 0) << length;
    EXPECT_EQ(result.err, "") << length;
    EXPECT_EQ(readFile(path(target)), workedExampleBore) << length;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", target})) << length;
    fs::remove(path(target));
  }
}

// Started without standard handles, as a scheduled task may start it, the
// program converts all the same, its summary line going nowhere.
TEST_F(ProgramTest, WithoutStandardHandlesItConvertsAllTheSame) {
  writeFile(path("PART.iso"), workedExample);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and every one of them none
  std::wstring commandLine = L"\"" + program().wstring() + L"\" -s2 PART.iso";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(program().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, work().c_str(), &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
}

}  // namespace
}  // namespace iso2tlv
