#pragma once

#include <string>
#include <vector>

#include "preview/layout.h"

namespace iso2tlv {

// Which cells of a fixed grid over the picture something covers: for more
// than can be drawn one by one. Memory and output stay bounded by the
// picture's size however long the source is.
class Coverage {
 public:
  Coverage() = default;
  Coverage(const PreviewLayout& layout, int cell);

  void mark(Spot spot);
  void markLine(Spot from, Spot to);
  // The covered cells, row by row, as rectangles in SVG path data.
  std::string pathData() const;

 private:
  bool inside(int column, int row) const;

  int cell_ = 1;  // picture units
  int columns_ = 0;
  int rows_ = 0;
  std::vector<bool> cells_;
};

}  // namespace iso2tlv
