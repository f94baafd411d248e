#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "console/glyphs.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace iso2tlv {

// The user's terminal on standard input and output: the screen in the top
// left 80 by 25 cells, light grey on black, each byte drawn as its code page
// 866 glyph in the locale's character set; keys read raw, one at a time,
// without echo. Ctrl-C is the break key (and SIGTERM and SIGHUP end the run
// the same way); Ctrl-Z stops the program with the terminal given back, and
// fg draws the whole screen again. Plain ANSI sequences only (cursor
// position, colours, cursor shown and hidden, erase): every terminal in use
// knows them, so no terminfo.
//
// Only one may be open at a time: the signal handlers reach it through the
// process's one signal link.
class TtyTerminal : public Terminal {
 public:
  TtyTerminal();
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;
  // Closes, so that the terminal is given back even when close was missed.
  ~TtyTerminal() override;

  // True when standard input and standard output are both terminals; without
  // them there is no screen to show and no keyboard to read.
  static bool available();

  void open(std::atomic<bool>& breakRequest) override;
  // Safe to call more than once, and when open never ran.
  void close() override;
  void present(Screen& screen) override;
  Key readKey() override;
  void discardTypeahead() override;
  bool repaintDue() override;

 private:
  void installSignalHandlers();
  void restoreSignalHandlers();
  // Reads the window size after a SIGWINCH (and at open); marks a full
  // redraw, or shows the "too small" message.
  void takeNewSize();
  void appendRowChanges(const Screen& screen, int row);
  void appendCursor();
  void appendFullScreen();
  void appendTooSmallMessage();
  void appendMove(int row, int column);
  void send();
  // The terminal is gone (a hangup, or output refused): end the run as a
  // break does.
  void lost();

  GlyphTable glyphs_;
  bool open_ = false;
  std::atomic<bool>* breakRequest_ = nullptr;
  termios saved_{};  // the modes found, given back at close and at a stop
  termios raw_{};    // the program's own, taken again after a stop
  struct sigaction savedActions_[2] = {};  // SIGWINCH and SIGTSTP as found
  int wakePipe_[2] = {-1, -1};

  // What the terminal shows, or would show if it were big enough: the screen
  // as last presented.
  Screen shown_;
  int terminalRows_ = Screen::rows;
  int terminalColumns_ = Screen::columns;
  bool fits_ = true;
  bool fullRedrawDue_ = true;
  bool cursorShown_ = false;  // the terminal's cursor is visible
  bool cursorPlaced_ = false;  // and stands at shown_'s cursor cell
  std::string frame_;  // the bytes of one present, sent in one write

  KeyDecoder decoder_;
  unsigned char input_[64] = {};
  std::size_t inputLength_ = 0;
  std::size_t inputTaken_ = 0;
};

}  // namespace iso2tlv
