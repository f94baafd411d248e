/*
 * Keeps one flag per square cell of a picture and writes the flagged cells out as SVG path data.
 * Positions come in as tenths of a picture unit, the output is in whole units. Marking sets flags
 * and nothing clears them, so neither order nor repetition changes what pathData gives.
 */
#include "preview/coverage.h"

#include <cmath>
#include <cstdlib>

namespace iso2tlv {

// Both divisions round up, so a partial cell at the right or bottom edge still counts: 10 by 5
// units with cell 3 give 4 columns and 2 rows. cell must be above zero.
Coverage::Coverage(const PreviewLayout& layout, int cell)
    : cell_(cell),
      columns_((layout.width + cell - 1) / cell),
      rows_((layout.height + cell - 1) / cell) {
  cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), false);
}

bool Coverage::inside(int column, int row) const {
  return column >= 0 && column < columns_ && row >= 0 && row < rows_;
}

void Coverage::mark(Spot spot) {
  // floor puts -1 tenth in column -1, which inside() rejects; a plain cast would turn it into
  // column 0.
  const int column = static_cast<int>(std::floor(spot.x / (10.0 * cell_)));
  const int row = static_cast<int>(std::floor(spot.y / (10.0 * cell_)));
  if (inside(column, row))
    cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column)] = true;
}

void Coverage::markLine(Spot from, Spot to) {
  // Bresenham's line over the cells.
  const auto cellOf = [this](std::int32_t tenths) {
    return static_cast<int>(std::floor(tenths / (10.0 * cell_)));
  };
  int column = cellOf(from.x);
  int row = cellOf(from.y);
  const int lastColumn = cellOf(to.x);
  const int lastRow = cellOf(to.y);
  const int dx = std::abs(lastColumn - column);
  const int dy = -std::abs(lastRow - row);
  const int stepX = column < lastColumn ? 1 : -1;
  const int stepY = row < lastRow ? 1 : -1;
  // dy is kept negative. From (0, 0) to (4, 1) error starts at 3, and the row steps together with
  // the column going from 1 to 2.
  int error = dx + dy;
  for (;;) {
    // A cell outside is skipped but the walk goes on, since later cells may lie inside.
    if (inside(column, row))
      cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
             static_cast<std::size_t>(column)] = true;
    if (column == lastColumn && row == lastRow) return;
    const int twice = 2 * error;
    if (twice >= dy) error += dy, column += stepX;
    if (twice <= dx) error += dx, row += stepY;
  }
}

std::string Coverage::pathData() const {
  std::string data;
  for (int row = 0; row < rows_; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
    for (int column = 0; column < columns_;) {
      if (!cells_[rowStart + static_cast<std::size_t>(column)]) {
        ++column;
        continue;
      }
      // A run becomes one rectangle: columns 2 to 4 of row 1 with cell 1 give M2 1h3v1h-3z.
      const int first = column;
      while (column < columns_ && cells_[rowStart + static_cast<std::size_t>(column)]) ++column;
      const int width = (column - first) * cell_;
      data += "M" + std::to_string(first * cell_) + " " + std::to_string(row * cell_) + "h" +
              std::to_string(width) + "v" + std::to_string(cell_) + "h-" + std::to_string(width) +
              "z";
    }
  }
  return data;
}

}  // namespace iso2tlv
