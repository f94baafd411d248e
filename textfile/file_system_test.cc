#include "textfile/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/file_contents.h"
#include "testing/raised_code.h"
#include "testing/temporary_directory.h"
#include "textfile/failure.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public testing::Test {
 protected:
  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  FileSystem& fileSystem = platformFileSystem();
  TemporaryDirectory temporary_;
  const fs::path dir_ = temporary_.path();
};

TEST_F(FileSystemTest, ATemporaryFileReplacesItsTargetKeepingItsPermissions) {
  writeFile(path("PART.tlv"), "old");
  fs::permissions(path("PART.tlv"), fs::perms(0640));
  {
    TemporaryFile file = fileSystem.createBeside(path("PART.tlv"));
    EXPECT_EQ(fs::path(file.name()).parent_path(), dir_);
    EXPECT_TRUE(fs::path(file.name()).filename().string().starts_with(".PART.tlv."));
    EXPECT_EQ(file.file().writeAll("new"), 0);
    file.file().sync();
    file.replace(path("PART.tlv"));
  }
  EXPECT_EQ(readFile(path("PART.tlv")), "new");
  EXPECT_EQ(fs::status(path("PART.tlv")).permissions(), fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileSystemTest, ATemporaryFileNotPutInPlaceIsRemoved) {
  {
    TemporaryFile beside = fileSystem.createBeside(path("NEW.tlv"));
    EXPECT_EQ(beside.file().writeAll("unfinished"), 0);
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(FileSystemTest, OnlyARegularFileIsReplaced) {
  fs::create_directory(path("DIR"));
  ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0600), 0);
  writeFile(path("PART.tlv"), "old");
  fs::create_symlink("PART.tlv", path("LINK"));
  for (const char* target : {"DIR", "FIFO", "LINK"})
    EXPECT_EQ(raisedCode([&] { fileSystem.createBeside(path(target)); }), error::badFileMode)
        << target;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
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

TEST_F(FileSystemTest, AMissingDirectoryOnTheWayIsPathNotFound) {
  EXPECT_EQ(raisedCode([&] { fileSystem.createBeside(path("NODIR/PART.tlv")); }),
            error::pathNotFound);
  TemporaryFile file = fileSystem.createBeside(path("PART.tlv"));
  EXPECT_EQ(raisedCode([&] { file.replace(path("NODIR/PART.tlv")); }), error::pathNotFound);
}

TEST_F(FileSystemTest, TellsWhetherTwoNamesReachOneFile) {
  writeFile(path("PART.iso"), "G00 X1\r\n");
  writeFile(path("OTHER.iso"), "G00 X1\r\n");
  fs::create_hard_link(path("PART.iso"), path("HARD"));
  fs::create_symlink("PART.iso", path("SOFT"));
  EXPECT_TRUE(fileSystem.sameFile(path("PART.iso"), path("HARD")));
  EXPECT_TRUE(fileSystem.sameFile(path("SOFT"), path("PART.iso")));
  EXPECT_TRUE(fileSystem.sameFile(dir_.string(), path(".")));
  EXPECT_FALSE(fileSystem.sameFile(path("PART.iso"), path("OTHER.iso")));
  EXPECT_FALSE(fileSystem.sameFile(path("MISSING"), path("MISSING")));
}

}  // namespace
}  // namespace iso2tlv
