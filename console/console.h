#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/terminal.h"
#include "textfile/failure.h"

namespace iso2tlv {

class TextFileTable;

// Thrown by checkBreak once the break has ended the run (files closed,
// console closed). Not a failure: only main catches it, and exits with 0.
struct BreakExit {};

// The converter's screen and keyboard: the operations write into the screen
// model and present it on the terminal before they return.
class Console {
 public:
  Console(Terminal& terminal, TextFileTable& files);

  void openConsole();
  void closeConsole();

  void clearScreen();
  // Inline, as the break check and the present test: the progress row
  // moves the cursor twice and checks for a break for a fifth of all source
  // lines.
  void moveCursor(int row, int column) {  // error 5 outside 1..25 / 1..80
    if (row < 1 || row > Screen::rows || column < 1 || column > Screen::columns)
      raiseError(error::outOfRange);
    setCursor(row, column);
    show();
  }
  void writeText(std::string_view text);
  void endLine();
  void writeNumber(float value);  // error 6 for infinity or NaN
  // The line editor at the cursor, a line end after Enter, then the first
  // field of the typed line (a quoted field without its quote marks).
  std::string readEntry();

  // Safe from a signal handler or another thread.
  void requestBreak() noexcept { breakRequest_.store(true); }
  void clearBreakRequest() noexcept { breakRequest_.store(false); }
  // Ends the run when a break is pending: closes all files, closes the
  // console, throws BreakExit.
  void checkBreak() {
    // A plain load first: this runs before every screen write.
    if (breakRequest_.load(std::memory_order_relaxed)) endByBreak();
  }

  const Screen& screen() const { return screen_; }
  // How often the screen's cells have changed: while the count stays, they
  // hold what they held when it was taken.
  std::uint64_t cellChanges() const { return cellChanges_; }

 private:
  // Presents the screen when something shown changed since the last present.
  void show() {
    // A conversion writes the same progress row again and again; a display
    // that lost its contents meanwhile is drawn again at the next of them.
    if (stale_ || terminal_.repaintDue()) present();
  }
  void present();
  [[noreturn]] void endByBreak();
  void setCursor(int row, int column) {
    screen_.cursorRow = row;
    screen_.cursorColumn = column;
    // A hidden cursor's place reaches the terminal with the next present.
    if (screen_.cursorVisible) stale_ = true;
  }
  void touchRow(int row);
  void writeFitted(std::string_view text);
  void placeBytes(std::string_view bytes);
  void lineEnd();
  void eraseBehindCursor();

  Terminal& terminal_;
  TextFileTable& files_;
  Screen screen_;
  std::atomic<bool> breakRequest_{false};
  bool open_ = false;
  bool stale_ = false;  // the terminal has not been shown the model's latest state
  std::uint64_t cellChanges_ = 0;
};

// The printed form of a number: sign position, digits, one blank. Held in
// place, without the heap: a percentage is printed for a fifth of all
// source lines. The largest single's 39 digits fit.
struct PrintedForm {
  char bytes[48];
  std::size_t length = 0;
  std::string_view text() const { return {bytes, length}; }
};
PrintedForm printedForm(float value);  // error 6 for infinity or NaN

}  // namespace iso2tlv
