#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "textfile/file_system.h"

namespace iso2tlv {

enum class FileMode { input, output };

// Bytes an input file takes per platform read, and bytes an output file
// gathers before it hands them to the file system.
inline constexpr std::size_t inputBlockSize = 64 * 1024;
inline constexpr std::size_t outputBufferSize = 64 * 1024;
// Bytes an output file hands over between two starts of the write-back.
inline constexpr std::size_t writeBackSize = 4 * 1024 * 1024;
// Bytes behind the room appendRoom gives that the caller may write as well.
inline constexpr std::size_t appendSlack = 16;
// The longest line readLine returns.
inline constexpr std::size_t maxLineLength = 255;
// Bytes behind the end of every line readLine returns that may be read as
// well (what they hold is no part of the line), so that a scan of the line
// may look at whole 16-byte pieces.
inline constexpr std::size_t lineSlack = 16;

// One open file. Fields are the reader's and writer's own business.
struct TextFile;

// The open files, in the order they were opened, each under the number its
// caller chose (1 for the source program, 2 for the bore program), reached
// through the file system given. Every failure is raised with raiseError.
class TextFileTable {
 public:
  explicit TextFileTable(FileSystem& fileSystem = platformFileSystem());
  TextFileTable(const TextFileTable&) = delete;
  TextFileTable& operator=(const TextFileTable&) = delete;
  ~TextFileTable();

  // mode "I"/"i" reads an existing file, "O"/"o" creates or empties one.
  void openFile(std::string_view mode, std::int16_t number, std::string_view name);
  // The next line, 0 to 255 bytes, without its line end. The view stays
  // valid until the next readLine or atEndOfFile on that file (either may
  // read the next block), or until it is closed.
  std::string_view readLine(std::int16_t number);
  // The count of lines readLine would return from here to the end, which
  // is where the file is left. Faster than reading them: most blocks are
  // counted by their CR bytes.
  std::int64_t countLines(std::int16_t number);
  // True when the next byte to be taken is a Ctrl-Z byte or there is none.
  // May look ahead; never moves the read position.
  bool atEndOfFile(std::int16_t number);
  // The file open for input under number, for a loop over its lines that
  // looks it up once. It stays valid until a file is opened or all are
  // closed.
  TextFile& inputFile(std::int16_t number);
  // The next line, as readLine above gives it, or where atEndOfFile would
  // be true a view without data (nullptr): one call a line.
  std::string_view readLine(TextFile& file);
  // The text, then CR LF.
  void writeLine(std::int16_t number, std::string_view text);
  // The pieces joined, as they are: lines the caller composed, their CR LF
  // included, appended with one check for room and no joined copy made.
  void writeBytes(std::int16_t number, std::initializer_list<std::string_view> pieces);
  // The file open for output under number, for a writer that looks it up
  // once, with the two calls below. Valid as long as inputFile's.
  TextFile& outputFile(std::int16_t number);
  void writeBytes(TextFile& file, std::initializer_list<std::string_view> pieces);
  // Room for `size` bytes (at most outputBufferSize) at the end of the
  // output, for the caller to fill at once with composed lines, as
  // writeBytes would append them. The appendSlack bytes behind the room may
  // be written too (what follows overwrites them), so that short texts go
  // in as copies of a fixed size.
  char* appendRoom(TextFile& file, std::size_t size);
  // Hands every line given to writeLine to the file system; raises the
  // write's error (61 for a full disk) when it refuses.
  void flushOutput();
  // Closes every file, output handed over first; never fails.
  void closeAllFiles() noexcept;
  // For output files that are synced once complete: from now on every
  // writeBackSize bytes handed over are started on their way to the disk,
  // so that the sync overlaps the work instead of following it.
  void startWriteBackWhileWriting() { writesBack_ = true; }

 private:
  FileSystem& fileSystem_;
  bool writesBack_ = false;
  std::vector<TextFile> files_;
};

}  // namespace iso2tlv
