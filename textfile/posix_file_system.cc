#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "textfile/failure.h"
#include "textfile/file_system.h"

namespace iso2tlv {

namespace {

int descriptorOf(FileHandle file) { return static_cast<int>(file.value); }

// The one table from the platform's errors to the converter's codes.
std::int16_t errorFor(int platformError) {
  switch (platformError) {
    case ENOENT: return error::fileNotFound;
    case ENOTDIR: return error::pathNotFound;
    case EACCES: case EPERM: return error::accessDenied;
    case EISDIR: return error::isDirectory;
    case EROFS: return error::writeProtected;
    case ENOSPC: case EDQUOT: return error::diskFull;
    case EFBIG: return error::fileTooLarge;
    case EMFILE: case ENFILE: return error::tooManyFiles;
    case ENAMETOOLONG: return error::badFileName;
    case ENOMEM: return error::outOfMemory;
    case EXDEV: return error::notSameDevice;
    case EIO: return error::deviceIoError;
    default: return error::platformFailure;
  }
}

std::string directoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// For a call given a name. Linux reports a missing directory on the way as a
// missing file; the directory the name stands in tells the two apart.
[[noreturn]] void raiseErrorFor(int platformError, const std::string& name) {
  if (platformError == ENOENT) {
    struct stat directory {};
    if (::stat(directoryOf(name).c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode))
      raiseError(error::pathNotFound);
  }
  raiseError(errorFor(platformError));
}

[[noreturn]] void raisePlatformError() { raiseError(errorFor(errno)); }

Transfer transferred(ssize_t count) {
  if (count >= 0) return {static_cast<std::size_t>(count)};
  if (errno == EINTR) return {0, true};
  return {0, false, errorFor(errno)};
}

// A pipe or device whose owner set it not to wait, full for now: waits
// until it takes bytes again, as for any other output. False when a signal
// broke the wait off, as it would the write.
bool waitUntilWritable(int descriptor) {
  pollfd ready{descriptor, POLLOUT, 0};
  return ::poll(&ready, 1, -1) >= 0;
}

bool sameStatus(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "dir/PART.tlv" gives "dir/.PART.tlv.XXXXXX", or "dir/.iso2tlv.XXXXXX" for
// a name too long to take the eight bytes more.
std::string patternBeside(const std::string& target, bool nameFits) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." +
         (nameFits ? target.substr(nameStart) : std::string("iso2tlv")) + ".XXXXXX";
}

// A replaced file keeps its permissions and its group, as emptying it
// would; a new one gets those of a plain create. Only a regular file is
// replaced.
struct Ownership {
  mode_t permissions;
  gid_t group;  // the replaced file's; -1 for a new one, which keeps its own
};
Ownership ownershipFor(const std::string& target) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) raiseError(error::badFileMode);
    return {static_cast<mode_t>(status.st_mode & 0777), status.st_gid};
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return {static_cast<mode_t>(0666 & ~mask), static_cast<gid_t>(-1)};
}

// Makes what has been written to a file durable on a thread of its own
// while the program goes on writing, so that the sync at the end has only
// the rest to wait for. Starting the write-back alone (sync_file_range)
// leaves the device's cache to be flushed by that last sync, which on a
// virtual disk was most of its time: 35 to 60 ms of a 40 MB bore program,
// against about 5 ms after data syncs on the way.
//
// The thread syncs through a copy of the descriptor, which it closes when
// it ends, and owns what it shares with its owner: a close, also after a
// stop, need not wait for a data sync under way, which on a slow disk may
// take seconds, and the file's descriptor may be reused at once.
class DataSyncBehind {
 public:
  // The thread takes no signal: a stop request goes to the thread that
  // acts on it, and breaks off its blocking calls.
  explicit DataSyncBehind(int descriptor) : shared_(std::make_shared<Shared>()) {
    shared_->descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (shared_->descriptor < 0) throw std::system_error(errno, std::generic_category());
    sigset_t all, found;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &found);
    try {
      std::thread([shared = shared_] { run(*shared); }).detach();
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &found, nullptr);
      ::close(shared_->descriptor);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &found, nullptr);
  }
  DataSyncBehind(const DataSyncBehind&) = delete;
  DataSyncBehind& operator=(const DataSyncBehind&) = delete;
  // Lets the thread go: a data sync under way ends on its own, one asked
  // for and not begun is dropped.
  ~DataSyncBehind() {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->ending = true;
    }
    shared_->changed.notify_all();
  }

  // Another data sync, once the one under way (if any) has ended.
  void ask() {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->asked = true;
    }
    shared_->changed.notify_all();
  }

  // Waits until every data sync asked for has ended; the errno of the
  // first that failed, 0 when none did. The kernel reports a failed
  // write-back once to each descriptor that was open when it failed, so a
  // sync through this file's own descriptor would not see it again. (A
  // sync through another one opened before the writes sees it all the
  // same.)
  int failure() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return !shared_->asked && !shared_->syncing; });
    return shared_->failure;
  }

 private:
  struct Shared {
    int descriptor = -1;
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool syncing = false;
    bool ending = false;
    int failure = 0;
  };

  static void run(Shared& shared) {
    std::unique_lock lock(shared.mutex);
    for (;;) {
      shared.changed.wait(lock, [&shared] { return shared.asked || shared.ending; });
      if (shared.ending) break;
      shared.asked = false;
      shared.syncing = true;
      lock.unlock();
      const int result = ::fdatasync(shared.descriptor) == 0 ? 0 : errno;
      lock.lock();
      shared.syncing = false;
      if (shared.failure == 0) shared.failure = result;
      shared.changed.notify_all();
    }
    ::close(shared.descriptor);
  }

  std::shared_ptr<Shared> shared_;
};

class PosixFileSystem : public FileSystem {
 public:
  OpenFile openForReading(const std::string& name) override {
    // Opened without waiting, so that a FIFO or a device named by mistake
    // cannot hang the open (O_NONBLOCK does nothing to a regular file).
    OpenFile file = opened(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // open() takes a directory for reading; its bytes cannot be read.
    struct stat status {};
    if (::fstat(descriptorOf(file.handle()), &status) != 0) raisePlatformError();
    if (S_ISDIR(status.st_mode)) raiseError(error::isDirectory);
    if (!S_ISREG(status.st_mode)) raiseError(error::badFileMode);
    return file;
  }

  OpenFile createForWriting(const std::string& name) override {
    // Without waiting, so that a FIFO cannot hang the open until a reader
    // comes, and as no controlling terminal.
    const int descriptor =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    // ENXIO: a FIFO without a reader, or a device without its unit.
    if (descriptor < 0 && errno == ENXIO) raiseError(error::badFileMode);
    if (descriptor < 0) raiseErrorFor(errno, name);
    OpenFile file(*this, {descriptor});
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) raisePlatformError();
    if (!S_ISREG(status.st_mode)) raiseError(error::badFileMode);
    // Emptied only when it holds bytes: ext4 writes back a file emptied on
    // open when it is closed, which for the fresh temporary file gathered
    // for standard output, thrown away right after, is 10 to 20 ms of
    // writing for nothing at 40 MB.
    if (status.st_size > 0 && ::ftruncate(descriptor, 0) != 0) raisePlatformError();
    // Writes wait as usual: some file systems heed the flag for regular
    // files too.
    if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
      raisePlatformError();
    return file;
  }

  TemporaryFile createBeside(const std::string& target) override {
    const Ownership ownership = ownershipFor(target);
    TemporaryFile file = made(patternBeside(target, true), patternBeside(target, false));
    const int descriptor = descriptorOf(file.file().handle());
    // Made in the creator's group: a group the creator is no member of
    // cannot be kept (EPERM), and the file gets the group a plain create
    // gives. The group first, so that the mode's group bits are never the
    // creator's group's meanwhile.
    if (ownership.group != static_cast<gid_t>(-1))
      static_cast<void>(::fchown(descriptor, static_cast<uid_t>(-1), ownership.group));
    // Made with mode 0600.
    if (::fchmod(descriptor, ownership.permissions) != 0) raisePlatformError();
    return file;
  }

  std::string temporaryDirectory() override {
    const char* directory = std::getenv("TMPDIR");
    return directory != nullptr && *directory != '\0' ? directory : "/tmp";
  }

  TemporaryFile createTemporary() override { return made(temporaryDirectory() + "/iso2tlv.XXXXXX"); }

  std::int16_t writeToStandardOutput(std::string_view bytes) override {
    // A descriptor of its own, so that closing the file leaves standard
    // output open.
    const int descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) return errorFor(errno);
    return OpenFile(*this, {descriptor}).writeAll(bytes);
  }

  void replace(const std::string& from, const std::string& target) override {
    if (::rename(from.c_str(), target.c_str()) != 0) raiseErrorFor(errno, target);
  }

  void remove(const std::string& name) noexcept override { ::unlink(name.c_str()); }

  std::optional<FileIdentity> identity(const std::string& name) override {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
  }

  bool isStandardOutput(const std::string& name) override {
    struct stat file {}, output {};
    return ::stat(name.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           sameStatus(file, output);
  }

  Transfer read(FileHandle file, std::uint64_t offset, char* into, std::size_t size) override {
    return transferred(::pread(descriptorOf(file), into, size, static_cast<off_t>(offset)));
  }

  Transfer write(FileHandle file, const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t count = ::write(descriptorOf(file), data, size);
      if (count >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return transferred(count);
      if (!waitUntilWritable(descriptorOf(file))) return transferred(-1);
    }
  }

  FileStatus status(FileHandle file) override {
    struct stat status {};
    if (::fstat(descriptorOf(file), &status) != 0) raisePlatformError();
    const std::int64_t nanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return {static_cast<std::uint64_t>(status.st_size), nanoseconds};
  }

  void sync(FileHandle file) override {
    if (const auto behind = dataSyncs_.find(descriptorOf(file)); behind != dataSyncs_.end()) {
      const int failure = behind->second->failure();
      dataSyncs_.erase(behind);
      if (failure != 0) raiseError(errorFor(failure));
    }
    if (::fsync(descriptorOf(file)) != 0) raisePlatformError();
  }

  void startWriteBack(FileHandle file) noexcept override {
    const int descriptor = descriptorOf(file);
    try {
      auto [behind, added] = dataSyncs_.try_emplace(descriptor);
      if (added) behind->second = std::make_unique<DataSyncBehind>(descriptor);
      behind->second->ask();
    } catch (...) {
      // No thread to be had: the write-back at least is started. The whole
      // file; pages already on their way are passed over.
      dataSyncs_.erase(descriptor);
      ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
  }

  std::optional<Transfer> sendToStandardOutput(FileHandle file, std::uint64_t offset,
                                               std::size_t size) override {
    // The most one call moves.
    constexpr std::size_t callLimit = 0x7ffff000;
    auto from = static_cast<off_t>(offset);
    for (;;) {
      const ssize_t count =
          ::sendfile(STDOUT_FILENO, descriptorOf(file), &from, std::min(size, callLimit));
      // An output that cannot take it this way: one opened for appending, a
      // device without the kernel's copy.
      if (count < 0 && (errno == EINVAL || errno == ENOSYS)) return std::nullopt;
      if (count >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return transferred(count);
      if (!waitUntilWritable(STDOUT_FILENO)) return transferred(-1);
    }
  }

  void close(FileHandle file) noexcept override {
    dataSyncs_.erase(descriptorOf(file));
    ::close(descriptorOf(file));
  }

 private:
  // Each of the files whose write-back was started, by descriptor, until
  // it is synced or closed.
  std::map<int, std::unique_ptr<DataSyncBehind>> dataSyncs_;

  OpenFile opened(const std::string& name, int flags) {
    const int descriptor = ::open(name.c_str(), flags, 0666);
    if (descriptor < 0) raiseErrorFor(errno, name);
    return OpenFile(*this, {descriptor});
  }

  // Under the pattern, or under the shorter one when the name is too long.
  TemporaryFile made(std::string pattern, std::string shorter = {}) {
    int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0 && errno == ENAMETOOLONG && !shorter.empty()) {
      pattern = std::move(shorter);
      descriptor = ::mkstemp(pattern.data());
    }
    if (descriptor < 0) raiseErrorFor(errno, pattern);
    return TemporaryFile(*this, OpenFile(*this, {descriptor}), std::move(pattern));
  }
};

}  // namespace

std::size_t fileNameStart(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string comparedName(std::string_view name) { return std::string(name); }

FileSystem& platformFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace iso2tlv
