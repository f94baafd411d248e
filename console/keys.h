#pragma once

#include <optional>

#include "console/terminal.h"

namespace iso2tlv {

// Turns the bytes a terminal sends for key presses into keys, one byte at a
// time, so that a key split over two reads still comes out whole. Knows no
// terminal: the reader feeds it what it reads and tells it when a short wait
// brought nothing more.
class KeyDecoder {
 public:
  // The key this byte completes, if any.
  std::optional<Key> feed(unsigned char byte);
  // True in the middle of a key, or right after the CR of a CR LF: the
  // reader waits only briefly for the rest, then calls pause().
  bool pending() const { return state_ != State::ground || afterCr_; }
  // No more bytes came: a lone ESC was the Esc key, a cut-off sequence one
  // ignored key.
  std::optional<Key> pause();
  // Forgets a half-read key (the typeahead it belonged to is gone).
  void reset() {
    state_ = State::ground;
    afterCr_ = false;
  }

 private:
  enum class State { ground, escape, csi, csiParameter, linuxFunctionKey, ss3, utf8 };

  std::optional<Key> finishCsi(unsigned char final);

  State state_ = State::ground;
  // The parameter bytes of the CSI sequence being read, as far as needed to
  // tell a plain Left from a modified one.
  int parameterLength_ = 0;
  unsigned char firstParameter_ = 0;
  int utf8Left_ = 0;
  // An Enter given by a CR, whose LF may follow: a terminal that sends CR LF
  // for Return, or text pasted with CR LF line ends, gives one Enter a line.
  bool afterCr_ = false;
};

}  // namespace iso2tlv
