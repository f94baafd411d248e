#include <windows.h>

#include <initializer_list>

#include "textfile/process_start.h"

namespace iso2tlv {

namespace {
bool outputWasClosed = false;
}  // namespace

// Files on Windows are handles, never numbered after the standard ones, so
// an open file cannot take a missing one's place. A missing one (a program
// started without a console and without handles) is given the null device
// all the same, so that what is printed goes nowhere, as on POSIX, instead
// of failing as standard output that cannot be written.
bool prepareProcess() {
  for (const DWORD standard : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE found = GetStdHandle(standard);
    if (found != nullptr && found != INVALID_HANDLE_VALUE) continue;
    if (standard == STD_OUTPUT_HANDLE) outputWasClosed = true;
    const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE || !SetStdHandle(standard, null)) return false;
  }
  return true;
}

bool standardOutputWasClosed() { return outputWasClosed; }

}  // namespace iso2tlv
