#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "console/screen.h"

namespace iso2tlv {

// What a terminal smaller than the screen shows instead of it (rows and
// columns as the terminal has them): its size and the size needed, worded
// and broken into rows that fit it, never inside a word or number.
std::vector<std::string> tooSmallMessage(int rows, int columns);

// The bytes that make a terminal show a Screen, composed from what it shows
// now: the screen in the top left 80 by 25 cells, light grey on black, each
// byte as its code page 866 glyph; only the cells that changed are sent, and
// the cursor is placed, shown and hidden only when that changes. Plain ANSI
// sequences (cursor position, colours, cursor shown and hidden, erase): every
// terminal in use knows them, so no terminfo. Writes nothing itself: each
// call returns one frame for the terminal to send in one write, valid until
// the next call.
class ScreenComposer {
 public:
  explicit ScreenComposer(GlyphTable glyphs);

  // The terminal as it is taken over: what it shows is unknown, so the next
  // frame draws it whole. Hides the cursor at once.
  std::string_view start();
  // The terminal's size, when it is learned and after each resize: the next
  // frame draws the whole screen again (some terminals rewrap or clear on a
  // resize), or says the terminal is too small. A terminal that tells no
  // size (0 by 0) is taken to keep the last one.
  void resize(int rows, int columns);
  // Makes the terminal show screen; clears screen.rowTouched. Changes made
  // while the terminal is too small are drawn once it is big enough.
  std::string_view present(Screen& screen);
  // The whole screen again if a resize or start made that due, else nothing:
  // for a terminal waiting for a key, where no present comes.
  std::string_view redrawIfDue();
  // The terminal given back with the screen kept: colours reset, the cursor
  // shown at the start of handBackRow, so that the shell goes on below the
  // last screen without writing over it. A terminal too small to show the
  // screen gets, instead of the size message, the screen's rows that hold
  // anything as plain lines (the final report among them), and the shell
  // goes on below them.
  std::string_view handBack();

  // Where the shell goes on when the terminal is handed back while the
  // screen fits: the row below the lowest one that holds anything but
  // blanks (1 on a blank screen; 26, below the screen, after a line end on
  // row 25); 0 behind the "too small" message.
  int handBackRow() const;
  // The bytes that hand the terminal back with the shell going on at row,
  // as handBackRow tells it. Built in place, without the heap, for a signal
  // handler that gives the terminal back while the program is stopped.
  struct HandBackBytes {
    char bytes[32];
    std::size_t length = 0;
    std::string_view text() const { return {bytes, length}; }
  };
  static HandBackBytes handBackTo(int row);

  // Whether the terminal is big enough to show the screen.
  bool fits() const { return fits_; }

 private:
  void appendRowChanges(const Screen& screen, int row);
  void appendCursor();
  void appendFullScreen();
  void appendTooSmallMessage();
  void appendPlainLines();
  void appendMove(int row, int column);
  void appendNumber(int n);

  GlyphTable glyphs_;
  Screen shown_;
  int terminalRows_ = Screen::rows;
  int terminalColumns_ = Screen::columns;
  bool fits_ = true;
  bool fullRedrawDue_ = true;
  bool cursorShown_ = false;   // the terminal's cursor is visible
  bool cursorPlaced_ = false;  // and stands at shown_'s cursor cell
  std::string frame_;
};

}  // namespace iso2tlv
