#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "app/program_start.h"
#include "textfile/windows_names.h"

namespace iso2tlv {

// argc and argv are the C runtime's reading of the command line in the
// ANSI code page, which loses every character outside it.
std::vector<std::string> startProgram(int, char**) {
  _setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> taken;
  for (int at = 1; at < count; ++at) taken.push_back(utf8Text(arguments[at]));
  LocalFree(arguments);
  return taken;
}

}  // namespace iso2tlv
