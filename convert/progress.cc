#include "convert/progress.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "textfile/failure.h"

namespace iso2tlv {

namespace {

constexpr char darkCell = '\xb2';   // 178 ▓
constexpr char lightCell = '\xb0';  // 176 ░
constexpr int barCells = 20;

// Every bar is a 20-byte window on this: d dark cells then 20 - d light ones
// start at 20 - d. A fifth of all source lines draw, so no bar is built.
constexpr std::array<char, 2 * barCells> barCellsDarkThenLight = [] {
  std::array<char, 2 * barCells> cells{};
  for (int i = 0; i < 2 * barCells; ++i) cells[i] = i < barCells ? darkCell : lightCell;
  return cells;
}();
constexpr std::string_view indent = "    ";
// "%" and 25 blanks: they erase a longer percentage an earlier pass left.
constexpr std::string_view percentTail = "%                         ";
static_assert(percentTail.size() == 26);

}  // namespace

void ProgressRow::advance(std::int64_t runningLineCount, std::int64_t totalLines) {
  if (totalLines != total_ || runningLineCount < from_ || runningLineCount >= until_) {
    percentageFor(runningLineCount, totalLines);
    if (draws_ && beforeNewDrawing_) beforeNewDrawing_();
  }
  if (!draws_) return;
  if (drawnAt_ != console_.cellChanges()) {
    draw();
    return;
  }
  // No cell has changed since this percentage was drawn, so the writes
  // would change nothing; what they would do besides is done here: a
  // display that lost its contents is drawn again at the first move, a
  // pending break ends the run where the first write would, and the cursor
  // ends where the line end leaves it.
  console_.moveCursor(21, 21);
  console_.checkBreak();
  console_.moveCursor(22, 1);
}

void ProgressRow::percentageFor(std::int64_t runningLineCount, std::int64_t totalLines) {
  // A source that was empty when counted and has grown since would divide
  // by zero; it is reported like any other source that outgrew its count,
  // with the error an overlong bar gives.
  if (totalLines <= 0) raiseError(error::outOfRange);
  // Exact, rounded down. The percentage p holds for the counts from
  // ceil(p T / 100) to ceil((p + 1) T / 100) - 1.
  total_ = totalLines;
  percentage_ = 100 * runningLineCount / totalLines;
  from_ = (percentage_ * totalLines + 99) / 100;
  until_ = ((percentage_ + 1) * totalLines + 99) / 100;
  draws_ = percentage_ % 5 == 0;
  quietLines_ = draws_ ? 0 : static_cast<std::uint64_t>(until_ - from_);
  drawnAt_.reset();
}

void ProgressRow::draw() {
  // Past 100 % (the source grew between the passes) the light part's count
  // would be negative: error 5, before anything is drawn.
  const std::int64_t dark = percentage_ / 5;
  if (dark < 0 || dark > barCells) raiseError(error::outOfRange);
  const std::string_view bar(barCellsDarkThenLight.data() + (barCells - dark), barCells);
  console_.moveCursor(21, 21);
  console_.writeText(indent);
  console_.writeText(bar);
  console_.writeNumber(static_cast<float>(percentage_));
  console_.writeText(percentTail);
  console_.endLine();
  drawnAt_ = console_.cellChanges();
}

}  // namespace iso2tlv
