#include "testing/memory_terminal.h"

namespace iso2tlv {

namespace {

Key keyForByte(unsigned char byte) {
  if (byte >= 32 && byte <= 126) return {KeyKind::character, byte};
  switch (byte) {
    case 8:
    case 127:
      return {KeyKind::backspace, byte};
    case 27:
      return {KeyKind::escape, byte};
    case 13:
    case 10:
      return {KeyKind::enter, byte};
    default:
      return {KeyKind::ignored, byte};
  }
}

}  // namespace

void MemoryTerminal::type(std::string_view bytes) {
  for (const char byte : bytes) press(keyForByte(static_cast<unsigned char>(byte)));
}

void MemoryTerminal::press(Key key) { script_.push_back({false, key}); }

void MemoryTerminal::pressBreak() { script_.push_back({true, {}}); }

std::string MemoryTerminal::row(int row) const {
  std::string bytes;
  for (const Cell& cell : shown_.cells.at(row - 1)) bytes.push_back(static_cast<char>(cell.byte));
  return bytes;
}

void MemoryTerminal::open(std::atomic<bool>& breakRequest) {
  if (open_) throw std::logic_error("MemoryTerminal: opened twice");
  breakRequest_ = &breakRequest;
  open_ = true;
}

void MemoryTerminal::close() {
  if (!open_) throw std::logic_error("MemoryTerminal: closed while not open");
  open_ = false;
  shown_.cursorVisible = true;  // handed back as an ordinary display has it
}

void MemoryTerminal::present(Screen& screen) {
  // Like a real terminal, only the rows marked touched are taken over, so a
  // row written without its mark shows up stale here.
  for (int r = 0; r < Screen::rows; ++r) {
    if (screen.rowTouched[r]) shown_.cells[r] = screen.cells[r];
  }
  screen.rowTouched.fill(false);
  shown_.cursorRow = screen.cursorRow;
  shown_.cursorColumn = screen.cursorColumn;
  shown_.cursorVisible = screen.cursorVisible;
  ++presents_;
  if (onPresent) onPresent(shown_);
}

Key MemoryTerminal::readKey() {
  if (script_.empty()) throw std::logic_error("MemoryTerminal: no key left in the script");
  const auto requestBreak = [this] {
    if (breakRequest_ == nullptr) throw std::logic_error("MemoryTerminal: break before open");
    breakRequest_->store(true);
  };
  if (script_.front().isBreak) {
    // The break comes while the reader waits: it wakes without a key.
    script_.pop_front();
    requestBreak();
    return {KeyKind::breakWake, 0};
  }
  const Key key = script_.front().key;
  script_.pop_front();
  if (!script_.empty() && script_.front().isBreak) {
    // Pressed right after this key: requested before the key is acted on.
    script_.pop_front();
    requestBreak();
  }
  return key;
}

void MemoryTerminal::discardTypeahead() {
  for (const Step& step : script_) {
    if (!step.isBreak) ++discarded_;
  }
  script_.clear();
}

}  // namespace iso2tlv
