#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/screen_composer.h"
#include "console/terminal.h"

namespace iso2tlv {

// The Windows console the program runs in: the screen composed into
// virtual terminal sequences by a ScreenComposer, in UTF-16, so that the
// code page 866 glyphs show whatever the console's code pages; keys read as
// the console's key events. Ctrl-C and Ctrl-Break are the break key (and a
// close, a logoff or a shutdown ends the run the same way), through the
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
  // The window's size in cells, rows and columns.
  COORD windowSize() const;
  void takeNewSize();
  void send(std::string_view frame);
  // The key the next input record (or the rest of a held key's repeats)
  // makes, if any, without waiting.
  bool nextKey(Key& key);
  // The console is gone: end the run as a break does.
  void lost();

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  bool open_ = false;
  std::atomic<bool>* breakRequest_ = nullptr;
  // What the console was found with, given back at close.
  DWORD foundInputMode_ = 0;
  DWORD foundOutputMode_ = 0;
  CONSOLE_CURSOR_INFO foundCursor_{};
  WORD foundAttributes_ = 0;
  std::wstring foundTitle_;

  ScreenComposer composer_;
  std::wstring wide_;  // the frame in UTF-16
  COORD shownSize_{};  // the window's size the composer was last told
  bool resized_ = false;

  INPUT_RECORD records_[64] = {};
  DWORD recordCount_ = 0;
  DWORD recordTaken_ = 0;
  Key held_{};       // a key held down: the console reports its repeats in one record
  WORD heldRepeats_ = 0;
};

}  // namespace iso2tlv
