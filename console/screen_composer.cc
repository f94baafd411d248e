#include "console/screen_composer.h"

#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>
#include <utility>

namespace iso2tlv {
namespace {

constexpr std::string_view kResetAttributes = "\x1b[0m";
// Light grey on black, PC attribute 7: set outright, not left to the
// terminal's default colours.
constexpr std::string_view kLightGreyOnBlack = "\x1b[0;37;40m";
constexpr std::string_view kClearTerminal = "\x1b[H\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// Cells are two bytes without padding, so a row compares as memory.
static_assert(std::has_unique_object_representations_v<Cell>);
bool sameCells(const std::array<Cell, Screen::columns>& a,
               const std::array<Cell, Screen::columns>& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

}  // namespace

ScreenComposer::ScreenComposer(GlyphTable glyphs) : glyphs_(std::move(glyphs)) {}

std::string_view ScreenComposer::start() {
  shown_ = Screen{};
  fullRedrawDue_ = true;
  frame_.assign(kHideCursor);
  cursorShown_ = false;
  cursorPlaced_ = false;
  return frame_;
}

void ScreenComposer::resize(int rows, int columns) {
  if (rows > 0 && columns > 0) {
    terminalRows_ = rows;
    terminalColumns_ = columns;
  }
  fits_ = terminalRows_ >= Screen::rows && terminalColumns_ >= Screen::columns;
  fullRedrawDue_ = true;
}

std::string_view ScreenComposer::present(Screen& screen) {
  frame_.clear();
  const bool sendChanges = fits_ && !fullRedrawDue_;
  for (int row = 1; row <= Screen::rows; ++row) {
    if (!screen.rowTouched[row - 1]) continue;
    screen.rowTouched[row - 1] = false;
    // A scroll marks every row, and blank rows often move onto blank rows:
    // a row that did not change is passed over in one compare.
    if (sameCells(screen.cells[row - 1], shown_.cells[row - 1])) continue;
    if (sendChanges) appendRowChanges(screen, row);
    shown_.cells[row - 1] = screen.cells[row - 1];
  }
  if (screen.cursorRow != shown_.cursorRow || screen.cursorColumn != shown_.cursorColumn) {
    shown_.cursorRow = screen.cursorRow;
    shown_.cursorColumn = screen.cursorColumn;
    cursorPlaced_ = false;
  }
  shown_.cursorVisible = screen.cursorVisible;
  if (fullRedrawDue_) {
    frame_.clear();
    appendFullScreen();
  } else if (fits_) {
    appendCursor();
  }
  return frame_;
}

std::string_view ScreenComposer::redrawIfDue() {
  frame_.clear();
  if (fullRedrawDue_) appendFullScreen();
  return frame_;
}

std::string_view ScreenComposer::handBack() {
  frame_.assign(kResetAttributes);
  if (fits_) {
    appendMove(shown_.cursorRow, shown_.cursorColumn);
    if (shown_.cursorColumn != 1) frame_ += "\r\n";
  } else {
    frame_ += "\r\n";  // the cursor still stands behind the size message
  }
  frame_ += kShowCursor;
  return frame_;
}

void ScreenComposer::appendRowChanges(const Screen& screen, int row) {
  const auto& now = screen.cells[row - 1];
  const auto& before = shown_.cells[row - 1];
  int nextColumn = 0;  // where the terminal's cursor stands after the last glyph
  for (int column = 1; column <= Screen::columns; ++column) {
    if (now[column - 1] == before[column - 1]) continue;
    if (column != nextColumn) appendMove(row, column);
    frame_ += glyphs_.glyph(now[column - 1].byte);
    nextColumn = column + 1;
    cursorPlaced_ = false;
  }
}

void ScreenComposer::appendCursor() {
  if (shown_.cursorVisible) {
    if (!cursorPlaced_) {
      appendMove(shown_.cursorRow, shown_.cursorColumn);
      cursorPlaced_ = true;
    }
    if (!cursorShown_) {
      frame_ += kShowCursor;
      cursorShown_ = true;
    }
  } else if (cursorShown_) {
    frame_ += kHideCursor;
    cursorShown_ = false;
  }
}

// The whole terminal cleared in its own colours, so that nothing of the
// shell is left and the cells outside the 80 by 25 stay blank, then every
// cell of the screen drawn.
void ScreenComposer::appendFullScreen() {
  fullRedrawDue_ = false;
  frame_ += kResetAttributes;
  frame_ += kClearTerminal;
  if (!fits_) {
    appendTooSmallMessage();
    return;
  }
  frame_ += kLightGreyOnBlack;
  for (int row = 1; row <= Screen::rows; ++row) {
    appendMove(row, 1);
    for (const Cell& cell : shown_.cells[row - 1]) frame_ += glyphs_.glyph(cell.byte);
  }
  // The terminal's own idea of the cursor is not known after it was given
  // back meanwhile (Ctrl-Z), a resize or the too-small message: state it
  // outright.
  cursorPlaced_ = false;
  cursorShown_ = !shown_.cursorVisible;
  appendCursor();
}

std::string tooSmallMessage(int rows, int columns) {
  return "iso2tlv needs a terminal of at least 80x25; this one is " + std::to_string(columns) +
         'x' + std::to_string(rows);
}

void ScreenComposer::appendTooSmallMessage() {
  frame_ += tooSmallMessage(terminalRows_, terminalColumns_);
  frame_ += kHideCursor;
  cursorShown_ = false;
  cursorPlaced_ = false;
}

void ScreenComposer::appendMove(int row, int column) {
  frame_ += "\x1b[";
  appendNumber(row);
  frame_ += ';';
  appendNumber(column);
  frame_ += 'H';
}

void ScreenComposer::appendNumber(int n) {
  char digits[12];
  frame_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace iso2tlv
