#include "console/windows_terminal.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/glyphs.h"
#include "console/platform_terminal.h"
#include "console/screen_composer.h"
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
  found &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                               ENABLE_VIRTUAL_TERMINAL_INPUT);
  return found | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
}

constexpr wchar_t kTitle[] = L"iso2tlv";

// Far more often than a person resizes a window, far less often than a
// conversion draws its bar.
constexpr ULONGLONG kWindowCheckMs = 100;

// At most this many cells in one write: older consoles refuse a write of
// more than 64 KiB.
constexpr int kCellsPerWrite = 8000;

constexpr DWORD kModifiers =
    SHIFT_PRESSED | LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// A key press as the line editor sees it, as on a terminal: a plain Left
// only, and only the characters 32 to 126 (a Cyrillic letter, Tab and the
// rest are ignored keys). A key held with Alt types nothing, as it gives no
// byte of its own on a terminal; AltGr, which the console reports as Right
// Alt with Left Ctrl, types its character. Ctrl-H gives the byte of
// Backspace, and is Backspace.
Key keyFor(const KEY_EVENT_RECORD& event) {
  const DWORD state = event.dwControlKeyState;
  const bool altGr = (state & RIGHT_ALT_PRESSED) != 0 && (state & LEFT_CTRL_PRESSED) != 0;
  if ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && !altGr)
    return Key{KeyKind::ignored, 0};
  switch (event.wVirtualKeyCode) {
    case VK_BACK: return Key{KeyKind::backspace, 0};
    case VK_LEFT:
      return Key{(event.dwControlKeyState & kModifiers) == 0 ? KeyKind::left : KeyKind::ignored, 0};
    case VK_ESCAPE: return Key{KeyKind::escape, 0};
    case VK_RETURN: return Key{KeyKind::enter, 0};
    default: break;
  }
  const wchar_t c = event.uChar.UnicodeChar;
  if (c == 8) return Key{KeyKind::backspace, 0};
  if (c >= 32 && c <= 126) return Key{KeyKind::character, static_cast<unsigned char>(c)};
  return Key{KeyKind::ignored, 0};
}

// A key of its own, not a modifier pressed alone, which types nothing.
bool isKeyOfItsOwn(const KEY_EVENT_RECORD& event) {
  switch (event.wVirtualKeyCode) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN:
      return false;
    default:
      return true;
  }
}

CHAR_INFO cellOf(const Cell& cell) {
  CHAR_INFO out{};
  // Every code page 866 glyph lies in the Basic Multilingual Plane.
  out.Char.UnicodeChar = static_cast<wchar_t>(cp866CodePoint(cell.byte));
  out.Attributes = cell.attribute;  // the PC's attribute bits are the console's
  return out;
}

int widthOf(const SMALL_RECT& r) { return r.Right - r.Left + 1; }
int heightOf(const SMALL_RECT& r) { return r.Bottom - r.Top + 1; }

}  // namespace

std::unique_ptr<Terminal> platformTerminal() {
  if (!WindowsTerminal::available()) return nullptr;
  return std::make_unique<WindowsTerminal>();
}

WindowsTerminal::WindowsTerminal()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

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
      GetConsoleCursorInfo(output_, &foundCursor_) == 0 ||
      GetConsoleScreenBufferInfo(output_, &buffer) == 0)
    raiseError(error::platformFailure);
  foundAttributes_ = buffer.wAttributes;
  // The title's length is not told: a buffer of the most it can be.
  foundTitle_.assign(32768, L'\0');
  foundTitle_.resize(GetConsoleTitleW(foundTitle_.data(), static_cast<DWORD>(foundTitle_.size())));

  // The handler comes first, so that no break finds the input's modes
  // changed and the program ending without giving them back.
  breakRequest_ = &breakRequest;
  linkStopRequest(breakRequest_);
  stopHandlers_.emplace(StopsCaught::breakEndAndHangup);
  // Keys typed while the program starts stay for the first entry.
  if (SetConsoleMode(input_, inputModeFrom(foundInputMode_)) == 0) {
    stopHandlers_.reset();
    breakRequest_ = nullptr;
    raiseError(error::platformFailure);
  }
  open_ = true;
  SetConsoleTitleW(kTitle);

  recordCount_ = recordTaken_ = 0;
  heldRepeats_ = 0;
  shown_ = Screen{};
  // The console's cursor is hidden from the start: the line editor shows it.
  cursorShown_ = true;
  showCursor(false);
  takeNewWindow();
}

void WindowsTerminal::close() {
  if (!open_) return;
  open_ = false;
  // From here a break only wakes: the request's owner may be gone already
  // when the destructor closes.
  linkStopRequest(nullptr);
  breakRequest_ = nullptr;
  // The screen stays for the shell to go on below it, at the start of the
  // row below the lowest one that holds anything (a line end on row 25 for
  // none below). Behind the "too small" message the screen's written rows
  // follow as plain lines, so that the shell shows what the operator would
  // have seen. Keys typed for the converter are not handed on to the shell.
  DWORD written = 0;
  if (fits_) {
    const int row = lowestWrittenRow(shown_) + 1;
    SetConsoleCursorPosition(output_, COORD{window_.Left, static_cast<SHORT>(window_.Top + std::min(row, Screen::rows) - 1)});
    if (row > Screen::rows) WriteConsoleW(output_, L"\r\n", 2, &written, nullptr);
  } else {
    WriteConsoleW(output_, L"\r\n", 2, &written, nullptr);
    for (int row = 1; row <= lowestWrittenRow(shown_); ++row) {
      std::wstring line;
      for (const Cell& cell : shown_.cells[row - 1]) line += cellOf(cell).Char.UnicodeChar;
      line.erase(line.find_last_not_of(L' ') + 1);
      if (line.empty()) continue;
      line += L"\r\n";
      WriteConsoleW(output_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
  }
  SetConsoleCursorInfo(output_, &foundCursor_);
  SetConsoleTitleW(foundTitle_.c_str());
  FlushConsoleInputBuffer(input_);
  SetConsoleMode(input_, foundInputMode_);
  stopHandlers_.reset();
}

SMALL_RECT WindowsTerminal::currentWindow() const {
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  if (GetConsoleScreenBufferInfo(output_, &buffer) == 0) return window_;  // keep the last one
  return buffer.srWindow;
}

void WindowsTerminal::takeNewWindow() {
  resized_ = false;
  window_ = currentWindow();
  fits_ = heightOf(window_) >= Screen::rows && widthOf(window_) >= Screen::columns;
  wholeDue_ = true;
}

// The console tells a change of its buffer's size as an input event, which
// comes only while a key is read, and a change of the window alone not at
// all: the window's size is also asked for before a frame, but at most every
// kWindowCheckMs, since asking takes a round trip to the console and a pass
// presents for a fifth of all source lines.
bool WindowsTerminal::windowChanged() {
  if (resized_) return true;
  const ULONGLONG now = GetTickCount64();
  if (now < nextWindowCheck_) return false;
  nextWindowCheck_ = now + kWindowCheckMs;
  const SMALL_RECT current = currentWindow();
  return widthOf(current) != widthOf(window_) || heightOf(current) != heightOf(window_);
}

bool WindowsTerminal::repaintDue() { return open_ && (wholeDue_ || windowChanged()); }

void WindowsTerminal::present(Screen& screen) {
  if (!open_) return;
  if (windowChanged()) takeNewWindow();
  // The rectangle of the cells that changed.
  int top = 0, bottom = 0, left = Screen::columns + 1, right = 0;
  for (int row = 1; row <= Screen::rows; ++row) {
    if (!screen.rowTouched[row - 1]) continue;
    screen.rowTouched[row - 1] = false;
    const auto& now = screen.cells[row - 1];
    auto& before = shown_.cells[row - 1];
    const auto first = std::mismatch(now.begin(), now.end(), before.begin());
    if (first.first == now.end()) continue;
    const auto last = std::mismatch(now.rbegin(), now.rend(), before.rbegin());
    if (top == 0) top = row;
    bottom = row;
    left = std::min(left, static_cast<int>(first.first - now.begin()) + 1);
    right = std::max(right, static_cast<int>(now.rend() - last.first));
    before = now;
  }
  shown_.cursorRow = screen.cursorRow;
  shown_.cursorColumn = screen.cursorColumn;
  shown_.cursorVisible = screen.cursorVisible;
  if (wholeDue_) {
    drawWhole();
  } else if (fits_) {
    if (top != 0) writeCells(top, bottom, left, right);
    placeCursor();
  }
}

void WindowsTerminal::drawWhole() {
  wholeDue_ = false;
  const int width = widthOf(window_);
  const int height = heightOf(window_);
  if (width <= 0 || height <= 0) return;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = foundAttributes_;
  cells_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), blank);
  COORD behindMessage{};
  if (fits_) {
    for (int row = 0; row < Screen::rows; ++row)
      for (int column = 0; column < Screen::columns; ++column)
        cells_[static_cast<std::size_t>(row * width + column)] = cellOf(shown_.cells[row][column]);
  } else {
    // Worded to fit the window, one message row a console row.
    const std::vector<std::string> message = tooSmallMessage(height, width);
    for (std::size_t row = 0; row < message.size(); ++row)
      for (std::size_t at = 0; at < message[row].size(); ++at)
        cells_[row * static_cast<std::size_t>(width) + at].Char.UnicodeChar =
            static_cast<wchar_t>(message[row][at]);
    const int lastRow = static_cast<int>(message.size()) - 1;
    behindMessage = COORD{static_cast<SHORT>(window_.Left + static_cast<int>(message.back().size()) % width),
                          static_cast<SHORT>(window_.Top + std::max(lastRow, 0))};
  }
  const int rowsPerWrite = std::max(1, kCellsPerWrite / width);
  for (int row = 0; row < height; row += rowsPerWrite) {
    const int rows = std::min(rowsPerWrite, height - row);
    SMALL_RECT to{window_.Left, static_cast<SHORT>(window_.Top + row), window_.Right,
                  static_cast<SHORT>(window_.Top + row + rows - 1)};
    if (WriteConsoleOutputW(output_, cells_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width),
                            COORD{static_cast<SHORT>(width), static_cast<SHORT>(rows)}, COORD{0, 0}, &to) == 0) {
      lost();
      return;
    }
  }
  if (fits_) {
    cursorAt_ = COORD{-1, -1};
    placeCursor();
  } else {
    // Hidden, where the shell goes on should the run end now.
    showCursor(false);
    SetConsoleCursorPosition(output_, behindMessage);
    cursorAt_ = behindMessage;
  }
}

void WindowsTerminal::writeCells(int top, int bottom, int left, int right) {
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  cells_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      cells_[static_cast<std::size_t>(row * width + column)] =
          cellOf(shown_.at(top + row, left + column));
  SMALL_RECT to{static_cast<SHORT>(window_.Left + left - 1), static_cast<SHORT>(window_.Top + top - 1),
                static_cast<SHORT>(window_.Left + right - 1), static_cast<SHORT>(window_.Top + bottom - 1)};
  if (WriteConsoleOutputW(output_, cells_.data(), COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)},
                          COORD{0, 0}, &to) == 0)
    lost();
}

void WindowsTerminal::placeCursor() {
  if (!shown_.cursorVisible) {
    showCursor(false);
    return;
  }
  const COORD at{static_cast<SHORT>(window_.Left + shown_.cursorColumn - 1),
                 static_cast<SHORT>(window_.Top + shown_.cursorRow - 1)};
  if (at.X != cursorAt_.X || at.Y != cursorAt_.Y) {
    SetConsoleCursorPosition(output_, at);
    cursorAt_ = at;
  }
  showCursor(true);
}

// In the shape the console had when the program started.
void WindowsTerminal::showCursor(bool visible) {
  if (visible == cursorShown_) return;
  CONSOLE_CURSOR_INFO info = foundCursor_;
  info.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(output_, &info);
  cursorShown_ = visible;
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
    if (windowChanged()) takeNewWindow();
    if (wholeDue_) drawWhole();
    // An entry the operator cannot see takes no key: while the screen does
    // not fit, keys are dropped (the break still ends the run).
    for (Key key; nextKey(key);)
      if (fits_) return key;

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
