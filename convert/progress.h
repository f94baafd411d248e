#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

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
// line counts that share the percentage, so that most lines cost a
// comparison, and the console's count of cell changes right after this
// percentage was drawn, so that a drawing the screen shows already is left
// at its checks.
//
// beforeNewDrawing, where given, runs before the first drawing of each
// percentage that draws (every 5 %), while the row still shows the one
// before: the dialogue hands
// the bore program gathered so far to the file system there, so that a
// write it refuses (a full disk) is reported with the bar where the pass
// stood, and the file grows as the bar does.
class ProgressRow {
 public:
  explicit ProgressRow(Console& console, std::function<void()> beforeNewDrawing = {})
      : console_(console), beforeNewDrawing_(std::move(beforeNewDrawing)) {}
  // Inline: it runs for every line, and most lines end at its test.
  void update(std::int64_t runningLineCount, std::int64_t totalLines) {
    // Below from_ the difference wraps round to more than any count.
    const auto sinceFrom = static_cast<std::uint64_t>(runningLineCount - from_);
    if (sinceFrom < quietLines_ && totalLines == total_) return;
    advance(runningLineCount, totalLines);
  }

 private:
  // The counts the test above lets through: a new percentage, or one that
  // draws.
  void advance(std::int64_t runningLineCount, std::int64_t totalLines);
  void percentageFor(std::int64_t runningLineCount, std::int64_t totalLines);
  // The row written, for the first drawing of a percentage or one the
  // screen may no longer show.
  void draw();

  Console& console_;
  std::function<void()> beforeNewDrawing_;
  std::int64_t total_ = 0;
  std::int64_t from_ = 0;  // the line counts [from_, until_) share percentage_
  std::int64_t until_ = 0;
  std::int64_t percentage_ = 0;
  bool draws_ = false;  // percentage_ is a multiple of 5
  // The counts from from_ on that draw nothing: until_ - from_, or none
  // where percentage_ draws.
  std::uint64_t quietLines_ = 0;
  std::optional<std::uint64_t> drawnAt_;  // none until percentage_ is drawn
};

}  // namespace iso2tlv
