#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "textfile/failure.h"
#include "textfile/file_system.h"

namespace iso2tlv {

// For tests: the platform's file system with the faults no limit can make
// it produce on demand, for the files it opens and creates by name: a read
// that fails, signals that break calls off, writes that take fewer bytes
// than given, a disk that fills up.
class FaultyFileSystem : public FileSystem {
 public:
  // Every read and every write is broken off this many times before it
  // goes through.
  int interruptions = 0;
  // The read with this number, counted from 1 over all files, fails with
  // readFailure; 0: none does.
  int failingRead = 0;
  std::int16_t readFailure = error::deviceIoError;
  // A write takes at most this many bytes; 0: none, without a failure.
  std::size_t bytesPerWrite = std::numeric_limits<std::size_t>::max();
  // The bytes all writes together may take; the write that finds no room
  // left fails with a full disk.
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max();

  OpenFile openForReading(const std::string& name) override;
  OpenFile createForWriting(const std::string& name) override;
  TemporaryFile createBeside(const std::string& target) override;
  std::string temporaryDirectory() override;
  TemporaryFile createTemporary() override;
  std::int16_t writeToStandardOutput(std::string_view bytes) override;
  void replace(const std::string& from, const std::string& target) override;
  void remove(const std::string& name) noexcept override;
  std::optional<FileIdentity> identity(const std::string& name) override;
  bool isStandardOutput(const std::string& name) override;
  Transfer read(FileHandle file, std::uint64_t offset, char* into, std::size_t size) override;
  Transfer write(FileHandle file, const char* data, std::size_t size) override;
  FileStatus status(FileHandle file) override;
  void sync(FileHandle file) override;
  void startWriteBack(FileHandle file) noexcept override;
  std::optional<Transfer> sendToStandardOutput(FileHandle file, std::uint64_t offset,
                                               std::size_t size) override;
  void close(FileHandle file) noexcept override;

 private:
  // Whether this call is one to break off.
  bool breaksOff();

  FileSystem& real_ = platformFileSystem();
  int reads_ = 0;
  int breakOffsLeft_ = -1;  // for the call under way; -1: none under way
};

}  // namespace iso2tlv
