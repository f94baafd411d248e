#pragma once

#include <atomic>

#include "console/screen.h"

namespace iso2tlv {

// What the line editor gets from the keyboard: keys it acts on, keys it
// ignores, and a wake-up when a break has been requested while it waited.
enum class KeyKind { character, backspace, left, escape, enter, ignored, breakWake };

struct Key {
  KeyKind kind = KeyKind::ignored;
  unsigned char byte = 0;  // for KeyKind::character: 32 to 126
};

// Where the console shows its screen and reads its keys: the user's terminal,
// or a scripted one in tests.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Takes the display as it is found; the break key from now on sets
  // breakRequest asynchronously (and wakes a waiting readKey).
  virtual void open(std::atomic<bool>& breakRequest) = 0;
  // Gives the display back as it was found, cursor shown, screen contents
  // kept, the shell going on below them.
  virtual void close() = 0;
  // Makes the display show screen: cells, cursor place and visibility. Sends
  // only what changed since the last call, and clears screen.rowTouched.
  virtual void present(Screen& screen) = 0;
  // Waits for the next key; returns KeyKind::breakWake once breakRequest is
  // set, without taking a key. Keys typed while the display is too small to
  // show the screen are dropped: they would go into an entry the operator
  // cannot see.
  virtual Key readKey() = 0;
  // Drops every key typed ahead and not yet read.
  virtual void discardTypeahead() = 0;
  // True when the display must be drawn again whole though the screen did
  // not change (it was resized, or given back while the program was
  // stopped): the next present does it.
  virtual bool repaintDue() { return false; }
};

}  // namespace iso2tlv
