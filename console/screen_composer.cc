#include "console/screen_composer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// How many leading cells of a row hold anything: the row without its
// trailing blanks.
int usedLength(const std::array<Cell, Screen::columns>& row) {
  int length = Screen::columns;
  while (length > 0 && row[length - 1].byte == ' ') --length;
  return length;
}

// The digits of n at to, without the heap.
char* placeNumber(char* to, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) *to++ = digits[--length];
  return to;
}

// text in lines of at most width characters, broken at blanks only; a word
// longer than the width makes a line of its own, longer than the width.
std::vector<std::string_view> wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string_view> lines;
  std::size_t lineStart = 0;
  std::size_t lineEnd = 0;  // behind the last word that fits
  for (std::size_t wordStart = 0; wordStart < text.size();) {
    std::size_t wordEnd = text.find(' ', wordStart);
    if (wordEnd == std::string_view::npos) wordEnd = text.size();
    if (lineEnd > lineStart && wordEnd - lineStart > width) {
      lines.push_back(text.substr(lineStart, lineEnd - lineStart));
      lineStart = wordStart;
    }
    lineEnd = wordEnd;
    wordStart = wordEnd + 1;
  }
  if (lineEnd > lineStart) lines.push_back(text.substr(lineStart, lineEnd - lineStart));
  return lines;
}

}  // namespace

// The longest wording that fits the terminal without a word or number
// broken; the shortest fits one row of 20 columns. Keys typed meanwhile go
// into no entry (the terminal drops them), and the message says so where
// there is room.
std::vector<std::string> tooSmallMessage(int rows, int columns) {
  const std::string size = std::to_string(columns) + 'x' + std::to_string(rows);
  const std::string wordings[] = {
      "iso2tlv needs a terminal of at least 80x25; this one is " + size +
          ". Keys typed meanwhile are dropped.",
      "iso2tlv needs 80x25, this is " + size + "; keys typed are dropped.",
      "Needs 80x25, is " + size,
  };
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  const std::size_t height = static_cast<std::size_t>(std::max(rows, 1));
  std::vector<std::string_view> lines;
  for (const std::string& wording : wordings) {
    lines = wrapped(wording, width);
    const bool fitsWidth = std::all_of(lines.begin(), lines.end(),
                                       [width](std::string_view line) { return line.size() <= width; });
    if (fitsWidth && lines.size() <= height) break;
  }
  // Narrower than 20 columns even the shortest may not fit: what does.
  std::vector<std::string> fitted;
  for (std::size_t i = 0; i < std::min(lines.size(), height); ++i) {
    fitted.emplace_back(lines[i].substr(0, width));
  }
  return fitted;
}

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
  if (fits_) {
    frame_.assign(handBackTo(handBackRow()).text());
    return frame_;
  }
  frame_.assign(kResetAttributes);
  appendPlainLines();
  frame_ += kShowCursor;
  return frame_;
}

int ScreenComposer::handBackRow() const { return fits_ ? lowestWrittenRow(shown_) + 1 : 0; }

ScreenComposer::HandBackBytes ScreenComposer::handBackTo(int row) {
  HandBackBytes handBack;
  char* end = handBack.bytes;
  const auto put = [&end](std::string_view text) { end = std::copy(text.begin(), text.end(), end); };
  put(kResetAttributes);
  if (row == 0) {
    put("\r\n");  // the cursor still stands behind the size message
  } else {
    // Below row 25 the terminal may have no row: a line end on row 25
    // makes one, scrolling the screen up if need be.
    put("\x1b[");
    end = placeNumber(end, std::min(row, Screen::rows));
    put(";1H");
    if (row > Screen::rows) put("\r\n");
  }
  put(kShowCursor);
  handBack.length = static_cast<std::size_t>(end - handBack.bytes);
  return handBack;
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

void ScreenComposer::appendTooSmallMessage() {
  const std::vector<std::string> lines = tooSmallMessage(terminalRows_, terminalColumns_);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) frame_ += "\r\n";
    frame_ += lines[i];
  }
  frame_ += kHideCursor;
  cursorShown_ = false;
  cursorPlaced_ = false;
}

// In place of the size message, the screen's rows that hold anything, each
// without its trailing blanks, for the terminal to wrap as it does the
// shell's lines.
void ScreenComposer::appendPlainLines() {
  frame_ += kClearTerminal;
  for (const auto& row : shown_.cells) {
    const int length = usedLength(row);
    if (length == 0) continue;
    for (int column = 0; column < length; ++column) frame_ += glyphs_.glyph(row[column].byte);
    frame_ += "\r\n";
  }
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
