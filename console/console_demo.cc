// Drives the console on the real terminal for the tmux test: a few texts at
// known places, one entry echoed back, then a second entry that waits for
// Ctrl-C. Not installed.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/tty_terminal.h"
#include "textfile/failure.h"
#include "textfile/text_file.h"

using namespace iso2tlv;

int main() {
  if (!TtyTerminal::available()) {
    std::fputs("console_demo: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  TtyTerminal terminal;
  TextFileTable files;
  Console console(terminal, files);
  try {
    console.openConsole();
    console.clearScreen();
    console.moveCursor(2, 5);
    console.writeText("\x8f\xe0\xa8\xa2\xa5\xe2, \x8c\xa8\xe0!");  // "Привет, Мир!"
    console.moveCursor(4, 5);
    console.writeText(std::string(10, '\xb2') + std::string(10, '\xb0'));  // ▓ then ░
    console.moveCursor(6, 5);
    console.writeNumber(42);
    console.moveCursor(1, 80);
    console.writeText("A");  // the region's top right corner
    console.moveCursor(25, 79);
    console.writeText("Z");  // and its bottom row
    console.moveCursor(8, 5);
    console.writeText("Entry: ");
    const std::string entry = console.readEntry();
    console.moveCursor(10, 5);
    console.writeText("[" + entry + "]");
    console.moveCursor(12, 5);
    console.writeText("Ctrl-C: ");
    console.readEntry();
    console.closeConsole();
  } catch (const BreakExit&) {
    return 0;
  } catch (const Failure& failure) {
    console.closeConsole();
    std::fprintf(stderr, "console_demo: error %d\n", failure.code);
    return 1;
  }
  return 0;
}
