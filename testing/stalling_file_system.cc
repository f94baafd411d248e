// For tests: a file system that stops answering, as a file server does
// whose network went away. It shows the regular files of one directory
// under a mount point. The NTH read (or write) that takes the byte at
// OFFSET of a file, and every read (or write) after it, waits until its
// caller is interrupted by a signal, and then fails with EINTR, as a file
// system does that lets a signal break a call off.
//
// Usage: stalling_file_system DIRECTORY MOUNTPOINT read|write NTH OFFSET
//
// Prints "mounted" once the mount point serves, "stalled at N" for the
// first call that waits (N the offset it starts at) and "interrupted" for
// each call broken off; ends unmounting on SIGTERM, SIGINT or SIGHUP. Exits with 77
// where no file system can be mounted (no /dev/fuse, no right to mount).
#define FUSE_USE_VERSION 34

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr fuse_ino_t rootInode = 1;

struct Stall {
  bool reads = true;  // else writes
  int nth = 1;
  off_t offset = 0;
  int seen = 0;          // the calls so far that took the byte at offset
  bool waiting = false;  // from the nth on
};

std::string directory;
std::vector<std::string> names;  // inode n + 2 is names[n]
Stall stall;

std::string pathOf(fuse_ino_t inode) { return directory + "/" + names[inode - 2]; }

fuse_ino_t inodeFor(const char* name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i + 2;
  names.emplace_back(name);
  return names.size() + 1;
}

// Nothing is cached, so that what the test does in the directory shows.
bool fillEntry(fuse_ino_t inode, fuse_entry_param& entry) {
  entry = {};
  if (::lstat(inode == rootInode ? directory.c_str() : pathOf(inode).c_str(), &entry.attr) != 0)
    return false;
  entry.ino = inode;
  entry.attr.st_ino = inode;
  return true;
}

void replyEntry(fuse_req_t request, fuse_ino_t inode) {
  fuse_entry_param entry;
  if (fillEntry(inode, entry))
    fuse_reply_entry(request, &entry);
  else
    fuse_reply_err(request, errno);
}

void replyAttributes(fuse_req_t request, fuse_ino_t inode) {
  fuse_entry_param entry;
  if (fillEntry(inode, entry))
    fuse_reply_attr(request, &entry.attr, 0);
  else
    fuse_reply_err(request, errno);
}

void replyStatus(fuse_req_t request, int result) { fuse_reply_err(request, result == 0 ? 0 : errno); }

void onInterrupt(fuse_req_t request, void*) {
  std::puts("interrupted");
  std::fflush(stdout);
  fuse_reply_err(request, EINTR);
}

// Whether this call waits: it is then left unanswered until interrupted.
bool stalls(fuse_req_t request, bool isRead, off_t offset, std::size_t size) {
  if (isRead != stall.reads) return false;
  if (!stall.waiting) {
    const bool takesTheByte =
        offset <= stall.offset && stall.offset < offset + static_cast<off_t>(size);
    if (!takesTheByte || ++stall.seen < stall.nth) return false;
    stall.waiting = true;
    std::printf("stalled at %lld\n", static_cast<long long>(offset));
    std::fflush(stdout);
  }
  fuse_req_interrupt_func(request, onInterrupt, nullptr);
  return true;
}

void lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  if (parent != rootInode) return static_cast<void>(fuse_reply_err(request, ENOENT));
  replyEntry(request, inodeFor(name));
}

void getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
  replyAttributes(request, inode);
}

void setattr(fuse_req_t request, fuse_ino_t inode, struct stat* attributes, int toSet,
             fuse_file_info*) {
  const std::string path = pathOf(inode);
  if ((toSet & FUSE_SET_ATTR_SIZE) && ::truncate(path.c_str(), attributes->st_size) != 0)
    return static_cast<void>(fuse_reply_err(request, errno));
  if ((toSet & FUSE_SET_ATTR_MODE) && ::chmod(path.c_str(), attributes->st_mode & 07777) != 0)
    return static_cast<void>(fuse_reply_err(request, errno));
  replyAttributes(request, inode);
}

// Straight to the file system, past the page cache: only then is a waiting
// call one that a signal can break off.
void replyOpened(fuse_req_t request, fuse_file_info* file, int descriptor) {
  if (descriptor < 0) return static_cast<void>(fuse_reply_err(request, errno));
  file->fh = static_cast<std::uint64_t>(descriptor);
  file->direct_io = 1;
  fuse_reply_open(request, file);
}

void open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
  replyOpened(request, file,
              ::open(pathOf(inode).c_str(), file->flags & ~(O_CREAT | O_EXCL | O_NOCTTY)));
}

void create(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t mode,
            fuse_file_info* file) {
  if (parent != rootInode) return static_cast<void>(fuse_reply_err(request, ENOENT));
  const fuse_ino_t inode = inodeFor(name);
  const int descriptor = ::open(pathOf(inode).c_str(), file->flags | O_CREAT, mode);
  fuse_entry_param entry;
  if (descriptor < 0 || !fillEntry(inode, entry)) return static_cast<void>(fuse_reply_err(request, errno));
  file->fh = static_cast<std::uint64_t>(descriptor);
  file->direct_io = 1;
  fuse_reply_create(request, &entry, file);
}

void read(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* file) {
  if (stalls(request, true, offset, size)) return;
  std::vector<char> buffer(size);
  const ssize_t got = ::pread(static_cast<int>(file->fh), buffer.data(), size, offset);
  if (got < 0) return static_cast<void>(fuse_reply_err(request, errno));
  fuse_reply_buf(request, buffer.data(), static_cast<std::size_t>(got));
}

void write(fuse_req_t request, fuse_ino_t, const char* bytes, std::size_t size, off_t offset,
           fuse_file_info* file) {
  if (stalls(request, false, offset, size)) return;
  const ssize_t written = ::pwrite(static_cast<int>(file->fh), bytes, size, offset);
  if (written < 0) return static_cast<void>(fuse_reply_err(request, errno));
  fuse_reply_write(request, static_cast<std::size_t>(written));
}

void flush(fuse_req_t request, fuse_ino_t, fuse_file_info*) { fuse_reply_err(request, 0); }

void release(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  fuse_reply_err(request, 0);
}

void fsync(fuse_req_t request, fuse_ino_t, int, fuse_file_info* file) {
  replyStatus(request, ::fsync(static_cast<int>(file->fh)));
}

void unlink(fuse_req_t request, fuse_ino_t, const char* name) {
  replyStatus(request, ::unlink((directory + "/" + name).c_str()));
}

void rename(fuse_req_t request, fuse_ino_t, const char* name, fuse_ino_t, const char* newName,
            unsigned int) {
  replyStatus(request, ::rename((directory + "/" + name).c_str(), (directory + "/" + newName).c_str()));
}

void forget(fuse_req_t request, fuse_ino_t, std::uint64_t) { fuse_reply_none(request); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || (std::strcmp(argv[3], "read") != 0 && std::strcmp(argv[3], "write") != 0)) {
    std::fputs("usage: stalling_file_system DIRECTORY MOUNTPOINT read|write NTH OFFSET\n", stderr);
    return 2;
  }
  directory = argv[1];
  stall.reads = std::strcmp(argv[3], "read") == 0;
  stall.nth = std::atoi(argv[4]);
  stall.offset = std::atoll(argv[5]);

  fuse_lowlevel_ops operations{};
  operations.lookup = lookup;
  operations.forget = forget;
  operations.getattr = getattr;
  operations.setattr = setattr;
  operations.unlink = unlink;
  operations.rename = rename;
  operations.open = open;
  operations.read = read;
  operations.write = write;
  operations.flush = flush;
  operations.release = release;
  operations.fsync = fsync;
  operations.create = create;

  char program[] = "stalling_file_system";
  char* arguments[] = {program, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, arguments);
  fuse_session* session = fuse_session_new(&args, &operations, sizeof operations, nullptr);
  if (session == nullptr) return 1;
  if (fuse_session_mount(session, argv[2]) != 0) {
    fuse_session_destroy(session);
    return 77;
  }
  fuse_set_signal_handlers(session);
  std::puts("mounted");
  std::fflush(stdout);
  const int result = fuse_session_loop(session);
  fuse_remove_signal_handlers(session);
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  return result == 0 ? 0 : 1;
}
