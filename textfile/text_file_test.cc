#include "textfile/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/failing_allocations.h"
#include "testing/faulty_file_system.h"
#include "testing/raised_code.h"
#include "textfile/stop_signal.h"
#include "textfile/text_file_test_fixture.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST_F(TextFileTest, ReadsLinesByteForByte) {
  const std::string x254(254, 'x');
  const std::string block128 = std::string(62, 'a') + "\r\n" + std::string(62, 'b') + "\r\n";
  const std::vector<ReadCase> cases = {
      {"empty file", "", {}},
      {"Ctrl-Z first", "\x1a" "A\r\n", {}},
      {"CR LF lines", "ABC\r\nDEF\r\n", {"ABC", "DEF"}},
      {"LF bytes after CR vanish", "A\r\n\n\nB\r\n", {"A", "B"}},
      {"CR CR", "A\r\rB\r\n", {"A", "", "B"}},
      {"lone CR", "\r", {""}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"LF inside a CR file is data", "A\nB\r\n", {"A\nB"}},
      {"LF CR is data", "A\n\rB\r\n", {"A\n\rB"}},
      {"LF before the line end", "A\n\r\rB\r\n", {"A\n\r", "B"}},
      {"LF first, CR after it is data", "\n\rA\r\n", {"\n\rA"}},
      {"last line without CR", "A\r\nBC", {"A", "BC"}},
      {"Ctrl-Z inside a line", "AB\x1a" "CD\r\nEF\r\n", {"AB"}},
      {"Ctrl-Z after the last line end", "A\r\n\x1a", {"A"}},
      {"Ctrl-Z between CR and LF", "A\r\x1a\n\r\n", {"A"}},
      {"bytes of code page 866 pass through", "\x8f\xe0\xae\xa3\0\xff\r\n"s, {"\x8f\xe0\xae\xa3\0\xff"s}},
      {"a line of 254 bytes", x254 + "\r\nA", {x254, "A"}},
      {"128 bytes exactly", block128, {std::string(62, 'a'), std::string(62, 'b')}},
      {"256 bytes exactly", block128 + block128,
       {std::string(62, 'a'), std::string(62, 'b'), std::string(62, 'a'), std::string(62, 'b')}},
      // No CR in the readable data: each LF ends a line.
      {"LF lines", "A\n\nB", {"A", "", "B"}},
      {"LF lines ending in LF", "A\nB\n", {"A", "B"}},
      {"LF lines, CR behind Ctrl-Z", "A\nB\n\x1a\rC\r\n", {"A", "B"}},
      {"one LF", "\n", {""}},
      {"no line end at all", "ABC", {"ABC"}},
  };
  expectReads(cases);
}

TEST_F(TextFileTest, SplitsLongLinesWithoutLosingAByte) {
  const std::string x255(255, 'x');
  const std::string x254(254, 'x');
  const std::vector<ReadCase> cases = {
      {"255 bytes then CR LF", x255 + "\r\nB\r\n", {x255, "B"}},
      {"255 bytes then CR and LF bytes", x255 + "\r\n\n\nB\r\n", {x255, "B"}},
      {"256 bytes", x255 + "y\r\nB\r\n", {x255, "y", "B"}},
      {"300 bytes", x255 + std::string(45, 'y') + "\r\n", {x255, std::string(45, 'y')}},
      {"510 bytes", x255 + x255 + "\r\n", {x255, x255}},
      {"255 bytes at the end", "\r\n" + x255, {"", x255}},
      {"255 bytes then Ctrl-Z", x255 + "\x1a\r\n", {x255}},
      // The CR after a collected LF is data; it cannot join the full line,
      // so it starts the next one, where it ends an empty line.
      {"255th byte LF, then CR", x254 + "\n\rB\r\n", {x254 + "\n", "", "B"}},
      {"255 bytes in LF lines", x255 + "\nB", {x255, "B"}},
      {"256 bytes in LF lines", x255 + "y\nB", {x255, "y", "B"}},
      {"255 bytes then LF LF", x255 + "\n\nB", {x255, "", "B"}},
  };
  expectReads(cases);
}

// Lines of distinct content whose bytes, each with its line end, add up to
// exactly size (at least 100).
Lines linesFilling(std::size_t size, std::string_view lineEnd) {
  Lines lines;
  const auto add = [&](std::size_t bytes) {
    std::string line = std::to_string(lines.size());
    line.resize(bytes - lineEnd.size(), static_cast<char>('a' + lines.size() % 26));
    lines.push_back(line);
  };
  std::size_t left = size;
  for (; left >= 200; left -= 100) add(100);
  add(left / 2);
  add(left - left / 2);
  return lines;
}

std::string joined(const Lines& lines, std::string_view lineEnd) {
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).append(lineEnd);
  return bytes;
}

Lines operator+(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A line's end is looked for 32 bytes at a time from its start, in no more
// than 256 bytes: line ends on either side of those edges, after CR and
// LF, and CR bytes an LF makes data, are all read by the same rules.
TEST_F(TextFileTest, FindsTheLineEndOnEitherSideOfThePiecesItLooksAt) {
  for (const std::size_t length : {0, 1, 31, 32, 33, 64, 224, 252, 253, 254, 255, 256, 257, 288}) {
    SCOPED_TRACE(length);
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
    Lines pieces;  // the line cut every 255 bytes
    for (std::size_t at = 0; at == 0 || at < length; at += maxLineLength)
      pieces.push_back(line.substr(at, maxLineLength));
    std::vector<ReadCase> cases = {
        {"CR LF", "A\r\n" + line + "\r\nB\r\n", Lines{"A"} + pieces + Lines{"B"}},
        {"CR", "A\r" + line + "\rB", Lines{"A"} + pieces + Lines{"B"}},
        {"LF", "A\n" + line + "\nB\n", Lines{"A"} + pieces + Lines{"B"}},
    };
    if (length <= 252)
      cases.push_back({"LF before the CR", line + "\n\rC\r\nD", {line + "\n\rC", "D"}});
    expectReads(cases);
  }
}

// Line ends, Ctrl-Z bytes and file ends on both sides of a block boundary.
TEST_F(TextFileTest, ReadsAcrossBlockBoundaries) {
  constexpr std::size_t block = inputBlockSize;
  const Lines crBlock = linesFilling(block, "\r\n");
  const Lines crBlockAndOne = linesFilling(block + 1, "\r\n");
  const Lines lfBlock = linesFilling(block, "\n");
  const Lines shortOfBlock = linesFilling(block - 10, "\r\n");
  const Lines lfShortOfBlock = linesFilling(block - 10, "\n");
  const Lines twoShort = linesFilling(block - 2, "\r\n");
  const std::vector<ReadCase> cases = {
      {"CR file of one block", joined(crBlock, "\r\n"), crBlock},
      {"CR file of two blocks", joined(crBlock, "\r\n") + joined(crBlock, "\r\n"), crBlock + crBlock},
      {"CR last in the block, LF first in the next",
       joined(crBlockAndOne, "\r\n") + "NEXT\r\n", crBlockAndOne + Lines{"NEXT"}},
      {"CR last in the block, then LF bytes and Ctrl-Z",
       joined(linesFilling(block, "\r"), "\r") + "\n\n\x1a" "junk\r\n", linesFilling(block, "\r")},
      {"Ctrl-Z last in the block",
       joined(linesFilling(block - 1, "\r\n"), "\r\n") + "\x1a" "more\r\n", linesFilling(block - 1, "\r\n")},
      {"CR LF last in the block, more LF first in the next",
       joined(crBlock, "\r\n") + "\n\nNEXT\r\n", crBlock + Lines{"NEXT"}},
      {"Ctrl-Z first in the next block", joined(crBlock, "\r\n") + "\x1a" "more\r\n", crBlock},
      {"a line across the boundary", joined(shortOfBlock, "\r\n") + std::string(20, 'z') + "\r\nEND",
       shortOfBlock + Lines{std::string(20, 'z'), "END"}},
      {"LF last in the block, CR first in the next is data",
       joined(twoShort, "\r\n") + "A\n\rB\r\n", twoShort + Lines{"A\n\rB"}},
      {"LF file of one block", joined(lfBlock, "\n"), lfBlock},
      {"LF last in the block, Ctrl-Z first in the next", joined(lfBlock, "\n") + "\x1a\r\n", lfBlock},
      {"LF last in the block, one byte more", joined(lfBlock, "\n") + "X", lfBlock + Lines{"X"}},
      {"LF line across the boundary", joined(lfShortOfBlock, "\n") + std::string(20, 'z') + "\nEND",
       lfShortOfBlock + Lines{std::string(20, 'z'), "END"}},
      // The reader may look past the bytes read, where those of the block
      // before still lie: none of its line ends counts.
      {"a short last block, no CR in it", joined(crBlock, "\r\n") + "XYZ", crBlock + Lines{"XYZ"}},
      {"a short last block cut by Ctrl-Z", joined(crBlock, "\r\n") + "XYZ\x1a\r\n",
       crBlock + Lines{"XYZ"}},
  };
  expectReads(cases);
}

// Counting finds as many lines as reading them, for files of many blocks
// of short lines (which it counts by their CR bytes) mixed with what only
// the reader can judge: an LF before a CR, lines of 255 bytes and more,
// LF bytes on a block's edge, a Ctrl-Z byte.
TEST_F(TextFileTest, CountsAsManyLinesAsItReads) {
  std::mt19937 random(7);
  const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const std::size_t size = (1 + pick(3)) * inputBlockSize + pick(1000);
    const int oddOneIn = 1 + pick(3000);  // how rarely a line is out of the ordinary
    while (bytes.size() < size) {
      bytes += std::string(pick(30), 'x');
      if (pick(oddOneIn) == 0) {
        switch (pick(5)) {
          case 0: bytes += "\n\r"; break;
          case 1: bytes += std::string(250 + pick(10), 'y') + "\r"; break;
          case 2: bytes += std::string(pick(600), '\n'); break;
          case 3: bytes += "\r\r\n\n\r"; break;
          case 4: if (pick(4) == 0) bytes += '\x1a'; break;
        }
      }
      bytes += pick(4) == 0 ? "\r" : "\r\n";
    }
    if (round % 10 == 9) bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    writeFile("count.iso", bytes);
    static_cast<void>(linesOf("count.iso"));  // which compares the count
  }
  // An LF before a CR at every place among the last lines of a block.
  for (std::size_t shift = 0; shift < 2 * 128; ++shift) {
    std::string bytes = joined(linesFilling(inputBlockSize - 6 - shift, "\r\n"), "\r\n");
    bytes += "A\n\rB\r\n";
    while (bytes.size() < inputBlockSize + 300) bytes += "C\r\n";
    writeFile("count.iso", bytes);
    static_cast<void>(linesOf("count.iso"));
  }
  // Where an LF stands before a CR, each in front of lines counted a block
  // at a time: behind a CR it vanishes and the CR ends an empty line; as
  // the first byte of the file, or of a line behind a full one, it is data
  // and the CR with it.
  const std::string filler = joined(linesFilling(inputBlockSize, "\r\n"), "\r\n");
  for (const std::string& start : {"A\r\n\r\nB\r\n"s, "A\r\n\n\rB\r\n"s, "\n\rA\r\n"s,
                                   std::string(253, 'y') + "\n\r\n\rZ\r\n"}) {
    writeFile("count.iso", start + filler);
    static_cast<void>(linesOf("count.iso"));
  }
}

// The first CR may stand blocks away; until it is found the file is not
// known to be a CR file.
TEST_F(TextFileTest, LooksForTheFirstCrBeyondTheFirstBlock) {
  const Lines lfLines = linesFilling(2 * inputBlockSize + 500, "\n");
  std::string crData = joined(lfLines, "\n") + "x";

  writeFile("late_cr.iso", crData + "\r\n");
  Lines chunks;
  for (std::size_t at = 0; at < crData.size(); at += maxLineLength)
    chunks.push_back(crData.substr(at, maxLineLength));
  EXPECT_EQ(linesOf("late_cr.iso"), chunks);

  writeFile("cr_behind_ctrl_z.iso", joined(lfLines, "\n") + "\x1a\r\n");
  EXPECT_EQ(linesOf("cr_behind_ctrl_z.iso"), lfLines);
}

TEST_F(TextFileTest, LineStaysValidWhileOtherFilesOpen) {
  writeFile("a.iso", "FIRST\r\n");
  writeFile("b.iso", "SECOND\r\n");
  files.openFile("I", source, path("a.iso"));
  const std::string_view line = files.readLine(source);
  for (std::int16_t number = 2; number < 10; ++number) files.openFile("I", number, path("b.iso"));
  EXPECT_EQ(line, "FIRST");
}

TEST_F(TextFileTest, OpensUnderEachNumberOnItsOwn) {
  writeFile("a.iso", "A1\r\nA2\r\n");
  files.openFile("I", 1, path("a.iso"));
  files.openFile("I", 7, path("a.iso"));
  EXPECT_EQ(files.readLine(1), "A1");
  EXPECT_EQ(files.readLine(7), "A1");
  EXPECT_EQ(files.readLine(1), "A2");
  EXPECT_TRUE(files.atEndOfFile(1));
  EXPECT_FALSE(files.atEndOfFile(7));
}

TEST_F(TextFileTest, ModeLettersInEitherCase) {
  writeFile("a.iso", "A\r\n");
  files.openFile("i", source, path("a.iso"));
  files.openFile("output", bore, path("b.tlv"));
  files.writeLine(bore, files.readLine(source));
  files.closeAllFiles();
  EXPECT_EQ(fileBytes("b.tlv"), "A\r\n");
}

TEST_F(TextFileTest, RefusesOtherModes) {
  writeFile("a.iso", "A\r\n");
  for (std::string_view mode : {"", "A", "a", "B", "R", "r", "X", " I", "\xc8"})
    EXPECT_EQ(openError(mode, path("a.iso")), error::badFileMode) << '"' << mode << '"';
}

TEST_F(TextFileTest, ChecksInOrderModeNameNumber) {
  writeFile("a.iso", "A\r\n");
  files.openFile("I", source, path("a.iso"));
  EXPECT_EQ(openError("X", ""), error::badFileMode);
  EXPECT_EQ(openError("I", ""), error::badFileName);
  EXPECT_EQ(openError("I", path("missing.iso")), error::fileAlreadyOpen);
  EXPECT_EQ(openError("O", path("a.iso")), error::fileAlreadyOpen);
  // The refused output open left the file open for input untouched.
  EXPECT_EQ(files.readLine(source), "A");
}

// Each refused open names its cause, leaves the number free and every file
// as it was.
TEST_F(TextFileTest, ARefusedOpenNamesItsCause) {
  writeFile("a.iso", "A\r\n");
  writeFile("file", "F\r\n");
  fs::create_directory(path("sub"));
  const std::vector<OpenErrorCase> cases = {
      {"missing file", "I", path("missing.iso"), error::fileNotFound},
      {"missing directory, reading", "I", path("nodir/a.iso"), error::pathNotFound},
      {"missing directory, writing", "O", path("nodir/a.tlv"), error::pathNotFound},
      {"a file on the way, reading", "I", path("file/a.iso"), error::pathNotFound},
      {"a file on the way, writing", "O", path("file/a.tlv"), error::pathNotFound},
      {"directory as input", "I", path("sub"), error::isDirectory},
      {"directory with a slash as input", "I", path("sub/"), error::isDirectory},
      {"directory as output", "O", path("sub"), error::isDirectory},
      // A NUL byte would cut the name short and open another file.
      {"NUL byte, reading", "I", path("a.iso") + '\0' + "b", error::badFileName},
      {"NUL byte, writing", "O", path("a.iso") + '\0' + "b", error::badFileName},
  };
  expectRefused(cases);
  EXPECT_EQ(fileBytes("file"), "F\r\n");
  EXPECT_TRUE(fs::is_empty(path("sub")));
}

TEST_F(TextFileTest, NoMemoryForTheRecord) {
  writeFile("a.iso", "A\r\n");
  const std::string input = path("a.iso");
  const std::string output = path("b.tlv");
  EXPECT_EQ(raisedWithoutMemory([&] { files.openFile("I", source, input); }),
            error::textStorageFull);
  EXPECT_EQ(raisedWithoutMemory([&] { files.openFile("O", bore, output); }),
            error::textStorageFull);
  EXPECT_FALSE(fs::exists(output));
  // Nothing to make while reading and writing lines.
  files.openFile("I", source, input);
  files.openFile("O", bore, output);
  std::string_view line;
  EXPECT_EQ(raisedWithoutMemory([&] {
              line = files.readLine(source);
              files.writeLine(bore, line);
            }),
            0);
  EXPECT_EQ(line, "A");
}

TEST_F(TextFileTest, WrongModeOrNumberIsBadFileMode) {
  writeFile("a.iso", "A\r\n");
  files.openFile("I", source, path("a.iso"));
  files.openFile("O", bore, path("b.tlv"));
  EXPECT_EQ(raisedCode([&] { files.readLine(bore); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.atEndOfFile(bore); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.writeLine(source, "X"); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.inputFile(bore); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.outputFile(source); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.readLine(3); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.outputFile(3); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.atEndOfFile(3); }), error::badFileMode);
  EXPECT_EQ(raisedCode([&] { files.writeLine(3, "X"); }), error::badFileMode);
  files.closeAllFiles();
  EXPECT_EQ(raisedCode([&] { files.readLine(source); }), error::badFileMode);
}

TEST_F(TextFileTest, OutputCreatesOrEmpties) {
  writeFile("old.tlv", "OLD CONTENT\r\n");
  files.openFile("O", 2, path("old.tlv"));
  files.openFile("O", 3, path("new.tlv"));
  files.closeAllFiles();
  EXPECT_EQ(fs::file_size(path("old.tlv")), 0u);
  EXPECT_EQ(fs::file_size(path("new.tlv")), 0u);
}

TEST_F(TextFileTest, WritesLinesEndingInCrLf) {
  files.openFile("O", bore, path("b.tlv"));
  files.writeLine(bore, "G01 X5");
  files.writeLine(bore, "");
  files.writeLine(bore, "\xb0\0\x1a\r\n"s);
  files.flushOutput();
  EXPECT_EQ(fileBytes("b.tlv"), "G01 X5\r\n\r\n\xb0\0\x1a\r\n\r\n"s);
  files.writeLine(bore, "M30");
  files.closeAllFiles();
  EXPECT_EQ(fileBytes("b.tlv"), "G01 X5\r\n\r\n\xb0\0\x1a\r\n\r\nM30\r\n"s);
}

TEST_F(TextFileTest, EveryLineIsOnDiskAfterFlushOutput) {
  files.openFile("O", bore, path("b.tlv"));
  std::string expected;
  for (int line = 0; line < 20000; ++line) {
    const std::string text = "N" + std::to_string(line) + " X" + std::string(line % 70, '1');
    files.writeLine(bore, text);
    expected += text + "\r\n";
  }
  // Texts of the greatest length, across the edge of the buffer.
  for (char fill : {'a', 'b', 'c'}) {
    const std::string text(32767, fill);
    files.writeLine(bore, text);
    expected += text + "\r\n";
  }
  files.flushOutput();
  EXPECT_EQ(fileBytes("b.tlv"), expected);
}

// Bytes written from pieces are byte for byte the joined pieces, wherever
// they fall in the buffer and however long they are.
TEST_F(TextFileTest, WritesBytesFromTheirPiecesAsJoined) {
  const std::string fill(outputBufferSize - 5, 'f');
  const std::string half(outputBufferSize / 2 + 1, 'h');
  std::vector<std::vector<std::string>> writes = {
      {"Z5F1000\r\nX", "1", "Y", "2", "\r\nZ", "-3", "F100\r\n"}, {}, {"", ""},
      {"X\0"s, "\x1a\r\n"},
      {fill}, {"X1.5", "Y2\r\n"},  // the second write crosses the edge of the buffer
      {half, half},                 // longer than the whole buffer
      {"M30\r\n"},
  };
  // Short pieces are copied by their length: every length up to past 16,
  // each byte distinct so that a byte copied to the wrong place shows.
  const std::string bytes = "0123456789abcdefghij";
  for (std::size_t length = 0; length <= 18; ++length)
    writes.push_back({"X", bytes.substr(0, length), "Y", bytes.substr(length)});
  files.openFile("O", bore, path("pieces.tlv"));
  std::string joined;
  for (const std::vector<std::string>& pieces : writes) {
    for (const std::string& piece : pieces) joined += piece;
    const auto piece = [&pieces](std::size_t i) {
      return i < pieces.size() ? std::string_view(pieces[i]) : std::string_view();
    };
    // Unused pieces are empty, which writes nothing.
    files.writeBytes(bore, {piece(0), piece(1), piece(2), piece(3), piece(4), piece(5), piece(6)});
  }
  files.closeAllFiles();
  EXPECT_EQ(fileBytes("pieces.tlv"), joined);
  EXPECT_EQ(joined.size(), 2 * half.size() + fill.size() + 42 + 19 * 22);
}

TEST_F(TextFileTest, ClosingHandsOverTheLastLines) {
  {
    TextFileTable table;
    table.openFile("O", bore, path("b.tlv"));
    table.writeLine(bore, "LAST");
  }
  EXPECT_EQ(fileBytes("b.tlv"), "LAST\r\n");
  files.openFile("O", bore, path("c.tlv"));
  files.writeLine(bore, "LAST");
  files.closeAllFiles();
  files.closeAllFiles();
  EXPECT_EQ(fileBytes("c.tlv"), "LAST\r\n");
}

// A disk that fills up part way, in the faulty file system (and for real
// through a file size limit on POSIX): the write is raised as a full disk,
// nothing is raised at closing, and the file keeps what the file system
// took.
TEST_F(TextFileTest, FullDiskRaisesDiskFull) {
  for (const FullDiskCase& c : fullDiskCases()) {
    FaultyFileSystem faulty;
    faulty.room = c.room;
    expectDiskFull(faulty, c, [](const std::function<void()>& write) { write(); },
                   error::diskFull, std::string(c.what));
  }
}

// Copies the source into the bore program line by line, as the conversion
// pass does, until the end or a failure, noting the lines taken.
void copyLines(TextFileTable& table, const std::string& from, const std::string& to,
               Lines& taken) {
  table.openFile("O", bore, to);
  table.openFile("I", source, from);
  while (!table.atEndOfFile(source)) {
    taken.emplace_back(table.readLine(source));
    table.writeLine(bore, taken.back());
  }
}

// Faults the file system goes on after: a signal that breaks a call off, a
// write that takes part of the bytes. The lines come out byte for byte.
TEST_F(TextFileTest, CallsBrokenOffAndShortWritesLoseNothing) {
  const struct {
    std::string_view what;
    int interruptions;
    std::size_t bytesPerWrite;
  } cases[] = {
      {"signals break every call off", 5, std::numeric_limits<std::size_t>::max()},
      {"writes take 7 bytes at a time", 0, 7},
      {"both", 3, 1000},
  };
  // The LF file is looked through for a CR beyond its first block.
  for (const std::string_view lineEnd : {"\r\n", "\n"}) {
    const Lines lines = linesFilling(3 * inputBlockSize + 77, lineEnd);
    writeFile("a.iso", joined(lines, lineEnd));
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (lineEnd == "\n" ? ", LF lines" : "");
      FaultyFileSystem faulty;
      faulty.interruptions = c.interruptions;
      faulty.bytesPerWrite = c.bytesPerWrite;
      TextFileTable table(faulty);
      Lines taken;
      copyLines(table, path("a.iso"), path("b.tlv"), taken);
      EXPECT_EQ(taken, lines) << what;
      table.closeAllFiles();
      EXPECT_EQ(fileBytes("b.tlv"), joined(lines, "\r\n")) << what;
    }
  }
}

// A call broken off while a stop is asked for is not asked again: a read or
// a write that waits on a file server that stopped answering must not hold
// the stop up. What was read and written before stays.
TEST_F(TextFileTest, ACallBrokenOffByAStopEndsWithTheStop) {
  const Lines lines = linesFilling(2 * inputBlockSize + 77, "\r\n");
  writeFile("a.iso", joined(lines, "\r\n"));
  std::atomic<bool> stop = false;
  linkStopRequest(&stop);
  FaultyFileSystem faulty;
  TextFileTable table(faulty);
  table.openFile("I", source, path("a.iso"));
  table.openFile("O", bore, path("b.tlv"));
  table.writeLine(bore, "G01 X1");
  table.flushOutput();
  stop = true;
  faulty.interruptions = 1;
  table.writeLine(bore, "G01 X2");
  EXPECT_EQ(raisedCode([&] { table.flushOutput(); }), error::stopped);
  Lines taken;
  EXPECT_EQ(raisedCode([&] {
              while (!table.atEndOfFile(source)) taken.emplace_back(table.readLine(source));
            }),
            error::stopped);
  linkStopRequest(nullptr);
  table.closeAllFiles();
  EXPECT_FALSE(taken.empty());
  EXPECT_LT(taken.size(), lines.size());
  EXPECT_TRUE(std::equal(taken.begin(), taken.end(), lines.begin()));
  EXPECT_EQ(fileBytes("b.tlv"), "G01 X1\r\n");
}

TEST_F(TextFileTest, AWriteThatTakesNothingIsAFullDisk) {
  FaultyFileSystem faulty;
  faulty.bytesPerWrite = 0;
  TextFileTable table(faulty);
  table.openFile("O", bore, path("b.tlv"));
  table.writeLine(bore, "G01 X5");
  EXPECT_EQ(raisedCode([&] { table.flushOutput(); }), error::diskFull);
  EXPECT_EQ(raisedCode([&] { table.closeAllFiles(); }), 0);
  EXPECT_EQ(fileBytes("b.tlv"), "");
}

// A read that fails part way raises the device error; every line handed out
// before it is the source's and is in the bore program.
TEST_F(TextFileTest, AFailingReadRaisesTheDeviceErrorAndKeepsTheLinesBefore) {
  // Lines of 100 bytes: the blocks before the failing read hold this many
  // whole lines.
  const Lines lines = linesFilling(4 * inputBlockSize, "\r\n");
  writeFile("a.iso", joined(lines, "\r\n"));
  for (const int failingRead : {1, 2, 4}) {
    FaultyFileSystem faulty;
    faulty.failingRead = failingRead;
    TextFileTable table(faulty);
    Lines taken;
    EXPECT_EQ(raisedCode([&] { copyLines(table, path("a.iso"), path("b.tlv"), taken); }),
              error::deviceIoError)
        << "read " << failingRead;
    table.closeAllFiles();
    const std::size_t before = (failingRead - 1) * inputBlockSize / 100;
    EXPECT_EQ(taken.size(), before) << "read " << failingRead;
    EXPECT_EQ(fileBytes("b.tlv"), joined(Lines(lines.begin(), lines.begin() + before), "\r\n"))
        << "read " << failingRead;
  }
}

}  // namespace
}  // namespace iso2tlv
