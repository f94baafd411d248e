// Runs a program in the Windows console it is started in, and writes what
// the program must give back of that console into one file before and one
// after it: both modes, both code pages, the cursor's shape and visibility,
// the colours and the title. Exits with the program's exit code. For the
// real-console test, which compares the two files; not installed.
//
// Usage: console_witness BEFORE AFTER PROGRAM
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  std::string out(text.size() * 3, '\0');
  out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                          out.data(), static_cast<int>(out.size()), nullptr,
                                                          nullptr)));
  return out;
}

bool writeState(const wchar_t* path) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  if (GetConsoleMode(input, &inputMode) == 0 || GetConsoleMode(output, &outputMode) == 0 ||
      GetConsoleCursorInfo(output, &cursor) == 0 || GetConsoleScreenBufferInfo(output, &buffer) == 0)
    return false;
  std::wstring title(32768, L'\0');
  title.resize(GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size())));
  FILE* file = _wfopen(path, L"wb");
  if (file == nullptr) return false;
  std::fprintf(file, "input mode %#lx\noutput mode %#lx\ncode pages %u %u\ncursor %lu %s\ncolours %#x\ntitle %s\n",
               inputMode, outputMode, GetConsoleCP(), GetConsoleOutputCP(), cursor.dwSize,
               cursor.bVisible ? "shown" : "hidden", buffer.wAttributes, utf8(title).c_str());
  return std::fclose(file) == 0;
}

// The break keys reach every program in the console: this one lets the
// program it runs act on them and end, and goes on to write the state after.
BOOL WINAPI outlastBreak(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: console_witness BEFORE AFTER PROGRAM\n", stderr);
    return 2;
  }
  SetConsoleCtrlHandler(outlastBreak, TRUE);
  if (!writeState(argv[1])) {
    std::fputs("console_witness: not run in a console\n", stderr);
    return 2;
  }
  std::wstring commandLine = L"\"" + std::wstring(argv[3]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process) == 0) {
    std::fputs("console_witness: the program does not start\n", stderr);
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (!writeState(argv[2])) return 2;
  return static_cast<int>(exitCode);
}
