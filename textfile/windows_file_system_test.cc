/*
 * Checks how Windows error codes, drives, devices, locked files and UTF-8 names come out as the
 * converter's own codes and names. Tests of refused names pass a lambda to raisedCode or
 * raisedReason and compare what its Failure carried. Those on FileSystemTest work in the fixture's
 * directory through its fileSystem and path(), while the two plain tests call pure lookups and
 * touch no file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/file_contents.h"
#include "testing/raised_code.h"
#include "textfile/failure.h"
#include "textfile/file_system_test_fixture.h"
#include "textfile/text_file.h"
#include "textfile/windows_errors.h"

namespace iso2tlv {
namespace {

TEST(WindowsErrorsTest, EachCodeHasTheConvertersCode) {
  const struct {
    std::uint32_t windows;
    std::int16_t converter;
  } cases[] = {
      {2, 53},  {15, 53}, {18, 53}, {3, 76},  {4, 67},  {5, 75},  {16, 75}, {8, 7},
      {17, 74}, {19, 70}, {20, 57}, {21, 71}, {22, 51}, {23, 72}, {24, 51}, {25, 72},
      {26, 72}, {27, 72}, {28, 27}, {29, 72}, {30, 72}, {31, 57}, {39, 61}, {112, 61},
      {32, 51}, {33, 51}, {6, 51},  {87, 51}, {14, 51},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the message tells which
  // row failed.
  for (const auto& c : cases)
    EXPECT_EQ(errorForWindowsCode(c.windows), c.converter) << "Windows error " << c.windows;
}

// The reason batch mode names for a refused name.
const char* raisedReason(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    // The pointer is read after the Failure is gone, so the text it points to must outlive the
    // exception.
    return failure.reason;
  }
  return nullptr;
}

// A drive letter no drive has here.
std::string missingDrive() {
  const DWORD drives = GetLogicalDrives();
  // Bit 0 of the mask stands for A, so Q is tested at bit 16 and Z at bit 25.
  for (char letter = 'Q'; letter <= 'Z'; ++letter)
    if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
  return {};
}

TEST_F(FileSystemTest, AMissingDriveIsAMissingFile) {
  const std::string drive = missingDrive();
  if (drive.empty()) GTEST_SKIP() << "every drive letter from Q is taken";
  TextFileTable files;
  EXPECT_EQ(raisedCode([&] { files.openFile("I", 1, drive + "\\PART.ISO"); }),
            error::fileNotFound);
  // Without the backslash the name is relative to the drive's current directory, a form that must
  // fail the same way.
  EXPECT_EQ(raisedCode([&] { files.openFile("I", 1, drive + "PART.ISO"); }), error::fileNotFound);
  EXPECT_EQ(raisedCode([&] { files.openFile("O", 2, drive + "\\PART.TLV"); }),
            error::fileNotFound);
}

TEST_F(FileSystemTest, ADeviceIsNoFileToRead) {
  TextFileTable files;
  EXPECT_EQ(raisedCode([&] { files.openFile("I", 1, "NUL"); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { fileSystem.createBeside("NUL"); }), error::badFileMode);
}

// Written to, a device would take the bore program away.
TEST_F(FileSystemTest, OnlyARegularFileIsWritten) {
  std::filesystem::create_directory(path("DIR"));
  EXPECT_EQ(raisedCode([&] { fileSystem.createForWriting(path("DIR")); }), error::isDirectory);
  EXPECT_EQ(raisedCode([&] { fileSystem.createForWriting("NUL"); }), error::badFileMode);
}

TEST_F(FileSystemTest, AFileAnotherProgramHoldsIsNamedInWords) {
  writeFile(path("PART.iso"), "G00 X1\r\n");
  // Share mode 0 refuses other opens until the handle is closed, so it stays open across both
  // attempts below.
  const HANDLE held = CreateFileW((dir_ / "PART.iso").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  TextFileTable files;
  EXPECT_EQ(raisedCode([&] { files.openFile("I", 1, path("PART.iso")); }),
            error::platformFailure);
  const char* reason = raisedReason([&] { files.openFile("I", 1, path("PART.iso")); });
  // A null here means nothing was raised; strstr must not be given it.
  ASSERT_NE(reason, nullptr);
  EXPECT_NE(std::strstr(reason, "sharing violation"), nullptr) << reason;
  CloseHandle(held);
}

TEST_F(FileSystemTest, NamesAreUtf8AndSplitAtEitherSlash) {
  const std::string name = path("\xd0\x94\xd0\x95\xd0\xa2\xd0\x90\xd0\x9b\xd0\xac.iso");  // ДЕТАЛЬ
  writeFile(std::filesystem::u8path(name), "G00 X1\r\n");
  TextFileTable files;
  files.openFile("I", 1, name);
  EXPECT_EQ(files.readLine(1), "G00 X1");
  files.closeAllFiles();

  std::string backslashed = name;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_TRUE(fileSystem.sameFile(name, backslashed));
  TemporaryFile beside = fileSystem.createBeside(backslashed);
  EXPECT_EQ(std::filesystem::u8path(beside.name()).parent_path(), dir_);
  // The result is the index after the last separator of either kind: the backslash at 3 gives 4,
  // and in a drive-relative name the colon at 1 gives 2.
  EXPECT_EQ(fileNameStart("dir\\PART.iso"), 4u);
  EXPECT_EQ(fileNameStart("a/b\\c"), 4u);
  EXPECT_EQ(fileNameStart("C:PART.iso"), 2u);
}

TEST(ComparedName, IgnoresCaseAsTheFileSystemDoes) {
  EXPECT_EQ(comparedName("part.Tlv"), comparedName("PART.TLV"));
  EXPECT_EQ(comparedName("\xD0\xB4\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBB\xD1\x8C.tlv"),  // деталь
            comparedName("\xD0\x94\xD0\x95\xD0\xA2\xD0\x90\xD0\x9B\xD0\xAC.TLV"));  // ДЕТАЛЬ
  EXPECT_NE(comparedName("part1.tlv"), comparedName("part2.tlv"));
  // The byte FF never occurs in UTF-8, so this name is expected back unchanged, without case
  // folding.
  EXPECT_EQ(comparedName("\xFF.tlv"), "\xFF.tlv");
}

TEST_F(FileSystemTest, BytesAreWrittenAsTheyAre) {
  // Text mode would turn the lone LF into CR LF, so these bytes survive only a binary write.
  const std::string bytes = "A\nB\r\nC\r\x1a";
  {
    // The inner scope destroys the table before the file is read back.
    TextFileTable files;
    files.openFile("O", 2, path("b.tlv"));
    files.writeLine(2, bytes);
  }
  EXPECT_EQ(readFile(path("b.tlv")), bytes + "\r\n");
}

}  // namespace
}  // namespace iso2tlv
