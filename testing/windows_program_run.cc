#include <windows.h>

#include <cstdio>

#include "testing/program_run.h"
#include "textfile/windows_names.h"

namespace iso2tlv {

namespace {

// One argument as CommandLineToArgvW reads it back: in quotes, with each
// quote and the backslashes before one doubled up.
std::wstring quoted(const std::wstring& argument) {
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

HANDLE inherited(const std::filesystem::path& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& directory, const std::filesystem::path& out,
               const std::filesystem::path& err, bool appendOut) {
  std::wstring commandLine = quoted(program.wstring());
  for (const std::string& argument : arguments)
    commandLine += L" " + quoted(wideName(argument).value_or(L"?"));
  // Appending writes every byte at the end, as >> does.
  const HANDLE in = inherited("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE outFile = appendOut ? inherited(out, FILE_APPEND_DATA, OPEN_ALWAYS)
                                   : inherited(out, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE errFile = inherited(err, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = outFile;
  startup.hStdError = errFile;
  // Now and then, on a loaded machine, Wine fails a start that works the
  // next time (CI saw it once in some thousands of runs): such a failure
  // is named and the start tried once more, as testing/wine_run.sh does
  // for a program that Wine ends at once.
  PROCESS_INFORMATION process{};
  bool started = false;
  for (int attempt = 1; attempt <= 2 && !started; ++attempt) {
    started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, directory.c_str(), &startup, &process);
    if (!started)
      std::fprintf(stderr, "runProgram: starting %s failed with error %lu (attempt %d)\n",
                   program.string().c_str(), GetLastError(), attempt);
  }
  for (const HANDLE handle : {in, outFile, errFile}) CloseHandle(handle);
  if (!started) return -1;
  DWORD exitCode = 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  const bool ended = GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return ended ? static_cast<int>(exitCode) : -1;
}

}  // namespace iso2tlv
