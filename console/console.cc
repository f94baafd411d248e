#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "textfile/failure.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

constexpr std::uint8_t attribute = 7;  // light grey on black
constexpr std::size_t maxTypedLength = 255;
constexpr Cell blank{' ', attribute};

// Leading blanks go (tab and LF too); a quoted field runs to the next double
// quote or the end and is returned without its quote marks; any other field
// runs to the first comma or the end, trailing blanks kept.
std::string_view firstField(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    return line.substr(0, line.find('"'));
  }
  return line.substr(0, line.find(','));
}

}  // namespace

PrintedForm printedForm(float value) {
  if (!std::isfinite(value)) raiseError(error::overflow);
  PrintedForm printed;
  char* const end = printed.bytes + sizeof printed.bytes - 1;  // room for the blank
  // Negative zero compares equal to zero, so it gets the blank as well.
  printed.bytes[0] = value < 0 ? '-' : ' ';
  const float magnitude = std::fabs(value);
  std::to_chars_result result;
  if (std::trunc(magnitude) == magnitude) {
    // A whole number: every digit of the stored value, no point. Below 2^64
    // it is an integer exactly, and an integer's digits are far cheaper to
    // form: a percentage is printed for a fifth of all source lines.
    result = magnitude < 0x1p64f
                 ? std::to_chars(printed.bytes + 1, end, static_cast<std::uint64_t>(magnitude))
                 : std::to_chars(printed.bytes + 1, end, static_cast<double>(magnitude),
                                 std::chars_format::fixed, 0);
  } else {
    // Not whole: at most the 7 significant digits a single holds, trailing
    // zeros dropped, a leading "0" before the point; only values below 1e-4
    // get an exponent.
    result = std::to_chars(printed.bytes + 1, end, magnitude, std::chars_format::general, 7);
  }
  *result.ptr = ' ';
  printed.length = static_cast<std::size_t>(result.ptr + 1 - printed.bytes);
  return printed;
}

Console::Console(Terminal& terminal, TextFileTable& files) : terminal_(terminal), files_(files) {}

void Console::openConsole() {
  terminal_.open(breakRequest_);
  open_ = true;
  // The display is taken as found: nothing is cleared, the cursor is hidden
  // and the model's cursor (1, 1) stands for the terminal's top-left cell.
  screen_.cursorVisible = false;
  terminal_.present(screen_);
}

void Console::closeConsole() {
  if (!open_) return;
  open_ = false;
  // A cursor moved while hidden has not been shown yet; the display is
  // handed back with the cursor where the model has it.
  terminal_.present(screen_);
  stale_ = false;
  terminal_.close();
}

void Console::clearScreen() {
  for (auto& row : screen_.cells) row.fill(blank);
  screen_.rowTouched.fill(true);
  ++cellChanges_;
  stale_ = true;
  setCursor(1, 1);
  show();
}

void Console::writeText(std::string_view text) {
  checkBreak();
  writeFitted(text);
  show();
}

void Console::endLine() {
  lineEnd();
  show();
}

void Console::writeNumber(float value) {
  checkBreak();
  writeFitted(printedForm(value).text());
  show();
}

std::string Console::readEntry() {
  std::string typed;
  screen_.cursorVisible = true;
  stale_ = true;
  show();
  for (;;) {
    checkBreak();
    const Key key = terminal_.readKey();
    switch (key.kind) {
      case KeyKind::character:
        // Only 32 to 126 are typed; Cyrillic and control bytes never enter.
        if (key.byte < 32 || key.byte > 126 || typed.size() == maxTypedLength) break;
        typed.push_back(static_cast<char>(key.byte));
        placeBytes(std::string_view(&typed.back(), 1));
        break;
      case KeyKind::backspace:
      case KeyKind::left:
        if (typed.empty()) break;
        typed.pop_back();
        eraseBehindCursor();
        break;
      case KeyKind::escape:
        for (; !typed.empty(); typed.pop_back()) eraseBehindCursor();
        break;
      case KeyKind::enter:
        screen_.cursorVisible = false;
        stale_ = true;
        lineEnd();
        show();
        return std::string(firstField(typed));
      case KeyKind::ignored:
      case KeyKind::breakWake:  // the check at the top of the loop acts on it
        break;
    }
    show();
  }
}

void Console::endByBreak() {
  terminal_.discardTypeahead();
  // The files with the request cleared: a write that a signal breaks off
  // is taken up again, and the bore program keeps every line written.
  breakRequest_.store(false);
  files_.closeAllFiles();
  // The terminal with it standing: the break may come from a terminal whose
  // reader froze (a SIGTERM, a hangup), and its last frames then wait for
  // it no longer than a stop lets them.
  breakRequest_.store(true);
  closeConsole();
  breakRequest_.store(false);
  throw BreakExit{};
}

void Console::present() {
  stale_ = false;
  terminal_.present(screen_);
}

void Console::touchRow(int row) {
  screen_.rowTouched[row - 1] = true;
  ++cellChanges_;
  stale_ = true;
}

void Console::writeFitted(std::string_view text) {
  if (text.empty()) return;
  // A text that does not fit the rest of the row starts on the next one;
  // one longer than a row therefore always starts with a line end.
  if (static_cast<std::size_t>(screen_.cursorColumn - 1) + text.size() >
      static_cast<std::size_t>(Screen::columns)) {
    lineEnd();
  }
  placeBytes(text);
}

void Console::placeBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const int row = screen_.cursorRow;
    const int column = screen_.cursorColumn;
    const std::size_t count =
        std::min(bytes.size(), static_cast<std::size_t>(Screen::columns - column + 1));
    // The progress row is drawn again with the same bytes for a fifth of all
    // source lines. What the model holds is on the terminal already (every
    // operation ends by showing it), so bytes a cell already has need no
    // present; only a change marks the row.
    Cell* const cells = &screen_.at(row, column);
    unsigned differs = 0;  // no early exit: the compiler compares many cells at once
    for (std::size_t i = 0; i < count; ++i) {
      differs |= (cells[i].byte ^ static_cast<std::uint8_t>(bytes[i])) |
                 (cells[i].attribute ^ attribute);
    }
    if (differs != 0) {
      for (std::size_t i = 0; i < count; ++i) {
        cells[i] = Cell{static_cast<std::uint8_t>(bytes[i]), attribute};
      }
      touchRow(row);
    }
    bytes.remove_prefix(count);
    // A byte in column 80 wraps at once, so a full row leaves no empty one.
    if (column + static_cast<int>(count) > Screen::columns) {
      lineEnd();
    } else {
      setCursor(row, column + static_cast<int>(count));
    }
  }
}

void Console::lineEnd() {
  constexpr int scrollBottom = 24;  // row 25 lies outside the scrolling area
  const int row = screen_.cursorRow;
  if (row < scrollBottom) {
    setCursor(row + 1, 1);
    return;
  }
  std::copy(screen_.cells.begin() + 1, screen_.cells.begin() + scrollBottom,
            screen_.cells.begin());
  screen_.cells[scrollBottom - 1].fill(blank);
  for (int r = 1; r <= scrollBottom; ++r) touchRow(r);
  setCursor(scrollBottom, 1);
}

void Console::eraseBehindCursor() {
  // Back one cell, from column 1 to column 80 of the row above, and a blank
  // written into it in place: the cursor stays on the erased cell, where the
  // next typed byte goes.
  int row = screen_.cursorRow;
  int column = screen_.cursorColumn;
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = Screen::columns;
  }
  screen_.at(row, column) = blank;
  touchRow(row);
  setCursor(row, column);
}

}  // namespace iso2tlv
