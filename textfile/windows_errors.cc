/*
 * Two switches over the same Windows codes: one gives a number for every code, the other adds
 * words for a few. raiseErrorFor in the file system asks for the words first and raises them with
 * the number; failed transfers carry the number alone.
 */
#include "textfile/windows_errors.h"

#include <windows.h>

#include "textfile/failure.h"

namespace iso2tlv {

std::int16_t errorForWindowsCode(std::uint32_t code) {
  switch (code) {
    // A drive that is not there counts as a missing file, as it does in raiseErrorFor.
    case ERROR_FILE_NOT_FOUND: case ERROR_INVALID_DRIVE: case ERROR_NO_MORE_FILES:
      return error::fileNotFound;
    case ERROR_PATH_NOT_FOUND: return error::pathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return error::tooManyFiles;
    // For a call given a name, raiseErrorFor has already picked out a denied directory.
    case ERROR_ACCESS_DENIED: case ERROR_CURRENT_DIRECTORY: return error::accessDenied;
    case ERROR_NOT_ENOUGH_MEMORY: return error::outOfMemory;
    case ERROR_NOT_SAME_DEVICE: return error::notSameDevice;
    // The device failures, 19 to 31.
    case ERROR_WRITE_PROTECT: return error::writeProtected;
    case ERROR_BAD_UNIT: case ERROR_GEN_FAILURE: return error::deviceIoError;
    case ERROR_NOT_READY: return error::driveNotReady;
    case ERROR_CRC: case ERROR_SEEK: case ERROR_NOT_DOS_DISK: case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT: case ERROR_READ_FAULT:
      return error::mediumError;
    case ERROR_OUT_OF_PAPER: return error::outOfPaper;
    // A write refused for a full disk, as a short write is.
    case ERROR_HANDLE_DISK_FULL: case ERROR_DISK_FULL: return error::diskFull;
    // The unknown command (22) and the bad request length (24) among them.
    default: return error::platformFailure;
  }
}

const char* reasonForWindowsCode(std::uint32_t code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION: return "in use by another program (sharing violation)";
    case ERROR_LOCK_VIOLATION: return "locked by another program";
    case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_FILENAME_EXCED_RANGE:
      return "bad file name";
    case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME: return "no such network path";
    // Null makes raiseErrorFor raise the number without words. The others are literals, which
    // nobody has to free.
    default: return nullptr;
  }
}

}  // namespace iso2tlv
