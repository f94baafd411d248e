#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"

namespace iso2tlv {

class Console;

// The progress row of a conversion pass. update redraws the row when the
// share of lines read is a multiple of 5 percent; otherwise it touches
// nothing. runningLineCount is the lines the conversion pass has read, this
// one included; totalLines those the counting pass found. A source that
// grew between the two passes raises error::outOfRange: at once when it was
// counted empty, otherwise at the first line whose share is 105 percent or
// more and a multiple of 5.
//
// What is kept between calls only saves work, the drawing is the same: the
// line count at which the percentage next changes, so that most lines cost
// a comparison, and the row's cells as drawn, so that a drawing the screen
// shows already is left at its checks.
class ProgressRow {
 public:
  explicit ProgressRow(Console& console) : console_(console) {}
  // Inline: it runs for every line, and most lines end at its first test.
  void update(std::int64_t runningLineCount, std::int64_t totalLines) {
    if (totalLines != total_ || runningLineCount < from_ || runningLineCount >= until_)
      percentageFor(runningLineCount, totalLines);
    if (draws_) draw();
  }

 private:
  void percentageFor(std::int64_t runningLineCount, std::int64_t totalLines);
  void draw();

  // From column 21: four blanks, the bar, the number, "%" and 25 blanks.
  static constexpr int drawnCells = 4 + 20 + 5 + 26;

  Console& console_;
  std::int64_t total_ = 0;
  std::int64_t from_ = 0;  // the line counts [from_, until_) share percentage_
  std::int64_t until_ = 0;
  std::int64_t percentage_ = 0;
  bool draws_ = false;  // percentage_ is a multiple of 5
  std::array<Cell, drawnCells> drawn_{};
  int drawnLength_ = 0;  // 0: drawn_ is not this percentage's drawing
};

}  // namespace iso2tlv
