/*
 * Exercises a file system on files in the directory dir_ and checks what is left there with the
 * standard library. Temporary files are followed through both of their ends, put in place or
 * removed. The other tests look at the error codes raised for unusable targets, at the status of a
 * growing file and at names that share one file.
 */
#include "textfile/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/file_contents.h"
#include "testing/raised_code.h"
#include "textfile/failure.h"
#include "textfile/file_system_test_fixture.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

TEST_F(FileSystemTest, ATemporaryFileReplacesItsTarget) {
  writeFile(path("PART.tlv"), "old");
  {
    // The inner block ends the owner before the checks, so they also see what its destructor did.
    TemporaryFile file = fileSystem.createBeside(path("PART.tlv"));
    EXPECT_EQ(fs::path(file.name()).parent_path(), dir_);
    EXPECT_TRUE(fs::path(file.name()).filename().string().starts_with(".PART.tlv."));
    EXPECT_EQ(file.file().writeAll("new\r\n"), 0);
    file.file().sync();
    file.replace(path("PART.tlv"));
  }
  EXPECT_EQ(readFile(path("PART.tlv")), "new\r\n");
  // One entry means that the temporary name is gone and the target was not removed along with it.
  EXPECT_EQ(entries(), 1);
}

TEST_F(FileSystemTest, ATemporaryFileNotPutInPlaceIsRemoved) {
  {
    TemporaryFile beside = fileSystem.createBeside(path("NEW.tlv"));
    EXPECT_EQ(beside.file().writeAll("unfinished"), 0);
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(FileSystemTest, ADirectoryIsNotReplaced) {
  fs::create_directory(path("DIR"));
  EXPECT_EQ(raisedCode([&] { fileSystem.createBeside(path("DIR")); }), error::badFileMode);
  // The refusal leaves no temporary file behind, only the directory itself.
  EXPECT_EQ(entries(), 1);
}

// What batch mode compares to find a source written to while it converts.
TEST_F(FileSystemTest, TheStatusShowsAFileWrittenTo) {
  writeFile(path("PART.iso"), "G00 X1\r\n");
  OpenFile file = fileSystem.openForReading(path("PART.iso"));
  const FileStatus before = fileSystem.status(file.handle());
  EXPECT_EQ(before.size, 8u);
  EXPECT_EQ(fileSystem.status(file.handle()), before);
  std::ofstream(path("PART.iso"), std::ios::binary | std::ios::app) << "X2\r\n";
  // 8 bytes and the 4 appended. Only the size is compared, as both writes may fall within one step
  // of the file system's clock.
  EXPECT_EQ(fileSystem.status(file.handle()).size, 12u);
}

TEST_F(FileSystemTest, AMissingDirectoryOnTheWayIsPathNotFound) {
  EXPECT_EQ(raisedCode([&] { fileSystem.createBeside(path("NODIR/PART.tlv")); }),
            error::pathNotFound);
  // Here the temporary file can be made, so the code comes from replace itself.
  TemporaryFile file = fileSystem.createBeside(path("PART.tlv"));
  EXPECT_EQ(raisedCode([&] { file.replace(path("NODIR/PART.tlv")); }), error::pathNotFound);
}

TEST_F(FileSystemTest, TellsWhetherTwoNamesReachOneFile) {
  writeFile(path("PART.iso"), "G00 X1\r\n");
  writeFile(path("OTHER.iso"), "G00 X1\r\n");
  fs::create_hard_link(path("PART.iso"), path("HARD"));
  EXPECT_TRUE(fileSystem.sameFile(path("PART.iso"), path("HARD")));
  EXPECT_TRUE(fileSystem.sameFile(dir_.string(), path(".")));
  // Equal contents do not count, only the identity does.
  EXPECT_FALSE(fileSystem.sameFile(path("PART.iso"), path("OTHER.iso")));
  // Even a name compared with itself gives false when it reaches nothing, because the first
  // identity is already empty.
  EXPECT_FALSE(fileSystem.sameFile(path("MISSING"), path("MISSING")));
}

}  // namespace
}  // namespace iso2tlv
