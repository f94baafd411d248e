#include "convert/progress.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "textfile/failure.h"
#include "textfile/text.h"

namespace iso2tlv {

namespace {

constexpr int darkCell = 178;   // ▓
constexpr int lightCell = 176;  // ░
constexpr int barCells = 20;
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
  // turns negative and repeatChar raises error 5.
  const int dark = static_cast<int>(percentage / 5);
  const std::string bar = joinText(repeatChar(dark, darkCell), repeatChar(barCells - dark, lightCell));
  console.moveCursor(21, 21);
  console.writeText("    ");
  console.writeText(bar);
  console.writeNumber(static_cast<float>(percentage));
  console.writeText(percentTail);
  console.endLine();
}

}  // namespace iso2tlv
