#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "testing/captured_output.h"

namespace iso2tlv {

namespace {

// The C runtime's descriptor and the system's standard handle both: the
// program writes a bore program to the handle, its messages through the
// runtime.
void redirect(int from, int to, DWORD standardHandle) {
  _dup2(from, to);
  SetStdHandle(standardHandle, reinterpret_cast<HANDLE>(_get_osfhandle(to)));
}

}  // namespace

CapturedOutput::CapturedOutput(const std::filesystem::path& out, const std::filesystem::path& err,
                               bool append)
    : savedOut_((std::cout.flush(), std::cerr.flush(), std::fflush(nullptr), _dup(1))),
      savedErr_(_dup(2)) {
  // Binary, as the program's own streams are; appended to as cmd's >> does,
  // from the end the file has.
  const int outFile = _wopen(out.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY |
                                              (append ? _O_APPEND : _O_TRUNC),
                             _S_IREAD | _S_IWRITE);
  if (append) _lseeki64(outFile, 0, SEEK_END);
  const int errFile =
      _wopen(err.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_TRUNC, _S_IREAD | _S_IWRITE);
  redirect(outFile, 1, STD_OUTPUT_HANDLE);
  redirect(errFile, 2, STD_ERROR_HANDLE);
  _close(outFile);
  _close(errFile);
}

CapturedOutput::~CapturedOutput() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  redirect(savedOut_, 1, STD_OUTPUT_HANDLE);
  redirect(savedErr_, 2, STD_ERROR_HANDLE);
  _close(savedOut_);
  _close(savedErr_);
}

}  // namespace iso2tlv
