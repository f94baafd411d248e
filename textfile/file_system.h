#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace iso2tlv {

// An open file as the platform numbers it: a descriptor or a handle.
struct FileHandle {
  std::intptr_t value;
};

// What one read or one write did: the bytes it moved, or why it moved none.
struct Transfer {
  std::size_t bytes = 0;
  // A signal broke the call off before a byte moved: no failure, the
  // caller asks again unless it was a stop.
  bool interrupted = false;
  // The converter's error code for the platform's failure; 0 when none.
  std::int16_t error = 0;
};

// What shows that a file was written to: its size and the time of its last
// change, in the platform's own units.
struct FileStatus {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStatus&) const = default;
};

// A file as its file system numbers it (a volume and an index, what POSIX
// calls a device and an inode): names that reach one file give one identity,
// so that many names are told apart by sorting rather than pair by pair.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

class OpenFile;
class TemporaryFile;

// The file system as the converter reaches it, by name. The platform's
// failures are raised with raiseError under the converter's codes: a missing
// file is 53, a missing directory on the way 76, a full disk 61.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // An existing regular file, for reading. A directory is refused as a
  // directory (101), anything else that is no file (a device, a pipe) as a
  // bad file mode (54): it may never end, or wait for a key no break reaches.
  virtual OpenFile openForReading(const std::string& name) = 0;
  // A new file, or the regular file of that name emptied, for writing. A
  // directory is refused as a directory (101), anything else that is no
  // regular file (a device, a FIFO) as a bad file mode (54), at once: a FIFO
  // would wait for a reader that may never come.
  virtual OpenFile createForWriting(const std::string& name) = 0;
  // A new file under a unique hidden name in target's directory, so that
  // replace can put it in target's place in one step, with the permissions
  // target has or a new file would get. A target that is there and is no
  // regular file (a device, a FIFO, a directory, a symbolic link) is refused
  // as a bad file mode (54): the rename would put a plain file in its place
  // rather than write to it.
  virtual TemporaryFile createBeside(const std::string& target) = 0;
  // The platform's place for temporary files.
  virtual std::string temporaryDirectory() = 0;
  // A new file in temporaryDirectory(), readable and writable by its owner
  // only.
  virtual TemporaryFile createTemporary() = 0;
  // Hands all bytes to standard output, waiting while it takes none (a full
  // pipe that was set not to wait); 0 or the error code. Never raises: it
  // also writes what is printed outside a conversion.
  virtual std::int16_t writeToStandardOutput(std::string_view bytes) = 0;
  // Puts the file named from in target's place in one step.
  virtual void replace(const std::string& from, const std::string& target) = 0;
  virtual void remove(const std::string& name) noexcept = 0;

  // The file or directory the name reaches; none when it reaches none.
  virtual std::optional<FileIdentity> identity(const std::string& name) = 0;
  // Whether the two names reach one file; false when either reaches none.
  bool sameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> first = identity(a);
    return first && first == identity(b);
  }
  // Whether what is written to standard output goes into the named file,
  // as it does after a shell's >>name.
  virtual bool isStandardOutput(const std::string& name) = 0;

  // One platform call each, for OpenFile. read takes up to size bytes from
  // offset, without a file position; write puts them at the position, and
  // waits while a file set not to wait takes none.
  virtual Transfer read(FileHandle file, std::uint64_t offset, char* into, std::size_t size) = 0;
  virtual Transfer write(FileHandle file, const char* data, std::size_t size) = 0;
  // The file's size and time of change, to tell whether it was written to
  // meanwhile.
  virtual FileStatus status(FileHandle file) = 0;
  // Makes the bytes written through any handle of the file durable.
  virtual void sync(FileHandle file) = 0;
  // Starts the bytes written to the file so far on their way to the disk
  // and returns at once, so that a sync at the end finds little left to
  // wait for. A failure is left to that sync; a platform without such a
  // call does nothing.
  virtual void startWriteBack(FileHandle file) noexcept = 0;
  // Moves up to size bytes of the file from offset to standard output in
  // one platform call, without passing them through the program, waiting
  // as write does; nullopt where the platform or this standard output has
  // no such call (the bytes are then read and written).
  virtual std::optional<Transfer> sendToStandardOutput(FileHandle file, std::uint64_t offset,
                                                       std::size_t size) = 0;
  // A failed close is not reported: the file counts as closed all the same.
  virtual void close(FileHandle file) noexcept = 0;
};

// The file system of the platform the program was built for.
FileSystem& platformFileSystem();
// Where the last part of a name (the file's own name) starts: after its
// last '/', or on Windows after its last '/' or '\\' or the drive of
// "C:PART.iso"; 0 when the name has no directory part.
std::size_t fileNameStart(std::string_view name);
// A name as the platform's file systems compare the names in a directory:
// as it is where case counts; on Windows, whose file systems ignore case,
// in capitals. Two names of one directory reach one entry when these are
// the same, whether or not a file is there yet.
std::string comparedName(std::string_view name);

// An open file, closed when its owner ends.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(FileSystem& fileSystem, FileHandle handle) : fileSystem_(&fileSystem), handle_(handle) {}
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  ~OpenFile() { close(); }

  // Fills up to size bytes from offset, going on after short reads and
  // break-offs, so that fewer bytes than asked always mean the end of the
  // file. Raises the read's error, or error::stopped for a read that a stop
  // request broke off: a read that waits (a file server that stopped
  // answering) must not keep the stop from ending the run.
  std::size_t readFully(std::uint64_t offset, char* into, std::size_t size);
  // Hands all bytes over, going on after short writes and break-offs; 0 or
  // the error code (61 when the file system takes none, error::stopped for a
  // write a stop request broke off), so that a short file never passes
  // silently and a caller that must not fail can drop it.
  std::int16_t writeAll(std::string_view bytes);
  void sync() { fileSystem_->sync(handle_); }
  void startWriteBack() noexcept { fileSystem_->startWriteBack(handle_); }
  FileHandle handle() const { return handle_; }
  void close() noexcept;
  // The handle, no longer closed by this owner.
  FileHandle release() noexcept;

 private:
  FileSystem* fileSystem_ = nullptr;  // none: nothing open
  FileHandle handle_{};
};

// A file made under a fresh name to be put in its target's place once
// complete; removed when its owner ends unless it got there.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(FileSystem& fileSystem, OpenFile file, std::string name)
      : fileSystem_(&fileSystem), file_(std::move(file)), name_(std::move(name)) {}
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  ~TemporaryFile();

  const std::string& name() const { return name_; }
  OpenFile& file() { return file_; }
  void replace(const std::string& target);

 private:
  FileSystem* fileSystem_ = nullptr;
  OpenFile file_;
  std::string name_;  // empty once in place
};

}  // namespace iso2tlv
