#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check/finding.h"
#include "textfile/file_system.h"

namespace iso2tlv {

// Follows a source's bytes the way the line reader takes them, for what the
// lines it returns no longer show: a line cut at 255 bytes, lines that end
// in LF alone in a file whose reader waits for CR, an LF that makes the CR
// behind it data, and bytes behind a Ctrl-Z byte. Line numbers are the
// reader's. The bytes may come in pieces of any size.
class LineEndScan {
 public:
  explicit LineEndScan(FindingSink& findings) : findings_(findings) {}

  void take(std::string_view bytes);
  // After the last byte: the findings of the last line and of the end.
  void finish();
  // The lines the reader returns, once finished.
  std::int64_t lines() const { return sawCr_ ? crLines_.lines : lfLines_.lines; }

 private:
  // The part of a line between two of the reader's line ends: one line,
  // or the several a long one is cut into.
  struct Stretch {
    std::int64_t firstLine = 1;
    std::size_t bytes = 0;
    std::int64_t lfOnly = 0;  // LF bytes that end an author's line inside it
    std::int64_t lfOnlyLine = 0;
    std::int64_t lfBeforeCr = 0;
    std::int64_t lfBeforeCrLine = 0;
  };
  // The reader's counting under one of its two ways of ending lines.
  struct Lines {
    std::int64_t lines = 0;
    std::size_t length = 0;  // bytes of the current line so far
    char last = 0;           // its last byte, 0 at its start
    bool afterFullLine = false;
    bool skippingLf = false;
    std::int64_t pendingLf = 0;  // LF bytes in a row whose meaning the next byte gives
    bool afterDataCr = false;
    Stretch stretch;
  };

  void takeWithCr(char byte);
  void takeWithLf(char byte);
  static void collect(Lines& lines, char byte);
  // At the start of a line, with nothing pending from the bytes before it.
  static bool startsPlainly(const Lines& lines);
  static void takeText(Lines& lines, std::size_t count, char lastByte);
  // The common lines of a file with CR, text up to a CR (and an LF), many
  // at a time from the start of one at `at`, which is not the first byte:
  // the bytes of each next `plainLinesBlock` taken up to their last CR,
  // while they hold no Ctrl-Z and no LF but right behind a CR, and the
  // state after them that of their last line. Where that ends.
  static constexpr std::size_t plainLinesBlock = 128;
  std::size_t takePlainLines(std::string_view bytes, std::size_t at);
  static void endStretch(Lines& lines, FindingSink& into, bool withCr);

  FindingSink& findings_;
  Findings lfFindings_;  // kept until the end shows the file holds no CR
  Lines crLines_;
  Lines lfLines_;
  bool sawCr_ = false;
  bool sawCtrlZ_ = false;
  std::int64_t ctrlZLine_ = 0;
  std::int64_t bytesAfterCtrlZ_ = 0;
  bool textAfterCtrlZ_ = false;
};

// The scan over the named file, read once from its start, in blocks.
// Raises the file system's errors, and error::stopped for a read that a
// stop request broke off.
void scanLineEnds(std::string_view sourceName, FindingSink& findings,
                  FileSystem& fileSystem = platformFileSystem());

}  // namespace iso2tlv
