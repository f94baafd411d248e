#include "console/keys.h"

#include <utility>

namespace iso2tlv {
namespace {

constexpr unsigned char kEsc = 0x1B;

Key keyOf(KeyKind kind) { return Key{kind, 0}; }

// How many continuation bytes follow a UTF-8 lead byte; 0 for a byte that
// cannot start a character.
int continuationBytes(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }
// Bytes that may stand inside an escape sequence; anything else cuts it off.
bool isSequenceByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

std::optional<Key> KeyDecoder::feed(unsigned char byte) {
  if (std::exchange(afterCr_, false) && byte == 10) return std::nullopt;
  switch (state_) {
    case State::ground:
      break;

    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        parameterLength_ = 0;
        return std::nullopt;
      }
      if (byte == 'O') {
        state_ = State::ss3;
        return std::nullopt;
      }
      // Esc pressed twice: the first one is a key, the second may start a
      // sequence (some terminals send Alt-Left as ESC ESC [ D).
      if (byte == kEsc) return keyOf(KeyKind::escape);
      // Alt with a multi-byte character: consume the character whole.
      if (byte >= 0x80) {
        state_ = State::ground;
        break;
      }
      // Alt with any other key: one key, ignored.
      state_ = State::ground;
      return keyOf(KeyKind::ignored);

    case State::csi:
      // The Linux console's F1 to F5: ESC [ [ A to E.
      if (byte == '[') {
        state_ = State::linuxFunctionKey;
        return std::nullopt;
      }
      state_ = State::csiParameter;
      [[fallthrough]];

    case State::csiParameter:
      if (!isSequenceByte(byte)) {
        state_ = State::ground;  // cut off: the byte stands for itself
        break;
      }
      if (byte >= 0x40) {
        state_ = State::ground;
        return finishCsi(byte);
      }
      if (parameterLength_++ == 0) firstParameter_ = byte;
      return std::nullopt;

    case State::linuxFunctionKey:
    case State::ss3:
      if (!isSequenceByte(byte)) {
        state_ = State::ground;
        break;
      }
      {
        const bool left = state_ == State::ss3 && byte == 'D';
        state_ = State::ground;
        return keyOf(left ? KeyKind::left : KeyKind::ignored);
      }

    case State::utf8:
      if (!isContinuation(byte)) {
        state_ = State::ground;  // a broken character: the byte starts afresh
        break;
      }
      if (--utf8Left_ > 0) return std::nullopt;
      state_ = State::ground;
      return keyOf(KeyKind::ignored);
  }

  // A byte that starts a key.
  if (byte >= 32 && byte <= 126) return Key{KeyKind::character, byte};
  if (byte == 127 || byte == 8) return keyOf(KeyKind::backspace);
  if (byte == 13 || byte == 10) {
    afterCr_ = byte == 13;
    return keyOf(KeyKind::enter);
  }
  if (byte == kEsc) {
    state_ = State::escape;
    return std::nullopt;
  }
  if (const int more = continuationBytes(byte); more > 0) {
    state_ = State::utf8;
    utf8Left_ = more;
    return std::nullopt;
  }
  return keyOf(KeyKind::ignored);
}

// Only the plain Left arrow (ESC [ D, or ESC [ 1 D) erases: with Ctrl, Alt or
// Shift held it means a word or selection move elsewhere, and a key that
// deletes what was typed should not fire by surprise.
std::optional<Key> KeyDecoder::finishCsi(unsigned char final) {
  const bool plain = parameterLength_ == 0 || (parameterLength_ == 1 && firstParameter_ == '1');
  return keyOf(final == 'D' && plain ? KeyKind::left : KeyKind::ignored);
}

std::optional<Key> KeyDecoder::pause() {
  const State was = state_;
  state_ = State::ground;
  afterCr_ = false;
  switch (was) {
    case State::ground:
      return std::nullopt;
    case State::escape:
      return keyOf(KeyKind::escape);
    default:
      return keyOf(KeyKind::ignored);
  }
}

}  // namespace iso2tlv
