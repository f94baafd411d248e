#pragma once

#include <array>
#include <cstdint>

namespace iso2tlv {

// The text screen the console writes: 25 rows by 80 columns of cells, each a
// code page 866 byte and a PC colour attribute (7 is light grey on black).
// Rows and columns count from 1.
struct Cell {
  std::uint8_t byte = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  static constexpr int rows = 25;
  static constexpr int columns = 80;

  std::array<std::array<Cell, columns>, rows> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;
  // Rows written since the terminal last showed the screen: the terminal
  // compares only these against what it shows, and clears the marks.
  std::array<bool, rows> rowTouched{};

  Cell& at(int row, int column) { return cells[row - 1][column - 1]; }
  const Cell& at(int row, int column) const { return cells[row - 1][column - 1]; }
};

// The lowest row that holds anything but blanks, 0 on a blank screen: a
// terminal given back has the shell go on below it, over nothing shown.
inline int lowestWrittenRow(const Screen& screen) {
  for (int row = Screen::rows; row >= 1; --row) {
    for (const Cell& cell : screen.cells[row - 1]) {
      if (cell.byte != ' ') return row;
    }
  }
  return 0;
}

}  // namespace iso2tlv
