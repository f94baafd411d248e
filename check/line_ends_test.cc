#include "check/line_ends.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "testing/file_contents.h"
#include "testing/temporary_directory.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

// The scan's line numbers are only worth anything when they are the
// reader's: over sources of every kind of line end, long lines and Ctrl-Z
// bytes, in pieces of any size, it counts the lines the reader returns.
TEST(LineEndScanTest, CountsTheLinesTheReaderReturns) {
  const TemporaryDirectory temporary;
  const std::filesystem::path path = temporary.path() / "PART.iso";
  std::mt19937 random(18);
  // Mostly text, so that lines grow past 255 bytes, with line ends of every
  // kind between.
  const std::string bytes = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n\r\n\n\n\x1a";
  std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
  for (int round = 0; round < 1500; ++round) {
    std::string source;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 1200)(random);
    const bool withCtrlZ = round % 4 == 0;
    const int runLength = round % 3 == 0 ? 120 : 1;  // long runs of one byte too
    while (source.size() < length) {
      char byte = bytes[pick(random)];
      if (byte == '\x1a' && !withCtrlZ) byte = 'A';
      source.append(static_cast<std::size_t>(byte == 'A' ? runLength : 1), byte);
    }
    writeFile(path, source);
    TextFileTable files;
    const std::int64_t readerLines = countLines(files, path.string());

    Findings findings;
    LineEndScan scan(findings);
    std::size_t at = 0;
    while (at < source.size()) {
      const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 300)(random);
      scan.take(std::string_view(source).substr(at, piece));
      at += piece;
    }
    scan.finish();
    ASSERT_EQ(scan.lines(), readerLines) << "round " << round;
  }
}

std::vector<std::string> scanned(std::string_view source, std::size_t pieceSize) {
  Findings findings;
  LineEndScan scan(findings);
  for (std::size_t at = 0; at < source.size(); at += pieceSize)
    scan.take(source.substr(at, pieceSize));
  scan.finish();
  std::vector<std::string> lines;
  for (const Finding& finding : findings.inOrder()) lines.push_back(diagnosticLine("", finding));
  lines.push_back(std::to_string(scan.lines()));
  return lines;
}

// Most lines of a file with CR are taken many at a time; what comes of
// them is what comes of taking them byte by byte: CR LF lines of every
// length, among them now and then an odd line end, a long line or a
// Ctrl-Z, wherever they fall among the bytes taken at once.
TEST(LineEndScanTest, FindsTheSameInLinesTakenManyAtATime) {
  std::mt19937 random(7);
  const std::string odd[] = {"\n", "\r", "\n\r", "\r\n\n", "\x1a", std::string(300, 'A'), "\r\r"};
  for (int round = 0; round < 400; ++round) {
    std::string source;
    const int lines = std::uniform_int_distribution<int>(0, 300)(random);
    for (int line = 0; line < lines; ++line) {
      source.append(std::uniform_int_distribution<std::size_t>(0, 70)(random), 'A');
      if (std::uniform_int_distribution<int>(0, 60)(random) == 0)
        source += odd[std::uniform_int_distribution<std::size_t>(0, std::size(odd) - 1)(random)];
      else
        source += "\r\n";
    }
    const std::vector<std::string> byteByByte = scanned(source, 1);
    EXPECT_EQ(scanned(source, source.size() + 1), byteByByte) << "round " << round;
    EXPECT_EQ(scanned(source, 200), byteByByte) << "round " << round;
  }
}

}  // namespace
}  // namespace iso2tlv
