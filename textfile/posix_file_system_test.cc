#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "testing/file_contents.h"
#include "testing/raised_code.h"
#include "textfile/failure.h"
#include "textfile/file_system_test_fixture.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

TEST_F(FileSystemTest, AReplacedFileKeepsItsPermissions) {
  writeFile(path("PART.tlv"), "old");
  fs::permissions(path("PART.tlv"), fs::perms(0640));
  {
    TemporaryFile file = fileSystem.createBeside(path("PART.tlv"));
    file.replace(path("PART.tlv"));
  }
  EXPECT_EQ(fs::status(path("PART.tlv")).permissions(), fs::perms(0640));
}

// A group other than the creator's own that it may give a file: any for
// root, else one it is a member of; none when it has no other.
std::optional<gid_t> anotherGroup() {
  if (geteuid() == 0) return getegid() == 65534 ? 0 : 65534;
  gid_t groups[256];
  const int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] != getegid()) return groups[i];
  return std::nullopt;
}

// The group its bits are for: a workshop's shared directory keeps giving
// that group the access it had.
TEST_F(FileSystemTest, AReplacedFileKeepsItsGroup) {
  writeFile(path("PART.tlv"), "old");
  const std::optional<gid_t> other = anotherGroup();
  if (!other || ::chown(path("PART.tlv").c_str(), static_cast<uid_t>(-1), *other) != 0)
    GTEST_SKIP() << "no group but the creator's own can be given here";
  fs::permissions(path("PART.tlv"), fs::perms(0664));
  {
    TemporaryFile file = fileSystem.createBeside(path("PART.tlv"));
    file.replace(path("PART.tlv"));
  }
  struct stat status {};
  ASSERT_EQ(::stat(path("PART.tlv").c_str(), &status), 0);
  EXPECT_EQ(status.st_gid, *other);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
}

TEST_F(FileSystemTest, AFifoOrASymbolicLinkIsNotReplaced) {
  ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0600), 0);
  writeFile(path("PART.tlv"), "old");
  fs::create_symlink("PART.tlv", path("LINK"));
  for (const char* target : {"FIFO", "LINK"})
    EXPECT_EQ(raisedCode([&] { fileSystem.createBeside(path(target)); }), error::badFileMode)
        << target;
  EXPECT_EQ(entries(), 3);
}

// Written to, a FIFO or a device would take the bore program away, or wait
// for a reader.
TEST_F(FileSystemTest, OnlyARegularFileIsWritten) {
  fs::create_directory(path("DIR"));
  ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0600), 0);
  const int reader = open(path("FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs::create_symlink("/dev/null", path("NULL"));
  const struct {
    const char* name;
    std::int16_t code;
  } cases[] = {{"DIR", error::isDirectory}, {"FIFO", error::badFileMode}, {"NULL", error::badFileMode}};
  for (const auto& c : cases)
    EXPECT_EQ(raisedCode([&] { fileSystem.createForWriting(path(c.name)); }), c.code) << c.name;
  close(reader);

  writeFile(path("PART.tlv"), "old bore program");
  OpenFile file = fileSystem.createForWriting(path("PART.tlv"));
  EXPECT_EQ(file.writeAll("new"), 0);
  file.close();
  EXPECT_EQ(readFile(path("PART.tlv")), "new");
}

// The data syncs a started write-back makes on a thread of their own
// neither lose a byte nor hold up the file's sync or close for ever,
// whichever comes first.
TEST_F(FileSystemTest, AStartedWriteBackLosesNothingAndHoldsNothingUp) {
  const std::string block(1 << 20, 'x');
  for (const bool synced : {true, false}) {
    const std::string name = path(synced ? "SYNCED.tlv" : "CLOSED.tlv");
    {
      OpenFile file = fileSystem.createForWriting(name);
      for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(file.writeAll(block), 0);
        file.startWriteBack();
        file.startWriteBack();
      }
      if (synced) file.sync();
      ASSERT_EQ(file.writeAll("end"), 0);
      if (synced) file.sync();
    }
    EXPECT_EQ(readFile(name), block + block + block + "end") << name;
  }
}

// A data sync on the way that fails leaves the sync at the end to fail
// too, and hangs nothing.
TEST_F(FileSystemTest, AFailedDataSyncOnTheWayStillFailsTheSync) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  OpenFile pipeEnd(fileSystem, {ends[1]});
  pipeEnd.startWriteBack();  // a pipe takes no data sync
  EXPECT_EQ(raisedCode([&] { pipeEnd.sync(); }), error::platformFailure);
  close(ends[0]);
}

TEST_F(FileSystemTest, ASymbolicLinkReachesItsFile) {
  writeFile(path("PART.iso"), "G00 X1\r\n");
  fs::create_symlink("PART.iso", path("SOFT"));
  EXPECT_TRUE(fileSystem.sameFile(path("SOFT"), path("PART.iso")));
}

}  // namespace
}  // namespace iso2tlv
