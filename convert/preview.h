#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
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

// The scanner alone over the source as file 1; closes all files.
// afterLine() runs for every line, so that a caller can stop the pass.
template <class AfterLine>
PlanExtent measurePlanExtent(TextFileTable& files, std::string_view sourceName,
                             AfterLine&& afterLine) {
  AxisStates axes;
  fillAxisLetters(axes);
  PlanExtent extent;
  files.openFile("I", sourceFile, sourceName);
  while (!files.atEndOfFile(sourceFile)) {
    scanLine(axes, files.readLine(sourceFile));
    extent.include(axes[0].value, axes[1].value);
    afterLine();
  }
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
// step; beyond it the picture shows only where bore points are.
inline constexpr std::size_t numberedLimit = 2000;

// Spots in the order they came; once `orderedLimit` have come, only those
// on a whole picture unit not taken yet, so that a program of millions of
// points stays a picture of at most one dot per unit.
class SpotMarks {
 public:
  void add(Spot spot);
  const std::vector<Spot>& spots() const { return spots_; }
  std::int64_t count() const { return count_; }

 private:
  std::vector<Spot> spots_;
  std::unordered_set<std::uint64_t> taken_;
  std::int64_t count_ = 0;
};

// Follows the conversion pass line by line.
class PreviewRecorder {
 public:
  explicit PreviewRecorder(const PreviewLayout& layout) : layout_(layout) {}

  // For every line once it has been counted, before its output is decided.
  void record(const Conversion& conversion);
  // After the pass: the last line's decision.
  void finish(const Conversion& conversion);

  const PreviewLayout& layout() const { return layout_; }
  // The positions after each line; one that rounds to the spot of the one
  // before is dropped.
  const std::vector<Spot>& path() const { return path_; }
  const SpotMarks& headMarks() const { return heads_; }
  // The copied lines of the first head marks.
  const std::vector<std::string>& headLines() const { return headLines_; }
  const SpotMarks& boreMarks() const { return bores_; }
  // The position lines ("X3Y4") of the first bore points.
  const std::vector<std::string>& boreLabels() const { return boreLabels_; }

 private:
  void takeDecision(const Conversion& conversion);

  PreviewLayout layout_;
  std::vector<Spot> path_;
  SpotMarks heads_;
  std::vector<std::string> headLines_;
  SpotMarks bores_;
  std::vector<std::string> boreLabels_;
  // The line before, whose decision shows only in the next line's count.
  Spot pendingSpot_;
  std::string pendingX_;
  std::string pendingY_;
};

// The picture as an SVG document.
std::string previewSvg(const PreviewRecorder& recorder, const ConversionSettings& settings,
                       const Conversion& conversion);

}  // namespace iso2tlv
