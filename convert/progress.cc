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
// "%" and 25 blanks: they erase a longer percentage an earlier pass left.
constexpr std::string_view percentTail = "%                         ";
static_assert(percentTail.size() == 26);

}  // namespace

void updateProgress(Console& console, std::int64_t runningLineCount, std::int64_t totalLines) {
  // A source that was empty when counted and has grown since would divide
  // by zero; it is reported like any other source that outgrew its count,
  // with the error an overlong bar gives.
  if (totalLines <= 0) raiseError(error::outOfRange);
  // Exact, rounded down; most lines end here.
  const std::int64_t percentage = 100 * runningLineCount / totalLines;
  if (percentage % 5 != 0) return;

  // Past 100 % (the source grew between the passes) the light part's count
  // would be negative: error 5, before anything is drawn.
  const std::int64_t dark = percentage / 5;
  if (dark < 0 || dark > barCells) raiseError(error::outOfRange);
  const std::string_view bar(barCellsDarkThenLight.data() + (barCells - dark), barCells);
  console.moveCursor(21, 21);
  console.writeText("    ");
  console.writeText(bar);
  console.writeNumber(static_cast<float>(percentage));
  console.writeText(percentTail);
  console.endLine();
}

}  // namespace iso2tlv
