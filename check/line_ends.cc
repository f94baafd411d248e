#include "check/line_ends.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>

#include "textfile/byte_masks.h"
#include "textfile/byte_word.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrlZ = '\x1a';

std::string plural(std::int64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace

void LineEndScan::collect(Lines& lines, char byte) {
  ++lines.length;
  ++lines.stretch.bytes;
  lines.last = byte;
  if (lines.length == maxLineLength) {
    ++lines.lines;
    lines.length = 0;
    lines.afterFullLine = true;
  }
}

void LineEndScan::endStretch(Lines& lines, FindingSink& into, bool withCr) {
  const Stretch& stretch = lines.stretch;
  if (lines.lines > stretch.firstLine)
    into.add(stretch.firstLine, "long-line",
             "a line of " + std::to_string(stretch.bytes) + " bytes is longer than " +
                 std::to_string(maxLineLength) + ": it is read as lines " +
                 std::to_string(stretch.firstLine) + "-" + std::to_string(lines.lines) +
                 ", each piece after the first as a program line of its own");
  if (stretch.lfOnly > 0)
    into.add(stretch.lfOnlyLine, "lf-only",
             plural(stretch.lfOnly, "line end") +
                 " of LF alone in a file whose lines end in CR: the lines around " +
                 (stretch.lfOnly == 1 ? "it" : "them") + " are read as one");
  if (withCr && stretch.lfBeforeCr > 0)
    into.add(stretch.lfBeforeCrLine, "lf-before-cr",
             "an LF directly before a CR makes that CR data" +
                 std::string(stretch.lfBeforeCr == 1
                                 ? ""
                                 : " (" + std::to_string(stretch.lfBeforeCr) + " times)") +
                 ": the program lines on both sides of it are read as one line");
  lines.stretch = Stretch{lines.lines + 1};
  lines.pendingLf = 0;
  lines.afterDataCr = false;
}

// The reader of a file that holds a CR: a CR ends a line unless an LF of
// the same line comes right before it; the LF bytes behind a line's CR
// vanish; every other LF is data.
void LineEndScan::takeWithCr(char byte) {
  Lines& lines = crLines_;
  if (lines.skippingLf) {
    if (byte == lf) return;
    lines.skippingLf = false;
  }
  if (lines.afterFullLine) {
    lines.afterFullLine = false;
    // A CR right behind a full line is its end, unless the line ended in LF.
    if (byte == cr && lines.last != lf) {
      endStretch(lines, findings_, true);
      lines.skippingLf = true;
      return;
    }
    lines.last = 0;
  }
  if (byte == cr) {
    if (lines.length == 0 || lines.last != lf) {
      ++lines.lines;  // an empty line too
      lines.length = 0;
      lines.last = 0;
      endStretch(lines, findings_, true);
      lines.skippingLf = true;
      return;
    }
    Stretch& stretch = lines.stretch;
    if (stretch.lfBeforeCr++ == 0) stretch.lfBeforeCrLine = lines.lines + 1;
    if (lines.pendingLf > 1) {
      if (stretch.lfOnly == 0) stretch.lfOnlyLine = lines.lines + 1;
      stretch.lfOnly += lines.pendingLf - 1;
    }
    lines.pendingLf = 0;
    lines.afterDataCr = true;
    collect(lines, byte);
    return;
  }
  if (byte == lf) {
    if (lines.afterDataCr)
      lines.afterDataCr = false;  // the LF of a CR LF pair that the CR before it made data
    else
      ++lines.pendingLf;
    collect(lines, byte);
    return;
  }
  if (lines.pendingLf > 0) {
    if (lines.stretch.lfOnly == 0) lines.stretch.lfOnlyLine = lines.lines + 1;
    lines.stretch.lfOnly += lines.pendingLf;
    lines.pendingLf = 0;
  }
  lines.afterDataCr = false;
  collect(lines, byte);
}

// The reader of a file without a CR: each LF ends a line.
void LineEndScan::takeWithLf(char byte) {
  Lines& lines = lfLines_;
  if (lines.afterFullLine) {
    lines.afterFullLine = false;
    if (byte == lf) {
      endStretch(lines, lfFindings_, false);
      return;
    }
  }
  if (byte == lf) {
    ++lines.lines;
    lines.length = 0;
    endStretch(lines, lfFindings_, false);
    return;
  }
  collect(lines, byte);
}

// A run of bytes that neither end nor start a line, taken at once: the
// same as taking them one by one, with the line cut at its 255th byte.
void LineEndScan::takeText(Lines& lines, std::size_t count, char lastByte) {
  lines.skippingLf = false;
  if (lines.afterFullLine) {
    lines.afterFullLine = false;
    lines.last = 0;
  }
  if (lines.pendingLf > 0) {
    if (lines.stretch.lfOnly == 0) lines.stretch.lfOnlyLine = lines.lines + 1;
    lines.stretch.lfOnly += lines.pendingLf;
    lines.pendingLf = 0;
  }
  lines.afterDataCr = false;
  while (count > 0) {
    const std::size_t taken = std::min(count, maxLineLength - lines.length);
    lines.length += taken;
    lines.stretch.bytes += taken;
    count -= taken;
    if (lines.length == maxLineLength) {
      ++lines.lines;
      lines.length = 0;
      lines.afterFullLine = count == 0;
    }
  }
  lines.last = lastByte;
}

bool LineEndScan::startsPlainly(const Lines& lines) {
  return lines.length == 0 && !lines.afterFullLine && lines.pendingLf == 0 &&
         !lines.afterDataCr && lines.stretch.bytes == 0;
}

std::size_t LineEndScan::takePlainLines(std::string_view bytes, std::size_t at) {
  constexpr std::size_t block = sizeof(ByteBlock);
  const std::size_t start = at;
  std::int64_t count = 0;
  while (bytes.size() - at >= plainLinesBlock) {
    const char* const from = bytes.data() + at;
    static_assert(plainLinesBlock == 8 * block);
    ByteBlock odd = _mm_setzero_si128(), crCount = _mm_setzero_si128();
    // The CRs of the 16 bytes from `i` counted and returned.
    const auto crsAt = [&](std::size_t i) {
      const ByteBlock bytesHere = blockAt(from + i);
      const ByteBlock crs = bytesEqual(bytesHere, cr);
      // An LF not right behind a CR, or a Ctrl-Z.
      odd = either(odd, either(bytesEqual(bytesHere, ctrlZ),
                               _mm_andnot_si128(bytesEqual(blockAt(from + i - 1), cr),
                                                bytesEqual(bytesHere, lf))));
      crCount = _mm_sub_epi8(crCount, crs);
      return crs;
    };
    // Written out, so that the compiler keeps the sums in place; of the
    // last two blocks the CRs are kept, as the last CR is mostly among them.
    crsAt(0);
    crsAt(16);
    crsAt(32);
    crsAt(48);
    crsAt(64);
    crsAt(80);
    std::uint32_t crs = maskOf(crsAt(96)) | maskOf(crsAt(112)) << block;
    std::size_t end = plainLinesBlock - 2 * block;
    if (maskOf(odd) != 0) break;
    // Else before them.
    while (crs == 0 && end > 0) {
      end -= block;
      crs = maskOf(bytesEqual(blockAt(from + end), cr));
    }
    if (crs == 0) break;
    // Up to the last CR, and the LF right behind it.
    end += 32 - static_cast<std::size_t>(std::countl_zero(crs));
    if (end < plainLinesBlock && from[end] == lf) ++end;
    count += byteSum(crCount);
    at += end;
  }
  if (at == start) return at;
  Lines& lines = crLines_;
  lines.lines += count;
  lines.last = 0;
  lines.stretch = Stretch{lines.lines + 1};
  lines.skippingLf = true;
  return at;
}

void LineEndScan::take(std::string_view bytes) {
  // The end of a run of text. LF, CR and Ctrl-Z lie in 10 to 26, which
  // text bytes hardly ever do: 8 bytes at a time pass while none does.
  const auto nextStop = [&bytes](std::size_t from) {
    for (; from < bytes.size(); ++from) {
      for (; from + byteWordSize <= bytes.size(); from += byteWordSize) {
        const ByteWord near = bytesInRange(wordAt(bytes.data() + from), lf, ctrlZ);
        if (near != 0) {
          from += lowestMarked(near);
          break;
        }
      }
      if (from == bytes.size()) break;
      const char byte = bytes[from];
      if (byte == cr || byte == lf || byte == ctrlZ) break;
    }
    return from;
  };
  for (std::size_t at = 0; at < bytes.size();) {
    // Past the first byte, so that the one before is at hand.
    if (sawCr_ && !sawCtrlZ_ && at > 0 && bytes.size() - at >= plainLinesBlock &&
        startsPlainly(crLines_)) {
      const std::size_t end = takePlainLines(bytes, at);
      if (end > at) {
        at = end;
        continue;
      }
    }
    const char byte = bytes[at];
    if (sawCtrlZ_) {
      ++bytesAfterCtrlZ_;
      if (byte != cr && byte != lf && byte != ctrlZ && byte != ' ' && byte != '\t')
        textAfterCtrlZ_ = true;
      ++at;
      continue;
    }
    if (byte != cr && byte != lf && byte != ctrlZ) {
      const std::size_t end = nextStop(at);
      if (sawCr_ && end < bytes.size() && bytes[end] == cr && end - at < maxLineLength &&
          startsPlainly(crLines_)) {
        // The common line of a file with CR: text up to a CR that ends it,
        // short of the cut, with nothing to find in it. The LF after the
        // CR goes with it.
        Lines& lines = crLines_;
        ++lines.lines;
        lines.last = 0;
        lines.stretch = Stretch{lines.lines + 1};
        lines.skippingLf = true;
        at = end + 1;
        if (at < bytes.size() && bytes[at] == lf) ++at;
        continue;
      }
      takeText(crLines_, end - at, bytes[end - 1]);
      if (!sawCr_) takeText(lfLines_, end - at, bytes[end - 1]);
      at = end;
      continue;
    }
    ++at;
    if (byte == ctrlZ) {
      sawCtrlZ_ = true;
      const Lines& lines = sawCr_ ? crLines_ : lfLines_;
      // The line the byte stands in, or the last one when it starts a line.
      ctrlZLine_ = lines.lines + (lines.length > 0 ? 1 : 0);
      continue;
    }
    if (byte == cr && !sawCr_) {
      // The reader waits for CR after all: what was counted for LF goes.
      sawCr_ = true;
      lfFindings_ = Findings{};
    }
    takeWithCr(byte);
    if (!sawCr_) takeWithLf(byte);
  }
}

void LineEndScan::finish() {
  Lines& lines = sawCr_ ? crLines_ : lfLines_;
  if (lines.length > 0) ++lines.lines;
  if (lines.stretch.bytes > 0)
    endStretch(lines, sawCr_ ? findings_ : lfFindings_, sawCr_);
  if (!sawCr_) lfFindings_.passOn(findings_);
  if (textAfterCtrlZ_)
    findings_.add(ctrlZLine_, "ctrl-z",
                  "a Ctrl-Z byte ends the readable data here: the " +
                      plural(bytesAfterCtrlZ_, "byte") + " after it are not read");
}

void scanLineEnds(std::string_view sourceName, FindingSink& findings, FileSystem& fileSystem) {
  OpenFile file = fileSystem.openForReading(std::string(sourceName));
  LineEndScan scan(findings);
  const auto block = std::make_unique_for_overwrite<char[]>(inputBlockSize);
  for (std::uint64_t offset = 0;; offset += inputBlockSize) {
    const std::size_t got = file.readFully(offset, block.get(), inputBlockSize);
    scan.take({block.get(), got});
    if (got < inputBlockSize) break;
  }
  scan.finish();
}

}  // namespace iso2tlv
