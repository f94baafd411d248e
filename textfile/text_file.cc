#include "textfile/text_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "textfile/byte_masks.h"
#include "textfile/failure.h"
#include "textfile/file_system.h"

namespace iso2tlv {

namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrlZ = '\x1a';

}  // namespace

struct TextFile {
  std::int16_t number;
  FileMode mode;
  OpenFile opened;
  // Input: the block, then room for a line readLine cannot hand out as a
  // view of the block, and the slack behind it. Output: the lines gathered
  // for the next write. On the heap, so a view of the line survives the
  // table growing.
  std::unique_ptr<char[]> buffer;
  // Input: the read index in the block. Output: the bytes gathered.
  std::size_t index = 0;
  // Input only.
  std::uint64_t taken = 0;    // bytes read from the file so far
  std::size_t blockEnd = 0;   // the block's bytes, cut at a Ctrl-Z byte
  bool lastBlock = false;     // no byte follows blockEnd
  bool linesEndInLf = false;  // no CR in the readable data: each LF ends a line
  // Output only: bytes handed over until the write-back is started next;
  // none is started while it is 0.
  std::size_t untilWriteBack = 0;
};

namespace {

// The bytes before the first Ctrl-Z byte, which ends the readable data.
std::size_t readablePart(const char* block, std::size_t size) {
  const void* stop = std::memchr(block, ctrlZ, size);
  return stop == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(stop) - block);
}

// Reads the next block once the current one is used up. A block cut short,
// by the end of the file or by a Ctrl-Z byte, is the last one.
void readBlock(TextFile& file) {
  char* block = file.buffer.get();
  const std::size_t got = file.opened.readFully(file.taken, block, inputBlockSize);
  file.taken += got;
  file.blockEnd = readablePart(block, got);
  file.index = 0;
  file.lastBlock = file.blockEnd < inputBlockSize;
}

// True when a byte is left to take, reading the next block if need be. The
// read index stays on the next byte, so this also serves as a look ahead.
bool haveByte(TextFile& file) {
  if (file.index < file.blockEnd) return true;
  if (file.lastBlock) return false;
  readBlock(file);
  return file.index < file.blockEnd;
}

// Whether the readable data holds a CR. Most files show one in their first
// block; the rest are scanned on without moving the file position.
bool readableDataHoldsCr(TextFile& file) {
  if (std::memchr(file.buffer.get(), cr, file.blockEnd)) return true;
  if (file.lastBlock) return false;
  std::unique_ptr<char[]> scratch;
  try {
    scratch = std::make_unique_for_overwrite<char[]>(inputBlockSize);
  } catch (const std::bad_alloc&) {
    raiseError(error::textStorageFull);
  }
  for (std::uint64_t offset = file.taken;; offset += inputBlockSize) {
    const std::size_t readable =
        readablePart(scratch.get(), file.opened.readFully(offset, scratch.get(), inputBlockSize));
    if (std::memchr(scratch.get(), cr, readable)) return true;
    if (readable < inputBlockSize) return false;
  }
}

// After the CR that ended a line, the LF bytes behind it vanish.
void skipLineFeeds(TextFile& file) {
  while (haveByte(file) && file.buffer[file.index] == lf) ++file.index;
}

// The same within the block only, reading nothing. False when the LF bytes
// run to the end of the block and may go on in the next one.
bool skipLineFeedsInBlock(TextFile& file) {
  while (file.index < file.blockEnd && file.buffer[file.index] == lf) ++file.index;
  return file.index < file.blockEnd || file.lastBlock;
}

// The byte in [from, from + span) that ends the line, or nullptr.
// lastCollected is the byte collected right before from (0 when none).
const char* findLineEnd(const TextFile& file, const char* from, std::size_t span,
                        char lastCollected) {
  if (file.linesEndInLf) return static_cast<const char*>(std::memchr(from, lf, span));
  const char* const stop = from + span;
  for (const char* at = from;; ++at) {
    at = static_cast<const char*>(std::memchr(at, cr, static_cast<std::size_t>(stop - at)));
    if (at == nullptr) return nullptr;
    // An LF right before a CR makes the CR data.
    const char before = at > from ? at[-1] : lastCollected;
    if (before != lf) return at;
  }
}

// With a full line collected, a line end that comes next still belongs to
// it; any other byte starts the next line.
void takeEndOfFullLine(TextFile& file, char lastCollected) {
  if (!haveByte(file)) return;
  const char next = file.buffer[file.index];
  if (file.linesEndInLf) {
    if (next == lf) ++file.index;
  } else if (next == cr && lastCollected != lf) {
    ++file.index;
    skipLineFeeds(file);
  }
}

// Any line, by the rules in full; at the end a view without data.
std::string_view takeAnyLine(TextFile& file) {
  char* const line = file.buffer.get() + inputBlockSize;
  std::size_t length = 0;
  for (;;) {
    if (!haveByte(file)) {
      if (length == 0) return {};
      return {line, length};
    }
    const char* const from = file.buffer.get() + file.index;
    const std::size_t span = std::min(file.blockEnd - file.index, maxLineLength - length);
    const char lastCollected = length > 0 ? line[length - 1] : '\0';
    if (const char* end = findLineEnd(file, from, span, lastCollected)) {
      const auto taken = static_cast<std::size_t>(end - from);
      file.index += taken + 1;
      const bool lineEndTaken = file.linesEndInLf || skipLineFeedsInBlock(file);
      // Most lines lie whole in the block and are handed out as they are.
      // Reading the next block replaces this one, so a line that needs it,
      // for its first bytes or for the LF bytes behind its CR, is copied.
      if (length == 0 && lineEndTaken) return {from, taken};
      std::memcpy(line + length, from, taken);
      length += taken;
      if (!lineEndTaken) skipLineFeeds(file);
      return {line, length};
    }
    std::memcpy(line + length, from, span);
    length += span;
    file.index += span;
    if (length == maxLineLength) {
      takeEndOfFullLine(file, line[length - 1]);
      return {line, length};
    }
  }
}

// A line's end is looked for in its first 256 bytes: 255 bytes of line and
// the CR (LF) behind them.
constexpr std::size_t lineEndSpan = maxLineLength + 1;

// The index of the first `byte` in the 256 bytes from `from`, npos when
// there is none. The first 16 bytes are looked at alone, then the next 16:
// most lines end within them, a short one after a single compare. The rest
// go 32 bytes at a time. The bytes may run past those read: the input
// buffer has room for them, and they are never uninitialised.
template <char byte>
std::size_t findLineEndByte(const char* from) {
  const auto marksAt = [](const char* at) { return maskOf(bytesEqual(blockAt(at), byte)); };
  // Unsigned: 16 and the count are added in 32 bits, which widen free.
  const auto firstMarked = [](std::uint32_t marks) {
    return static_cast<unsigned>(std::countr_zero(marks));
  };
  if (const std::uint32_t marks = marksAt(from)) return firstMarked(marks);
  if (const std::uint32_t marks = marksAt(from + 16)) return 16 + firstMarked(marks);
  for (std::size_t at = 32; at < lineEndSpan; at += 32) {
    const std::uint32_t marks = marksAt(from + at) | marksAt(from + at + 16) << 16;
    if (marks != 0) return at + static_cast<std::size_t>(std::countr_zero(marks));
  }
  return std::string_view::npos;
}

// Counting lines by their CR bytes, a block at a time. From the start of a
// line to the last CR in the block and the LF bytes behind it, every CR
// ends a line, and only a CR does, when the first line does not start with
// an LF, every other LF stands right behind a CR (so it vanishes with that
// line end, and no LF of a line stands before a CR) and no line is longer
// than 255 bytes. (In the last block a line without CR may follow; the
// reader takes it.) A line over 255 bytes is 256 bytes or more without a
// CR, followed by one: they fill one of the 128-byte pieces the span is cut
// into from its start, as fewer than 128 bytes are left behind the last,
// so a piece without a CR tells.
constexpr std::size_t countPiece = 128;

// The CR bytes of from[0] to from[127], a count in each of the 16 lanes,
// compared 16 bytes at once. Whether an LF of from[1] to from[128] has no CR
// right before it goes into strayLfs: the LF's mark less the CR's, 255 for
// such an LF (0 or 1 for any other pair), the largest kept lane by lane.
// Unrolled, the loop is seven instructions for 16 bytes.
ByteBlock crsOfPiece(const char* from, ByteBlock& strayLfs) {
  ByteBlock crs = _mm_setzero_si128();
#pragma GCC unroll 8
  for (std::size_t i = 0; i < countPiece; i += 16) {
    const ByteBlock crsHere = bytesEqual(blockAt(from + i), cr);
    crs = _mm_sub_epi8(crs, crsHere);
    const ByteBlock lfsBehind = bytesEqual(blockAt(from + i + 1), lf);
    strayLfs = _mm_max_epu8(strayLfs, _mm_sub_epi8(lfsBehind, crsHere));
  }
  return crs;
}

// Counts the lines from the read index to the last CR of the block (and
// the LF bytes behind it) and moves the read index there; false, with
// nothing counted and nothing moved, where the rule above does not hold.
bool countWholeLinesInBlock(TextFile& file, std::int64_t& lines) {
  const char* const block = file.buffer.get();
  const char* const from = block + file.index;
  const char* const end = block + file.blockEnd;
  const auto lastCrBefore = [from](const char* stop) -> const char* {
    while (stop > from && stop[-1] != cr) --stop;
    return stop == from ? nullptr : stop - 1;
  };
  const auto pastLineFeeds = [end](const char* at) {
    while (at < end && *at == lf) ++at;
    return at;
  };
  const char* lastCr = lastCrBefore(end);
  if (lastCr == nullptr) return false;
  const char* next = pastLineFeeds(lastCr + 1);
  // LF bytes up to the end of the block may go on in the next one: the
  // count stops at the line end before, and the reader takes that line.
  if (next == end && !file.lastBlock) {
    lastCr = lastCrBefore(lastCr);
    if (lastCr == nullptr) return false;
    next = pastLineFeeds(lastCr + 1);
  }
  // An LF that starts the first line is its data, whatever stands before.
  if (from[0] == lf) return false;
  // The pieces read up to lastCr, never past it; the bytes behind the last
  // piece are looked at one by one.
  const auto span = static_cast<std::size_t>(lastCr - from);
  std::int64_t crs = 1;  // lastCr's
  ByteBlock strayLfs = _mm_setzero_si128();
  std::size_t at = 0;
  for (; at + countPiece <= span; at += countPiece) {
    const ByteBlock pieceCrs = crsOfPiece(from + at, strayLfs);
    if (maskOf(bytesEqual(pieceCrs, 0)) == 0xffff) return false;
    crs += byteSum(pieceCrs);
  }
  if (maskOf(strayLfs) != 0) return false;
  for (; at < span; ++at) {
    if (from[at + 1] == lf && from[at] != cr) return false;
    crs += from[at] == cr;
  }
  lines += crs;
  file.index = static_cast<std::size_t>(next - block);
  return true;
}

// The gathered lines are dropped even when the write fails, so a failure is
// reported once and the file keeps what the file system took.
std::int16_t writeGathered(TextFile& file) {
  const std::size_t size = std::exchange(file.index, 0);
  return file.opened.writeAll({file.buffer.get(), size});
}

void flushFile(TextFile& file) {
  const std::size_t size = file.index;
  if (const std::int16_t failure = writeGathered(file)) raiseError(failure);
  if (file.untilWriteBack == 0) return;
  if (size < file.untilWriteBack) {
    file.untilWriteBack -= size;
    return;
  }
  file.opened.startWriteBack();
  file.untilWriteBack = writeBackSize;
}

// appendRoom's room where the gathered bytes leave too little.
[[gnu::noinline]] char* roomAfterFlush(TextFile& file, std::size_t size) {
  flushFile(file);
  file.index = size;
  return file.buffer.get();
}

// Copies one piece of a line into the output buffer. Most pieces are an
// axis letter or a number text of at most 9 bytes: two fixed-size copies,
// overlapping where the piece is shorter than both, cost less than the
// library call alone.
char* appendPiece(char* to, std::string_view piece) {
  const char* const from = piece.data();
  const std::size_t size = piece.size();
  if (size < 4) {
    if (size > 0) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  } else if (size < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else {
    std::memcpy(to, from, size);
  }
  return to + size;
}

TextFile* findFile(std::vector<TextFile>& files, std::int16_t number) {
  for (TextFile& file : files)
    if (file.number == number) return &file;
  return nullptr;
}

TextFile& fileFor(std::vector<TextFile>& files, std::int16_t number, FileMode mode) {
  TextFile* file = findFile(files, number);
  if (file == nullptr || file->mode != mode) raiseError(error::badFileMode);
  return *file;
}

FileMode modeFrom(std::string_view mode) {
  const char letter = mode.empty() ? '\0' : mode[0];
  if (letter == 'I' || letter == 'i') return FileMode::input;
  if (letter == 'O' || letter == 'o') return FileMode::output;
  // Append, binary and random access are never asked for.
  raiseError(error::badFileMode);
}

}  // namespace

TextFileTable::TextFileTable(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

TextFileTable::~TextFileTable() { closeAllFiles(); }

void TextFileTable::openFile(std::string_view mode, std::int16_t number, std::string_view name) {
  TextFile file{number, modeFrom(mode), {}, {}};
  // Names go to the file system as typed. A NUL byte would silently cut the
  // name short and open another file.
  if (name.empty() || name.find('\0') != std::string_view::npos) raiseError(error::badFileName);
  if (findFile(files_, number) != nullptr) raiseError(error::fileAlreadyOpen);

  std::string path;
  try {
    files_.reserve(files_.size() + 1);
    path.assign(name);
    // An input buffer starts as 0 bytes: findLineEndByte looks at up to
    // 256 bytes from the read index, past the bytes read, and a scan of a
    // line copied behind the block reads into the slack behind it; what
    // either finds there must not be uninitialised.
    static_assert(maxLineLength + lineSlack >= lineEndSpan);
    file.buffer = file.mode == FileMode::input
                      ? std::make_unique<char[]>(inputBlockSize + maxLineLength + lineSlack)
                      : std::make_unique_for_overwrite<char[]>(outputBufferSize + appendSlack);
  } catch (const std::bad_alloc&) {
    raiseError(error::textStorageFull);
  }

  if (file.mode == FileMode::output) {
    file.opened = fileSystem_.createForWriting(path);
    if (writesBack_) file.untilWriteBack = writeBackSize;
  } else {
    file.opened = fileSystem_.openForReading(path);
    readBlock(file);
    file.linesEndInLf = !readableDataHoldsCr(file);
  }
  files_.push_back(std::move(file));
}

std::string_view TextFileTable::readLine(std::int16_t number) {
  const std::string_view line = readLine(inputFile(number));
  if (line.data() == nullptr) raiseError(error::readPastEnd);
  return line;
}

TextFile& TextFileTable::inputFile(std::int16_t number) {
  return fileFor(files_, number, FileMode::input);
}

// Nearly every line is taken here, as a view of the block: its line end
// lies within the block and within 255 bytes (a CR right behind 255 bytes
// ends the full line all the same), and for a CR no LF stands right before
// it and the LF bytes behind it end within the block or the block is the
// last. Any other line, and the end, go to takeAnyLine.
std::string_view TextFileTable::readLine(TextFile& file) {
  const char* const from = file.buffer.get() + file.index;
  const std::size_t left = file.blockEnd - file.index;
  const std::size_t length =
      file.linesEndInLf ? findLineEndByte<lf>(from) : findLineEndByte<cr>(from);
  if (length >= left) return takeAnyLine(file);
  const char* next = from + length + 1;
  if (!file.linesEndInLf) {
    if (length > 0 && from[length - 1] == lf) return takeAnyLine(file);
    const char* const end = from + left;
    if (next + 1 < end && next[0] == lf && next[1] != lf) {
      ++next;  // the one LF of most lines
    } else {
      while (next < end && *next == lf) ++next;
      if (next == end && !file.lastBlock) return takeAnyLine(file);
    }
  }
  file.index = static_cast<std::size_t>(next - file.buffer.get());
  return {from, length};
}

std::int64_t TextFileTable::countLines(std::int16_t number) {
  TextFile& file = fileFor(files_, number, FileMode::input);
  std::int64_t lines = 0;
  while (haveByte(file)) {
    if (!file.linesEndInLf && countWholeLinesInBlock(file, lines)) continue;
    // The reader, to the end of this block (and over its edge).
    const std::uint64_t block = file.taken;
    do {
      static_cast<void>(readLine(file));
      ++lines;
    } while (file.taken == block && file.index < file.blockEnd);
  }
  return lines;
}

bool TextFileTable::atEndOfFile(std::int16_t number) {
  return !haveByte(fileFor(files_, number, FileMode::input));
}

void TextFileTable::writeLine(std::int16_t number, std::string_view text) {
  writeBytes(number, {text, "\r\n"});
}

void TextFileTable::writeBytes(std::int16_t number,
                               std::initializer_list<std::string_view> pieces) {
  writeBytes(outputFile(number), pieces);
}

TextFile& TextFileTable::outputFile(std::int16_t number) {
  return fileFor(files_, number, FileMode::output);
}

void TextFileTable::writeBytes(TextFile& file, std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  if (file.index + length > outputBufferSize) flushFile(file);
  if (length > outputBufferSize) {
    // Longer than the whole buffer: straight to the file, piece by piece.
    for (const std::string_view piece : pieces)
      if (const std::int16_t failure = file.opened.writeAll(piece)) raiseError(failure);
    return;
  }
  char* end = file.buffer.get() + file.index;
  for (const std::string_view piece : pieces) end = appendPiece(end, piece);
  file.index += length;
}

char* TextFileTable::appendRoom(TextFile& file, std::size_t size) {
  const std::size_t at = file.index;
  if (at + size > outputBufferSize) return roomAfterFlush(file, size);
  file.index = at + size;
  return file.buffer.get() + at;
}

void TextFileTable::flushOutput() {
  for (TextFile& file : files_)
    if (file.mode == FileMode::output) flushFile(file);
}

void TextFileTable::closeAllFiles() noexcept {
  // In the order of opening; nothing here is reported.
  for (TextFile& file : files_) {
    if (file.mode == FileMode::output) static_cast<void>(writeGathered(file));
    file.opened.close();
  }
  files_.clear();
}

}  // namespace iso2tlv
