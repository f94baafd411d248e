#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"
#include "console/screen_composer.h"
#include "console/terminal.h"
#include "textfile/stop_signal.h"

namespace iso2tlv {

// The user's terminal on standard input and output: the screen composed
// into bytes by a ScreenComposer, in the locale's character set; keys read
// raw, one at a time, without echo. Ctrl-C is the break key (and SIGTERM and
// SIGHUP end the run the same way), through the stop signals' handlers;
// Ctrl-Z stops the program with the terminal given back, and fg draws the
// whole screen again. A stop is never held up by a terminal whose reader
// froze, and a run that ends while the terminal is the shell's (after
// Ctrl-Z, or started in the background) leaves it to the shell untouched.
//
// Only one may be open at a time: signal handlers can reach only
// namespace-scope state, the stop signals' and this terminal's job-control
// link, and there is one of each.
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
  // Reads the window size after a SIGWINCH (and at open): the next frame
  // draws the whole screen, or the "too small" message.
  void takeNewSize();
  void send(std::string_view frame);
  // True while the terminal is in the program's modes and the program in
  // its foreground: only then is anything sent or set at the end.
  bool holdsTerminal() const;
  void closeDescriptors();
  // The terminal is gone (a hangup, or output refused): end the run as a
  // break does.
  void lost();

  bool open_ = false;
  std::atomic<bool>* breakRequest_ = nullptr;
  termios saved_{};  // the modes found, given back at close and at a stop
  termios raw_{};    // the program's own, taken again after a stop
  struct sigaction savedActions_[3] = {};  // SIGWINCH, SIGTSTP and SIGCONT as found
  std::optional<StopHandlers> stopHandlers_;  // Ctrl-C, SIGTERM and SIGHUP while open
  int wakePipe_[2] = {-1, -1};
  int outputFd_ = -1;
  // A stop broke off a wait for the terminal (its reader is frozen):
  // nothing more is sent, and the end does not wait for it.
  bool outputStalled_ = false;
  ScreenComposer composer_;

  KeyDecoder decoder_;
  unsigned char input_[64] = {};
  std::size_t inputLength_ = 0;
  std::size_t inputTaken_ = 0;
};

}  // namespace iso2tlv
