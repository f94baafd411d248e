#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/terminal.h"

namespace iso2tlv {

// A terminal for tests: keys come from a script, and what it shows can be
// read back cell by cell.
class MemoryTerminal : public Terminal {
 public:
  // Queues each byte as the key a keyboard would give for it: 32 to 126 a
  // character, 8 and 127 Backspace, 27 Esc, 13 and 10 Enter, anything else a
  // key the editor ignores.
  void type(std::string_view bytes);
  void press(Key key);
  // The break key, pressed right after the key queued before it has been
  // read (or at once, if the script starts with it).
  void pressBreak();

  // Called after every present with the screen as now shown: a test can
  // request a break or look at the screen at any moment.
  std::function<void(const Screen&)> onPresent;

  const Screen& shown() const { return shown_; }
  // The 80 bytes of a row as shown, counted from 1.
  std::string row(int row) const;
  bool isOpen() const { return open_; }
  int presentCount() const { return presents_; }
  int discardedKeys() const { return discarded_; }

  void open(std::atomic<bool>& breakRequest) override;
  void close() override;
  void present(Screen& screen) override;
  // Throws std::logic_error when the script has run out of keys, so a test
  // that types too little fails instead of hanging.
  Key readKey() override;
  void discardTypeahead() override;

 private:
  struct Step {
    bool isBreak = false;
    Key key;
  };
  std::deque<Step> script_;
  std::atomic<bool>* breakRequest_ = nullptr;
  Screen shown_;
  bool open_ = false;
  int presents_ = 0;
  int discarded_ = 0;
};

}  // namespace iso2tlv
