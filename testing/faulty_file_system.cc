/*
 * Forwards calls to the platform's file system and puts faults into read and write alone. Files
 * opened or created by name are wrapped again around this object, so their transfers come back
 * here; temporary files are handed on as the real file system made them. Reads and writes share
 * one count of interruptions, which a caller gets past by repeating the call.
 */
#include "testing/faulty_file_system.h"

#include <algorithm>

namespace iso2tlv {

OpenFile FaultyFileSystem::openForReading(const std::string& name) {
  return OpenFile(*this, real_.openForReading(name).release());
}

OpenFile FaultyFileSystem::createForWriting(const std::string& name) {
  return OpenFile(*this, real_.createForWriting(name).release());
}

TemporaryFile FaultyFileSystem::createBeside(const std::string& target) {
  return real_.createBeside(target);
}

TemporaryFile FaultyFileSystem::createTemporary() { return real_.createTemporary(); }

std::string FaultyFileSystem::temporaryDirectory() { return real_.temporaryDirectory(); }

std::int16_t FaultyFileSystem::writeToStandardOutput(std::string_view bytes) {
  return real_.writeToStandardOutput(bytes);
}

void FaultyFileSystem::replace(const std::string& from, const std::string& target) {
  real_.replace(from, target);
}

void FaultyFileSystem::remove(const std::string& name) noexcept { real_.remove(name); }

std::optional<FileIdentity> FaultyFileSystem::identity(const std::string& name) {
  return real_.identity(name);
}

bool FaultyFileSystem::isStandardOutput(const std::string& name) {
  return real_.isStandardOutput(name);
}

// With interruptions at 2, two calls return true while the count goes 2, 1, 0; the third returns
// false and resets it to -1, so the call after that starts afresh.
bool FaultyFileSystem::breaksOff() {
  if (breakOffsLeft_ < 0) breakOffsLeft_ = interruptions;
  if (breakOffsLeft_ == 0) {
    breakOffsLeft_ = -1;
    return false;
  }
  --breakOffsLeft_;
  return true;
}

Transfer FaultyFileSystem::read(FileHandle file, std::uint64_t offset, char* into,
                                std::size_t size) {
  if (breaksOff()) return {0, true};
  // Attempts broken off above are not counted, and the first read counted is 1, so a failingRead
  // of 0 matches none.
  if (++reads_ == failingRead) return {0, false, readFailure};
  return real_.read(file, offset, into, size);
}

Transfer FaultyFileSystem::write(FileHandle file, const char* data, std::size_t size) {
  if (breaksOff()) return {0, true};
  if (room == 0 && size > 0) return {0, false, error::diskFull};
  // With size 100, bytesPerWrite 64 and room 10, 10 bytes are passed on; once they are written,
  // the next non-empty write fails with a full disk.
  const std::size_t taken = static_cast<std::size_t>(
      std::min<std::uint64_t>({size, bytesPerWrite, room}));
  const Transfer written = real_.write(file, data, taken);
  room -= written.bytes;
  return written;
}

FileStatus FaultyFileSystem::status(FileHandle file) { return real_.status(file); }

void FaultyFileSystem::sync(FileHandle file) { real_.sync(file); }

void FaultyFileSystem::startWriteBack(FileHandle file) noexcept { real_.startWriteBack(file); }

std::optional<Transfer> FaultyFileSystem::sendToStandardOutput(FileHandle file,
                                                               std::uint64_t offset,
                                                               std::size_t size) {
  return real_.sendToStandardOutput(file, offset, size);
}

void FaultyFileSystem::close(FileHandle file) noexcept { real_.close(file); }

}  // namespace iso2tlv
