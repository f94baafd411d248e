#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/raised_code.h"
#include "testing/temporary_directory.h"
#include "textfile/failure.h"
#include "textfile/text_file.h"

namespace iso2tlv {

inline constexpr std::int16_t source = 1;
inline constexpr std::int16_t bore = 2;

using Lines = std::vector<std::string>;

struct ReadCase {
  std::string_view what;
  std::string bytes;
  Lines lines;
};

struct OpenErrorCase {
  std::string_view what;
  std::string_view mode;
  std::string name;
  std::int16_t error;
};

// Writes that meet a full disk after `room` bytes.
struct FullDiskCase {
  std::string_view what;
  std::size_t room;
  std::function<void(TextFileTable&)> write;
  std::string written;  // all the writes would hand over
};

// Each test gets a fresh directory of its own.
class TextFileTest : public testing::Test {
 protected:
  void TearDown() override { files.closeAllFiles(); }

  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  void writeFile(std::string_view name, std::string_view bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  std::string fileBytes(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Reads the whole file as the converter does, asking twice before each
  // line to show that asking takes nothing.
  std::vector<std::string> linesOf(std::string_view name) {
    files.openFile("I", source, path(name));
    std::vector<std::string> lines;
    while (!files.atEndOfFile(source)) {
      EXPECT_FALSE(files.atEndOfFile(source));
      lines.emplace_back(files.readLine(source));
    }
    EXPECT_TRUE(files.atEndOfFile(source));
    EXPECT_EQ(raisedCode([&] { files.readLine(source); }), error::readPastEnd);
    EXPECT_TRUE(files.atEndOfFile(source));
    files.closeAllFiles();
    // Read by its handle, as a pass does, it gives the same lines, each a
    // view with data (an empty line too), and at the end, however often
    // asked, a view without.
    files.openFile("I", source, path(name));
    TextFile& handle = files.inputFile(source);
    std::vector<std::string> byHandle;
    for (std::string_view line; (line = files.readLine(handle)).data() != nullptr;)
      byHandle.emplace_back(line);
    EXPECT_EQ(byHandle, lines) << name;
    EXPECT_EQ(files.readLine(handle).data(), nullptr);
    EXPECT_TRUE(files.atEndOfFile(source));
    files.closeAllFiles();
    // Counting them comes to the same, and to the end.
    files.openFile("I", source, path(name));
    EXPECT_EQ(files.countLines(source), static_cast<std::int64_t>(lines.size())) << name;
    EXPECT_TRUE(files.atEndOfFile(source));
    files.closeAllFiles();
    return lines;
  }

  void expectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
      writeFile("case.iso", c.bytes);
      EXPECT_EQ(linesOf("case.iso"), c.lines) << c.what;
    }
  }

  std::int16_t openError(std::string_view mode, std::string_view name) {
    return raisedCode([&] { files.openFile(mode, source, name); });
  }

  // Each refused open names its cause, leaves the number free and a.iso,
  // which holds the line "A", as it was.
  void expectRefused(const std::vector<OpenErrorCase>& cases);

  // The case's writes through fileSystem, run by whileFull with the disk
  // full after the case's room: the full disk is raised as `full`, the close
  // after it raises nothing, and the file holds what fitted.
  void expectDiskFull(FileSystem& fileSystem, const FullDiskCase& c,
                      const std::function<void(const std::function<void()>&)>& whileFull,
                      std::int16_t full, const std::string& what);

  TextFileTable files;
  TemporaryDirectory temporary_;
  const std::filesystem::path dir_ = temporary_.path();
};

inline std::vector<FullDiskCase> fullDiskCases() {
  const std::string text(99, 'x');
  const std::string half(outputBufferSize / 2 + 1, 'h');
  std::string lines;
  for (int line = 0; line < 1000; ++line) lines += text + "\r\n";
  return {
      {"lines beyond the buffer", 4096,
       [text](TextFileTable& table) {
         for (int line = 0; line < 1000; ++line) table.writeLine(bore, text);
         table.flushOutput();
       },
       lines},
      {"pieces longer than the buffer", 10,
       [half](TextFileTable& table) { table.writeBytes(bore, {half, half, "\r\n"}); },
       half + half + "\r\n"},
      // What flushOutput hands over is never lost silently.
      {"at flushOutput", 10,
       [](TextFileTable& table) {
         table.writeLine(bore, "0123456789ABCDEF");
         table.flushOutput();
       },
       "0123456789ABCDEF\r\n"},
  };
}

inline void TextFileTest::expectRefused(const std::vector<OpenErrorCase>& cases) {
  for (const OpenErrorCase& c : cases) {
    EXPECT_EQ(openError(c.mode, c.name), c.error) << c.what;
    files.openFile("I", source, path("a.iso"));
    EXPECT_EQ(files.readLine(source), "A") << c.what;
    files.closeAllFiles();
  }
  EXPECT_EQ(fileBytes("a.iso"), "A\r\n");
}

inline void TextFileTest::expectDiskFull(
    FileSystem& fileSystem, const FullDiskCase& c,
    const std::function<void(const std::function<void()>&)>& whileFull, std::int16_t full,
    const std::string& what) {
  TextFileTable table(fileSystem);
  table.openFile("O", bore, path("b.tlv"));
  std::int16_t raised = 0;
  std::int16_t raisedAtClose = 0;
  whileFull([&] {
    raised = raisedCode([&] { c.write(table); });
    raisedAtClose = raisedCode([&] { table.closeAllFiles(); });
  });
  EXPECT_EQ(raised, full) << what;
  EXPECT_EQ(raisedAtClose, 0) << what;
  EXPECT_EQ(fileBytes("b.tlv"), c.written.substr(0, c.room)) << what;
}

}  // namespace iso2tlv
