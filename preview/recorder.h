#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "preview/coverage.h"
#include "preview/layout.h"

namespace iso2tlv {

// What the picture takes from the passes: the extent of the positions
// first, so that each can be rounded to the picture as it arrives, then
// the positions and decisions of the conversion pass.

// The extent pass: the source as file 1 through the pass the conversion
// makes, with nothing written; closes all files. afterLine() runs for every
// line, so that a caller can stop the pass. The positions do not depend on
// the step, so none is asked for.
template <class AfterLine>
PlanExtent measurePlanExtent(TextFileTable& files, std::string_view sourceName,
                             AfterLine&& afterLine) {
  Conversion conversion;
  fillAxisLetters(conversion.axes);
  PlanExtent extent;
  files.openFile("I", sourceFile, sourceName);
  runPass(
      conversion, 0, files, [&afterLine](const Conversion&) { afterLine(); },
      [&extent](const Conversion& decided, LineDecision) {
        extent.include(decided.axes[0].value, decided.axes[1].value);
      });
  files.closeAllFiles();
  return extent;
}

// Up to this many bore points are numbered, each with its circle of the
// step, and up to this many line ends marked; beyond it the picture shows
// only where bore points are.
inline constexpr std::size_t numberedLimit = 2000;
// Up to this many positions the path is a line through each of them;
// beyond it, the cells of the picture it crosses.
inline constexpr std::size_t pathLimit = 50000;

// Up to this many findings are marked, each with its diagnostic; the title
// counts them all.
inline constexpr std::size_t markedLimit = 2000;

// Spots in the order they came while there are at most `numberedLimit`;
// after that only the cells of the picture they fall in.
class SpotMarks {
 public:
  explicit SpotMarks(int cell) : cell_(cell) {}

  void add(Spot spot, const PreviewLayout& layout);
  std::int64_t count() const { return count_; }
  bool overflowed() const { return count_ > static_cast<std::int64_t>(numberedLimit); }
  const std::vector<Spot>& spots() const { return spots_; }  // empty once overflowed
  const Coverage& coverage() const { return coverage_; }

 private:
  int cell_;
  std::int64_t count_ = 0;
  std::vector<Spot> spots_;
  Coverage coverage_;
};

// Follows the conversion pass line by line.
class PreviewRecorder {
 public:
  explicit PreviewRecorder(const PreviewLayout& layout) : layout_(layout) {}

  // A finding's marker at the position after its line, with its diagnostic
  // to show: `diagnostic` is what follows the source's name in it
  // (":12: warning: ..."). It stands for `count` findings. A finding comes
  // with the line being recorded, with the head's last line, or before the
  // pass reaches its line; one of line 0, of the source as a whole, has
  // no position.
  void mark(std::int64_t line, std::string diagnostic, std::int64_t count);
  // Whether a further finding would get a marker.
  bool marksMore() const { return kept_ < markedLimit; }
  // For every line once it has been decided, after its findings.
  void record(const Conversion& conversion, LineDecision decision);

  const PreviewLayout& layout() const { return layout_; }
  // The positions after each line; one that rounds to the spot of the one
  // before is dropped. Empty once the path has overflowed into its coverage.
  const std::vector<Spot>& path() const { return path_; }
  bool pathOverflowed() const { return pathOverflowed_; }
  const Coverage& pathCoverage() const { return pathCoverage_; }
  const SpotMarks& headMarks() const { return heads_; }
  // The copied lines, while the head marks have not overflowed.
  const std::vector<std::string>& headLines() const { return headLines_; }
  const SpotMarks& boreMarks() const { return bores_; }
  // The position lines ("X3Y4"), while the bore marks have not overflowed.
  const std::vector<std::string>& boreLabels() const { return boreLabels_; }

  struct Marker {
    Spot spot;
    std::string diagnostic;
  };
  // In the order they were placed.
  const std::vector<Marker>& markers() const { return markers_; }
  // The diagnostics of the findings without a position.
  const std::vector<std::string>& unplacedMarks() const { return unplaced_; }
  // Every finding, marked or beyond the limit.
  std::int64_t findingCount() const { return findingCount_; }
  // Whether some findings got no marker, the limit reached.
  bool markersOverflowed() const { return markersOverflowed_; }

 private:
  void extendPath(Spot spot);

  PreviewLayout layout_;
  std::vector<Spot> path_;
  bool pathOverflowed_ = false;
  Spot pathEnd_;
  Coverage pathCoverage_;
  SpotMarks heads_{3};
  std::vector<std::string> headLines_;
  SpotMarks bores_{3};
  std::vector<std::string> boreLabels_;
  std::int64_t line_ = 0;  // the last line recorded
  Spot spot_;              // and its spot
  std::int64_t headEndLine_ = 0;
  Spot headEnd_;
  std::vector<Marker> markers_;
  std::vector<std::string> unplaced_;
  std::multimap<std::int64_t, std::string> waiting_;  // for lines still to come
  std::size_t kept_ = 0;
  bool markersOverflowed_ = false;
  std::int64_t findingCount_ = 0;
};

}  // namespace iso2tlv
