#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "textfile/failure.h"
#include "textfile/file_system.h"
#include "textfile/windows_errors.h"
#include "textfile/windows_names.h"

namespace iso2tlv {

namespace {

// Every open shares reading, writing and deleting, as files on POSIX do: a
// temporary file is open twice while it is written (its owner's handle and
// the text file's), and renamed while its owner still holds it.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }
FileHandle fileHandle(HANDLE handle) { return {reinterpret_cast<std::intptr_t>(handle)}; }

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// No file system of Windows holds a name part longer than this. Windows
// reports one as a bad name and Wine as a missing file; both are told here
// that it is a bad file name (64), as on POSIX.
constexpr std::size_t longestNamePart = 255;

bool holdsTooLongAPart(std::wstring_view name) {
  std::size_t part = 0;
  for (const wchar_t c : name) {
    part = isSeparator(c) ? 0 : part + 1;
    if (part > longestNamePart) return true;
  }
  return false;
}

std::wstring wideOrRaise(const std::string& name) {
  std::optional<std::wstring> wide = wideName(name);
  if (!wide || holdsTooLongAPart(*wide)) raiseError(error::badFileName);
  return std::move(*wide);
}

// Where the last part of a name starts: after its last separator, or after
// the drive of "C:PART.tlv". The same in UTF-8 and UTF-16, whose ASCII
// characters are never part of another.
template <typename Char>
std::size_t lastPartStart(std::basic_string_view<Char> name) {
  for (std::size_t at = name.size(); at > 0; --at)
    if (name[at - 1] == Char('/') || name[at - 1] == Char('\\')) return at;
  return name.size() >= 2 && name[1] == Char(':') ? 2 : 0;
}

// The directory a name stands in; a root keeps its separator.
std::wstring directoryOf(const std::wstring& name) {
  const std::size_t start = lastPartStart(std::wstring_view(name));
  if (start == 0) return L".";
  if (start == 1 || name[start - 2] == L':' || !isSeparator(name[start - 1]))
    return name.substr(0, start);
  return name.substr(0, start - 1);
}

bool isDirectory(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// "Q:\PART.ISO" gives L"Q:\"; empty for a name without a drive letter.
std::wstring driveRootOf(std::wstring_view name) {
  if (name.size() < 2 || name[1] != L':') return {};
  const wchar_t letter = name[0] | 0x20;
  if (letter < L'a' || letter > L'z') return {};
  return {name[0], L':', L'\\'};
}

// For a call given a name. Windows reports a drive that is not there as a
// missing directory, Wine as a missing file, and either may say the same of
// a drive without a medium: the drive itself tells them apart. A missing
// directory on the way is told from a missing file by the directory the
// name stands in, a directory from a file denied by the name itself.
[[noreturn]] void raiseErrorFor(DWORD code, const std::wstring& name) {
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  if (const std::wstring root = driveRootOf(name); !root.empty()) {
    if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) raiseError(error::fileNotFound);
    if (missing && !GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                                          nullptr, 0))
      raiseError(error::driveNotReady);
  }
  if (code == ERROR_FILE_NOT_FOUND && !isDirectory(directoryOf(name)))
    raiseError(error::pathNotFound);
  // A directory opened as a file is refused as access denied.
  if (code == ERROR_ACCESS_DENIED && isDirectory(name)) raiseError(error::isDirectory);
  const char* reason = reasonForWindowsCode(code);
  if (reason != nullptr) raiseError(errorForWindowsCode(code), reason);
  raiseError(errorForWindowsCode(code));
}

[[noreturn]] void raiseLastError() { raiseError(errorForWindowsCode(GetLastError())); }

Transfer failedTransfer() { return {0, false, errorForWindowsCode(GetLastError())}; }

// One call moves at most this much; the callers go on with the rest.
DWORD chunkOf(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)); }

std::optional<FileIdentity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

// Directories too; none when the name reaches nothing.
std::optional<FileIdentity> identityOf(const std::string& name) {
  const std::optional<std::wstring> wide = wideName(name);
  if (!wide) return std::nullopt;
  const HANDLE handle = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = identityOf(handle);
  CloseHandle(handle);
  return identity;
}

// Only a regular file is replaced: a directory, a link (a reparse point)
// or a device (NUL, COM1) named as the target is refused. A target that is
// not there, or cannot be looked at, is left to the creation beside it.
void refuseAllButAFile(const std::wstring& target) {
  const HANDLE handle =
      CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  constexpr DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  BY_HANDLE_FILE_INFORMATION information;
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(handle, &information) &&
                       (information.dwFileAttributes & notAFile) == 0;
  CloseHandle(handle);
  if (!regular) raiseError(error::badFileMode);
}

// Six letters or digits that make a temporary name unique.
std::string uniqueSuffix() {
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += letters[random() % letters.size()];
  return suffix;
}

class WindowsFileSystem : public FileSystem {
 public:
  OpenFile openForReading(const std::string& name) override {
    OpenFile file = opened(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    // A directory is refused by the open itself; a device or a pipe opens,
    // and may never end.
    if (GetFileType(handleOf(file.handle())) != FILE_TYPE_DISK) raiseError(error::badFileMode);
    return file;
  }

  // A device (NUL, COM1, a printer) would take the bore program away.
  OpenFile createForWriting(const std::string& name) override {
    OpenFile file = opened(name, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (GetFileType(handleOf(file.handle())) != FILE_TYPE_DISK) raiseError(error::badFileMode);
    return file;
  }

  // "dir\PART.tlv" gives "dir\.PART.tlv.xxxxxx", or "dir\.iso2tlv.xxxxxx"
  // for a name too long to take the eight characters more. It gets the
  // attributes a new file gets; a read-only target is not replaced (access
  // denied).
  TemporaryFile createBeside(const std::string& target) override {
    const std::wstring wide = wideOrRaise(target);
    refuseAllButAFile(wide);
    const std::size_t nameLength = wide.size() - lastPartStart(std::wstring_view(wide));
    const std::size_t start = lastPartStart(std::string_view(target));
    const std::string name = nameLength + 8 <= longestNamePart ? target.substr(start) : "iso2tlv";
    return made(target.substr(0, start) + "." + name + ".");
  }

  // Without the separator GetTempPathW ends it with, unless it is a root.
  std::string temporaryDirectory() override {
    wchar_t directory[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) return ".";
    if (length > 1 && isSeparator(directory[length - 1]) && directory[length - 2] != L':')
      --length;
    return utf8Text({directory, length});
  }

  TemporaryFile createTemporary() override {
    const std::string directory = temporaryDirectory();
    const bool root = directory.ends_with('\\') || directory.ends_with('/');
    return made(directory + (root ? "" : "\\") + "iso2tlv.");
  }

  // Through a handle of its own, so that closing the file leaves standard
  // output open; WriteFile hands the bytes over as they are.
  std::int16_t writeToStandardOutput(std::string_view bytes) override {
    const HANDLE process = GetCurrentProcess();
    HANDLE duplicate;
    if (!DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      return errorForWindowsCode(GetLastError());
    return OpenFile(*this, fileHandle(duplicate)).writeAll(bytes);
  }

  // One rename on the volume: the target's name holds the old file or the
  // new one, never neither. The rename itself is on the disk when it
  // returns.
  void replace(const std::string& from, const std::string& target) override {
    const std::wstring wideTarget = wideOrRaise(target);
    if (!MoveFileExW(wideOrRaise(from).c_str(), wideTarget.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      raiseErrorFor(GetLastError(), wideTarget);
  }

  void remove(const std::string& name) noexcept override {
    if (const std::optional<std::wstring> wide = wideName(name)) DeleteFileW(wide->c_str());
  }

  std::optional<FileIdentity> identity(const std::string& name) override {
    return identityOf(name);
  }

  bool isStandardOutput(const std::string& name) override {
    const std::optional<FileIdentity> identity = identityOf(name);
    return identity && identity == identityOf(GetStdHandle(STD_OUTPUT_HANDLE));
  }

  // With the offset given, ReadFile also moves the handle's position; no
  // handle is both read and written.
  Transfer read(FileHandle file, std::uint64_t offset, char* into, std::size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(handleOf(file), into, chunkOf(size), &got, &at)) return {got};
    if (GetLastError() == ERROR_HANDLE_EOF) return {0};
    return failedTransfer();
  }

  // Bytes as they are: no handle here translates line ends.
  Transfer write(FileHandle file, const char* data, std::size_t size) override {
    DWORD written = 0;
    if (WriteFile(handleOf(file), data, chunkOf(size), &written, nullptr)) return {written};
    return failedTransfer();
  }

  // The time of the last write, in the system's 100 ns units.
  FileStatus status(FileHandle file) override {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handleOf(file), &information)) raiseLastError();
    const auto wide = [](DWORD high, DWORD low) {
      return static_cast<std::uint64_t>(high) << 32 | low;
    };
    return {wide(information.nFileSizeHigh, information.nFileSizeLow),
            static_cast<std::int64_t>(wide(information.ftLastWriteTime.dwHighDateTime,
                                           information.ftLastWriteTime.dwLowDateTime))};
  }

  void sync(FileHandle file) override {
    if (!FlushFileBuffers(handleOf(file))) raiseLastError();
  }

  // The system writes the bytes back on its own; the sync waits for them.
  void startWriteBack(FileHandle) noexcept override {}

  // No copy between two handles that the system makes itself: the bytes go
  // through the program.
  std::optional<Transfer> sendToStandardOutput(FileHandle, std::uint64_t, std::size_t) override {
    return std::nullopt;
  }

  void close(FileHandle file) noexcept override { CloseHandle(handleOf(file)); }

 private:
  OpenFile opened(const std::string& name, DWORD access, DWORD disposition, DWORD flags) {
    const std::wstring wide = wideOrRaise(name);
    const HANDLE handle =
        CreateFileW(wide.c_str(), access, shareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) raiseErrorFor(GetLastError(), wide);
    return OpenFile(*this, fileHandle(handle));
  }

  // A new file under prefix and a unique suffix, for reading and writing.
  TemporaryFile made(const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix + uniqueSuffix();
      const std::wstring wide = wideOrRaise(name);
      const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE)
        return TemporaryFile(*this, OpenFile(*this, fileHandle(handle)), std::move(name));
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) raiseErrorFor(code, wide);
    }
    raiseError(error::platformFailure);
  }
};

}  // namespace

std::size_t fileNameStart(std::string_view name) { return lastPartStart(name); }

// Each UTF-16 unit in capitals by the invariant table, as names are
// compared (so "деталь.tlv" and "ДЕТАЛЬ.TLV" are one); bytes that are no
// UTF-8 name no file and stay as they are.
std::string comparedName(std::string_view name) {
  const std::optional<std::wstring> wide = wideName(name);
  if (!wide || wide->empty()) return std::string(name);
  const int size = static_cast<int>(wide->size());
  std::wstring capitals(wide->size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide->data(), size,
                    capitals.data(), size, nullptr, nullptr, 0) != size)
    return std::string(name);
  return utf8Text(capitals);
}

FileSystem& platformFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

}  // namespace iso2tlv
