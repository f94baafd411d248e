#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "testing/file_size_limit.h"
#include "textfile/text_file_test_fixture.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

// What only a POSIX file system shows: devices and FIFOs by name, its limit
// on a name's length, permission bits, case in names, descriptor limits.
TEST_F(TextFileTest, ARefusedOpenOfAPosixNameNamesItsCause) {
  writeFile("a.iso", "A\r\n");
  const std::string longName(255, 'p');
  writeFile(longName, "G01 Z5\r\n");
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  const std::vector<OpenErrorCase> cases = {
      // A device or a pipe may never end or wait for a key: only files are read.
      {"/dev/zero as input", "I", "/dev/zero", error::badFileMode},
      {"/dev/null as input", "I", "/dev/null", error::badFileMode},
      {"FIFO as input", "I", path("pipe"), error::badFileMode},
      // Cut to 255 bytes, the output name of a source with a 255-byte name
      // would name the source itself and empty it.
      {"name too long", "O", path(longName) + ".tlv", error::badFileName},
  };
  expectRefused(cases);
  EXPECT_EQ(fileBytes(longName), "G01 Z5\r\n");
}

TEST_F(TextFileTest, PermissionDeniedIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read and write anything";
  writeFile("locked.iso", "A\r\n");
  chmod(path("locked.iso").c_str(), 0);
  EXPECT_EQ(openError("I", path("locked.iso")), error::accessDenied);
  EXPECT_EQ(openError("O", path("locked.iso")), error::accessDenied);
  fs::create_directory(path("readonly"));
  chmod(path("readonly").c_str(), 0555);
  EXPECT_EQ(openError("O", path("readonly/a.tlv")), error::accessDenied);
  chmod(path("readonly").c_str(), 0755);
}

// Runs the test from inside its directory, so names reach the file system
// exactly as typed.
class InDirectoryTest : public TextFileTest {
 protected:
  void SetUp() override {
    TextFileTest::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(cwd_), 0);
    TextFileTest::TearDown();
  }
  char cwd_[PATH_MAX] = {};
};

TEST_F(InDirectoryTest, NamesAreUsedAsTyped) {
  writeFile("Prog.iso", "A\r\n");
  EXPECT_EQ(openError("I", "PROG.ISO"), error::fileNotFound);
  files.openFile("I", source, "Prog.iso");
  files.openFile("O", bore, "prog.tlv");
  files.closeAllFiles();
  EXPECT_TRUE(fs::exists(path("prog.tlv")));
  EXPECT_FALSE(fs::exists(path("PROG.TLV")));
}

TEST_F(InDirectoryTest, DeviceNamesAreOrdinaryNames) {
  EXPECT_EQ(openError("I", "KYBD:"), error::fileNotFound);
  files.openFile("O", bore, "LPT1:");
  files.writeLine(bore, "PRINTED");
  files.closeAllFiles();
  EXPECT_EQ(fileBytes("LPT1:"), "PRINTED\r\n");
}

TEST_F(TextFileTest, TooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime opens files of its own while a failure is thrown;
  // with no descriptor left it reports a false error.
  GTEST_SKIP() << "needs descriptors the sanitizer runtime would lack";
#endif
  writeFile("a.iso", "A\r\n");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor number as the limit leaves none to open.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::int16_t input = openError("I", path("a.iso"));
  const std::int16_t output = openError("O", path("b.tlv"));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(input, error::tooManyFiles);
  EXPECT_EQ(output, error::tooManyFiles);
}

TEST_F(TextFileTest, OutputIsCreatedReadableAndWritableByAll) {
  const mode_t mask = umask(022);
  files.openFile("O", bore, path("b.tlv"));
  umask(mask);
  struct stat status {};
  ASSERT_EQ(stat(path("b.tlv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(TextFileTest, FilesAreNotPassedToChildPrograms) {
  writeFile("a.iso", "A\r\n");
  files.openFile("I", source, path("a.iso"));
  files.openFile("O", bore, path("b.tlv"));
  int checked = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    const fs::path target = fs::read_symlink(entry.path(), ignored);
    if (target.parent_path() != dir_) continue;
    const int descriptor = std::stoi(entry.path().filename().string());
    EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC) << target;
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

// At a file size limit the full disk is a file too large.
TEST_F(TextFileTest, FullDiskAtTheFileSizeLimitRaisesFileTooLarge) {
  for (const FullDiskCase& c : fullDiskCases())
    expectDiskFull(platformFileSystem(), c,
                   [&](const std::function<void()>& write) {
                     FileSizeLimit disk(c.room);
                     write();
                   },
                   error::fileTooLarge, std::string(c.what));
}

}  // namespace
}  // namespace iso2tlv
