#include "console/windows_terminal.h"

#include <iterator>
#include <memory>

#include "console/platform_terminal.h"
#include "textfile/failure.h"
#include "textfile/stop_signal.h"
#include "textfile/windows_stop_signal.h"

namespace iso2tlv {
namespace {

// The console's own line editing and echo are off, its handling of Ctrl-C
// stays on (Ctrl-C and Ctrl-Break then reach the stop module's handler,
// never the key read), resizes are reported, and keys come as key events
// rather than as sequences. Quick edit and the rest are left as found.
DWORD inputModeFrom(DWORD found) {
  found &= ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
             ENABLE_VIRTUAL_TERMINAL_INPUT);
  return found | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
}

// The composer's sequences are understood; a glyph in the last column of
// the bottom row waits for the next one to wrap, as on a terminal, instead
// of scrolling the window at once.
DWORD outputModeFrom(DWORD found) {
  return found | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
         ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
}

constexpr wchar_t kTitle[] = L"iso2tlv";

constexpr DWORD kModifiers =
    SHIFT_PRESSED | LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// A key press as the line editor sees it, as on a terminal: a plain Left
// only, and only the characters 32 to 126 (a Cyrillic letter, Tab and the
// rest are ignored keys).
Key keyFor(const KEY_EVENT_RECORD& event) {
  switch (event.wVirtualKeyCode) {
    case VK_BACK: return Key{KeyKind::backspace, 0};
    case VK_LEFT:
      return Key{(event.dwControlKeyState & kModifiers) == 0 ? KeyKind::left : KeyKind::ignored, 0};
    case VK_ESCAPE: return Key{KeyKind::escape, 0};
    case VK_RETURN: return Key{KeyKind::enter, 0};
    default: break;
  }
  const wchar_t c = event.uChar.UnicodeChar;
  if (c >= 32 && c <= 126) return Key{KeyKind::character, static_cast<unsigned char>(c)};
  return Key{KeyKind::ignored, 0};
}

// A key of its own: not a modifier pressed alone, which types nothing.
bool isKeyOfItsOwn(const KEY_EVENT_RECORD& event) {
  switch (event.wVirtualKeyCode) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::unique_ptr<Terminal> platformTerminal() {
  if (!WindowsTerminal::available()) return nullptr;
  return std::make_unique<WindowsTerminal>();
}

WindowsTerminal::WindowsTerminal()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)),
      composer_(GlyphTable()) {}

WindowsTerminal::~WindowsTerminal() { close(); }

bool WindowsTerminal::available() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void WindowsTerminal::open(std::atomic<bool>& breakRequest) {
  if (open_) return;
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  if (GetConsoleMode(input_, &foundInputMode_) == 0 ||
      GetConsoleMode(output_, &foundOutputMode_) == 0 ||
      GetConsoleCursorInfo(output_, &foundCursor_) == 0 ||
      GetConsoleScreenBufferInfo(output_, &buffer) == 0)
    raiseError(error::platformFailure);
  foundAttributes_ = buffer.wAttributes;
  // The title's length is not told: a buffer of the most it can be.
  foundTitle_.assign(32768, L'\0');
  foundTitle_.resize(GetConsoleTitleW(foundTitle_.data(), static_cast<DWORD>(foundTitle_.size())));

  // The handler comes first, so that no break finds the console's modes
  // changed and the program ending without giving them back.
  breakRequest_ = &breakRequest;
  linkStopRequest(breakRequest_);
  installStopHandlers(ClosedPipe::leftAsFound);
  // Keys typed while the program starts stay for the first entry.
  if (SetConsoleMode(input_, inputModeFrom(foundInputMode_)) == 0 ||
      SetConsoleMode(output_, outputModeFrom(foundOutputMode_)) == 0) {
    // A console without virtual terminal sequences (the legacy console).
    SetConsoleMode(input_, foundInputMode_);
    restoreStopHandlers();
    breakRequest_ = nullptr;
    raiseError(error::platformFailure);
  }
  open_ = true;
  SetConsoleTitleW(kTitle);

  recordCount_ = recordTaken_ = 0;
  heldRepeats_ = 0;
  takeNewSize();
  send(composer_.start());
}

void WindowsTerminal::close() {
  if (!open_) return;
  open_ = false;
  // From here a break only wakes: the request's owner may be gone already
  // when the destructor closes.
  linkStopRequest(nullptr);
  breakRequest_ = nullptr;
  // The screen stays for the shell to go on below it; colours, cursor and
  // title as they were, keys typed for the converter not handed on to the
  // shell.
  send(composer_.handBack());
  SetConsoleTextAttribute(output_, foundAttributes_);
  SetConsoleCursorInfo(output_, &foundCursor_);
  SetConsoleTitleW(foundTitle_.c_str());
  FlushConsoleInputBuffer(input_);
  SetConsoleMode(output_, foundOutputMode_);
  SetConsoleMode(input_, foundInputMode_);
  restoreStopHandlers();
}

COORD WindowsTerminal::windowSize() const {
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  if (GetConsoleScreenBufferInfo(output_, &buffer) == 0) return COORD{0, 0};  // tells no size
  return COORD{static_cast<SHORT>(buffer.srWindow.Right - buffer.srWindow.Left + 1),
               static_cast<SHORT>(buffer.srWindow.Bottom - buffer.srWindow.Top + 1)};
}

void WindowsTerminal::takeNewSize() {
  resized_ = false;
  shownSize_ = windowSize();
  composer_.resize(shownSize_.Y, shownSize_.X);
}

// The console tells a change of its buffer's size as an input event, which
// comes only while a key is read, and a change of the window alone not at
// all: the window's size is also looked at before each frame.
bool WindowsTerminal::repaintDue() {
  if (!open_) return false;
  const COORD now = windowSize();
  return resized_ || now.X != shownSize_.X || now.Y != shownSize_.Y;
}

void WindowsTerminal::present(Screen& screen) {
  if (!open_) return;
  if (repaintDue()) takeNewSize();
  send(composer_.present(screen));
}

// One write for the whole frame, so the console never shows half of it.
void WindowsTerminal::send(std::string_view frame) {
  if (frame.empty()) return;
  const int length = static_cast<int>(frame.size());
  wide_.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, frame.data(), length, nullptr, 0)));
  MultiByteToWideChar(CP_UTF8, 0, frame.data(), length, wide_.data(), static_cast<int>(wide_.size()));
  const wchar_t* from = wide_.data();
  DWORD left = static_cast<DWORD>(wide_.size());
  while (left > 0) {
    DWORD written = 0;
    if (WriteConsoleW(output_, from, left, &written, nullptr) == 0 || written == 0) {
      lost();
      return;
    }
    from += written;
    left -= written;
  }
}

void WindowsTerminal::lost() {
  if (breakRequest_ != nullptr) breakRequest_->store(true);
}

bool WindowsTerminal::nextKey(Key& key) {
  while (heldRepeats_ == 0 && recordTaken_ < recordCount_) {
    const INPUT_RECORD& record = records_[recordTaken_++];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized_ = true;
    } else if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
               isKeyOfItsOwn(record.Event.KeyEvent)) {
      held_ = keyFor(record.Event.KeyEvent);
      heldRepeats_ = record.Event.KeyEvent.wRepeatCount;
    }
  }
  if (heldRepeats_ == 0) return false;
  --heldRepeats_;
  key = held_;
  return true;
}

Key WindowsTerminal::readKey() {
  for (;;) {
    if (breakRequest_ == nullptr || breakRequest_->load()) return Key{KeyKind::breakWake, 0};
    if (repaintDue()) takeNewSize();
    if (const std::string_view redraw = composer_.redrawIfDue(); !redraw.empty()) send(redraw);
    if (Key key; nextKey(key)) return key;

    const HANDLE waits[2] = {input_, stopWakeEvent()};
    const DWORD ready = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (ready == WAIT_OBJECT_0) {
      recordTaken_ = 0;
      if (ReadConsoleInputW(input_, records_, static_cast<DWORD>(std::size(records_)), &recordCount_) == 0) {
        recordCount_ = 0;
        lost();
      }
    } else if (ready != WAIT_OBJECT_0 + 1) {
      lost();
    }
  }
}

void WindowsTerminal::discardTypeahead() {
  // Only a break that ends the run discards keys.
  FlushConsoleInputBuffer(input_);
  recordCount_ = recordTaken_ = 0;
  heldRepeats_ = 0;
}

}  // namespace iso2tlv
