#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"

namespace iso2tlv {

// The picture of a conversion in the X-Y plane: the positions the source's
// lines leave the tool at, the copied head, and the bore points with the
// step around each. Drawn from a first pass that finds the extent and a
// recorder that follows the conversion pass, so that positions can be
// rounded to the picture as they arrive.

// The smallest rectangle holding the X, Y values after every line.
struct PlanExtent {
  float minX = 0;
  float maxX = 0;
  float minY = 0;
  float maxY = 0;
  bool empty = true;

  void include(float x, float y);
};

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

// Millimetres to picture units (pixels at 100 %), the Y axis pointing up,
// one scale for both axes.
struct PreviewLayout {
  // The plotted window in mm, on grid lines.
  double minX = 0;
  double maxX = 0;
  double minY = 0;
  double maxY = 0;
  double gridStep = 1;    // mm between grid lines
  double scale = 1;       // picture units per mm
  double ringRadius = 0;  // mm: the step, 0 when the step is not above 0
  double plotLeft = 0;
  double plotTop = 0;
  int width = 0;          // the whole picture
  int height = 0;

  double pictureX(double x) const { return plotLeft + (x - minX) * scale; }
  double pictureY(double y) const { return plotTop + (maxY - y) * scale; }
};

PreviewLayout layoutFor(const PlanExtent& extent, float step);

// A place on the picture in tenths of a picture unit: what the written
// coordinates can show.
struct Spot {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Spot&) const = default;
};

// Up to this many bore points are numbered, each with its circle of the
// step, and up to this many line ends marked; beyond it the picture shows
// only where bore points are.
inline constexpr std::size_t numberedLimit = 2000;
// Up to this many positions the path is a line through each of them;
// beyond it, the cells of the picture it crosses.
inline constexpr std::size_t pathLimit = 50000;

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

  // For every line once it has been decided.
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
};

// The picture as an SVG document.
std::string previewSvg(const PreviewRecorder& recorder, const ConversionSettings& settings,
                       const Conversion& conversion);

}  // namespace iso2tlv
