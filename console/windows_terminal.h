#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/terminal.h"
#include "textfile/stop_signal.h"

namespace iso2tlv {

// The Windows console the program runs in: the screen written as cells of
// UTF-16 characters and PC attributes into the top left 80 by 25 cells of
// the console's window, so that the code page 866 glyphs show whatever the
// console's code pages are; only the cells that changed are written, and the
// cursor is placed, shown and hidden only when that changes. Keys are read
// as the console's key events. Ctrl-C and Ctrl-Break are the break key (and
// a close, a logoff or a shutdown ends the run the same way), through the
// stop module's console handler.
//
// Only one may be open at a time: the stop module's handler is one.
class WindowsTerminal : public Terminal {
 public:
  WindowsTerminal();
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;
  // Closes, so that the console is given back even when close was missed.
  ~WindowsTerminal() override;

  // True when standard input and standard output are both the console.
  static bool available();

  void open(std::atomic<bool>& breakRequest) override;
  // Safe to call more than once, and when open never ran.
  void close() override;
  void present(Screen& screen) override;
  Key readKey() override;
  void discardTypeahead() override;
  bool repaintDue() override;

 private:
  SMALL_RECT currentWindow() const;
  // The window's size is not the one last taken.
  bool windowChanged();
  // Takes the window as it is now: the next frame draws it whole, or says
  // it is too small.
  void takeNewWindow();
  // The whole window: the screen in its top left corner and blanks in the
  // console's own colours around it, or the "too small" message.
  void drawWhole();
  // Writes the screen's cells in rows top to bottom, columns left to right
  // (counted from 1) at their place in the window.
  void writeCells(int top, int bottom, int left, int right);
  void placeCursor();
  void showCursor(bool visible);
  // The key the next input record (or the rest of a held key's repeats)
  // makes, if any, without waiting.
  bool nextKey(Key& key);
  // The console is gone: end the run as a break does.
  void lost();

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  bool open_ = false;
  std::atomic<bool>* breakRequest_ = nullptr;
  std::optional<StopHandlers> stopHandlers_;  // Ctrl-C, Ctrl-Break and a close while open
  // What the console was found with, given back at close. The output's
  // modes and the code pages are never changed.
  DWORD foundInputMode_ = 0;
  CONSOLE_CURSOR_INFO foundCursor_{};
  WORD foundAttributes_ = 0;  // the colours outside the screen
  std::wstring foundTitle_;

  Screen shown_;        // what the window shows, when it fits
  SMALL_RECT window_{};  // the window's cells in the console's buffer, as last taken
  bool fits_ = true;
  bool wholeDue_ = true;
  bool resized_ = false;  // the console reported a new buffer size
  ULONGLONG nextWindowCheck_ = 0;  // GetTickCount64's time for the next look at the window
  bool cursorShown_ = false;
  COORD cursorAt_{-1, -1};  // where the console's cursor was last put
  std::vector<CHAR_INFO> cells_;

  INPUT_RECORD records_[64] = {};
  DWORD recordCount_ = 0;
  DWORD recordTaken_ = 0;
  Key held_{};  // a key held down: the console reports its repeats in one record
  WORD heldRepeats_ = 0;
};

}  // namespace iso2tlv
