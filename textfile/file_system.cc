/*
 * Builds whole transfers out of the platform's single calls and ties open handles and temporary
 * names to their owners. A null fileSystem_ marks an OpenFile with nothing open, an empty name_ a
 * TemporaryFile with nothing to remove. Moving, closing, releasing and replacing work by
 * exchanging or clearing these two marks, which the destructors then go by.
 */
#include "textfile/file_system.h"

#include "textfile/failure.h"
#include "textfile/stop_signal.h"

namespace iso2tlv {

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fileSystem_(std::exchange(other.fileSystem_, nullptr)), handle_(other.handle_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  // The file held until now passes to other and is closed when other ends.
  std::swap(fileSystem_, other.fileSystem_);
  std::swap(handle_, other.handle_);
  return *this;
}

std::size_t OpenFile::readFully(std::uint64_t offset, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // After 4 of 10 bytes from offset 100, the next call asks for 6 from 104.
    const Transfer read = fileSystem_->read(handle_, offset + got, into + got, size - got);
    if (read.interrupted && stopRequested()) raiseError(error::stopped);
    if (read.interrupted) continue;
    if (read.error != 0) raiseError(read.error);
    if (read.bytes == 0) break;
    got += read.bytes;
  }
  return got;
}

std::int16_t OpenFile::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const Transfer written = fileSystem_->write(handle_, bytes.data(), bytes.size());
    if (written.interrupted && stopRequested()) return error::stopped;
    if (written.interrupted) continue;
    if (written.error != 0) return written.error;
    // Without this, a file that keeps taking nothing would hold the loop forever.
    if (written.bytes == 0) return error::diskFull;
    bytes.remove_prefix(written.bytes);
  }
  return 0;
}

void OpenFile::close() noexcept {
  if (fileSystem_ != nullptr) fileSystem_->close(handle_);
  fileSystem_ = nullptr;
}

FileHandle OpenFile::release() noexcept {
  fileSystem_ = nullptr;
  return handle_;
}

// The name is emptied explicitly: a moved-from string may keep its text, and other's destructor
// would then remove the file.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fileSystem_(other.fileSystem_),
      file_(std::move(other.file_)),
      name_(std::exchange(other.name_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  std::swap(fileSystem_, other.fileSystem_);
  std::swap(file_, other.file_);
  std::swap(name_, other.name_);
  return *this;
}

TemporaryFile::~TemporaryFile() {
  // Closed first: a platform may refuse to remove an open file.
  file_.close();
  if (!name_.empty()) fileSystem_->remove(name_);
}

void TemporaryFile::replace(const std::string& target) {
  fileSystem_->replace(name_, target);
  // Reached only when the replace did not raise; after a failure the name stays, so the destructor
  // still removes the file.
  name_.clear();
}

}  // namespace iso2tlv
