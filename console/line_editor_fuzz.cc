// Fuzzes the line editor with arbitrary keys. After every entry the screen
// must show the typed line where the entry began, blanks where typed bytes
// were erased, and everything else as it was (moved up by the rows the entry
// scrolled); the typed line holds at most 255 bytes of codes 32 to 126, and
// the entry returns its first field.
//
// Input: a byte for the row the first entry starts on, one for its column,
// then the keys, a byte each as MemoryTerminal::type takes them, except
// that byte 1 is the Left arrow and bytes 128 to 255 come as character keys
// (a Cyrillic letter). Every Enter ends an entry, and the next one starts
// where it left the cursor; an Enter closes the last.
//
// Entries start on rows 1 to 24. One started on row 25 that wraps goes on
// on row 24 (row 25 never scrolls), and Backspace then steps back to row 23
// rather than to row 25: the rule the editor follows, never met by the
// converter, whose entries start on rows 10 to 14.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "testing/memory_terminal.h"
#include "testing/fuzz_expect.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

constexpr std::size_t longestEntry = 255;
constexpr int bottomScrolledRow = 24;
constexpr Cell blank{' ', 7};

bool isEnter(unsigned char byte) { return byte == 13 || byte == 10; }

void press(MemoryTerminal& terminal, unsigned char byte) {
  if (byte == 1) {
    terminal.press({KeyKind::left, 0});
  } else if (byte >= 128) {
    terminal.press({KeyKind::character, byte});
  } else {
    terminal.type(std::string_view(reinterpret_cast<const char*>(&byte), 1));
  }
}

// The typed line as the keys make it, and the longest it ever was.
struct Typed {
  std::string line;
  std::size_t longest = 0;
};

Typed typedBy(std::string_view keys) {
  Typed typed;
  for (const char key : keys) {
    const auto byte = static_cast<unsigned char>(key);
    if (byte >= 32 && byte <= 126) {
      if (typed.line.size() < longestEntry) typed.line.push_back(key);
    } else if (byte == 8 || byte == 127 || byte == 1) {
      if (!typed.line.empty()) typed.line.pop_back();
    } else if (byte == 27) {
      typed.line.clear();
    }
    typed.longest = std::max(typed.longest, typed.line.size());
  }
  return typed;
}

// Blanks, tab and LF skipped; a quoted field to the next quote, without
// the quote marks; any other field to the first comma.
std::string firstFieldOf(std::string_view line) {
  while (!line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '\n'))
    line.remove_prefix(1);
  if (line.empty()) return {};
  if (line[0] == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

// The screen after an entry that began at (row, column) on `before`. The
// entry's bytes take the cells in reading order from its first one, as if
// rows 25, 26, ... followed row 24; every row it reaches past row 24 scrolls
// rows 1 to 24 up by one, and so does the line end after Enter on row 24.
Screen screenAfter(const Screen& before, int row, int column, const Typed& typed) {
  const auto rowOf = [](std::size_t cell) { return static_cast<int>(cell / Screen::columns) + 1; };
  const std::size_t first = static_cast<std::size_t>((row - 1) * Screen::columns + column - 1);
  const std::size_t cursor = first + typed.line.size();
  int scrolled = std::max(0, rowOf(first + typed.longest) - bottomScrolledRow);
  int cursorRow = rowOf(cursor) - scrolled;
  if (cursorRow < bottomScrolledRow) {
    ++cursorRow;
  } else {
    ++scrolled;
  }

  Screen after = before;
  const std::size_t entryEnd = first + typed.longest;
  for (int r = 1; r <= bottomScrolledRow; ++r) {
    const int fromRow = r + scrolled;
    const std::size_t rowStart = static_cast<std::size_t>((fromRow - 1) * Screen::columns);
    if (fromRow <= bottomScrolledRow &&
        (rowStart + Screen::columns <= first || rowStart >= entryEnd)) {
      after.cells[r - 1] = before.cells[fromRow - 1];  // a row the entry never reached
      continue;
    }
    for (int c = 1; c <= Screen::columns; ++c) {
      const std::size_t cell = static_cast<std::size_t>((fromRow - 1) * Screen::columns + c - 1);
      if (cell >= first && cell < cursor) {
        after.at(r, c) = Cell{static_cast<std::uint8_t>(typed.line[cell - first]), 7};
      } else if ((cell >= cursor && cell < entryEnd) || fromRow > bottomScrolledRow) {
        after.at(r, c) = blank;
      } else {
        after.at(r, c) = before.at(fromRow, c);
      }
    }
  }
  after.cursorRow = cursorRow;
  after.cursorColumn = 1;
  after.cursorVisible = false;
  return after;
}

bool sameCells(const Screen& a, const Screen& b) { return a.cells == b.cells; }

// Every cell but the last column of rows 24 and 25 gets a byte of its own
// that is not a blank, so a cell changed by mistake shows.
void fillScreen(Console& console) {
  for (int row = 1; row <= Screen::rows; ++row) {
    const int columns = row < bottomScrolledRow ? Screen::columns : Screen::columns - 1;
    std::string bytes;
    for (int column = 1; column <= columns; ++column)
      bytes.push_back(static_cast<char>(33 + (row * Screen::columns + column) % 200));
    console.moveCursor(row, 1);
    console.writeText(bytes);
  }
}

}  // namespace
}  // namespace iso2tlv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace iso2tlv;
  if (size < 2) return 0;
  std::string_view keys(reinterpret_cast<const char*>(data) + 2, size - 2);

  MemoryTerminal terminal;
  TextFileTable files;
  Console console(terminal, files);
  console.openConsole();
  console.clearScreen();
  fillScreen(console);
  console.moveCursor(1 + data[0] % bottomScrolledRow, 1 + data[1] % Screen::columns);

  for (;;) {
    const auto enter = std::find_if(keys.begin(), keys.end(), [](char key) {
      return isEnter(static_cast<unsigned char>(key));
    });
    const std::string_view entryKeys(keys.data(), static_cast<std::size_t>(enter - keys.begin()));
    for (const char key : entryKeys) press(terminal, static_cast<unsigned char>(key));
    terminal.type("\r");

    // The model's cursor: a cursor moved while hidden reaches the terminal
    // only with the next present.
    const Screen before = console.screen();
    const Typed typed = typedBy(entryKeys);
    const std::string field = console.readEntry();

    FUZZ_EXPECT(field.size() <= longestEntry);
    for (const char byte : field) FUZZ_EXPECT(byte >= 32 && byte <= 126);
    FUZZ_EXPECT(field == firstFieldOf(typed.line));
    const Screen expected = screenAfter(before, before.cursorRow, before.cursorColumn, typed);
    FUZZ_EXPECT(sameCells(terminal.shown(), expected));
    FUZZ_EXPECT(sameCells(terminal.shown(), console.screen()));
    FUZZ_EXPECT(terminal.shown().cursorRow == expected.cursorRow);
    FUZZ_EXPECT(terminal.shown().cursorColumn == expected.cursorColumn);
    FUZZ_EXPECT(!terminal.shown().cursorVisible);

    if (enter == keys.end()) break;
    keys.remove_prefix(entryKeys.size() + 1);
  }
  console.closeConsole();
  return 0;
}
