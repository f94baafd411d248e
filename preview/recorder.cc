/*
 * Turns the lines of a conversion pass into what the picture draws: the path, the head and bore
 * marks with their texts, and findings tied to spots. record() runs once per line and sets line_
 * and spot_, which mark() compares with to tell a coming line from the current one. Past their
 * limits, path and marks fold into grid cells and findings are only counted.
 */
#include "preview/recorder.h"

namespace iso2tlv {

void SpotMarks::add(Spot spot, const PreviewLayout& layout) {
  ++count_;
  if (!overflowed()) {
    spots_.push_back(spot);
    return;
  }
  // True only at the first overflow, since the swap below empties the list; the grid is built once
  // and later spots go straight into it.
  if (!spots_.empty()) {
    coverage_ = Coverage(layout, cell_);
    for (const Spot earlier : spots_) coverage_.mark(earlier);
    std::vector<Spot>().swap(spots_);
  }
  coverage_.mark(spot);
}

void PreviewRecorder::extendPath(Spot spot) {
  if (pathOverflowed_) {
    if (spot == pathEnd_) return;
    pathCoverage_.markLine(pathEnd_, spot);
    pathEnd_ = spot;
    return;
  }
  if (!path_.empty() && path_.back() == spot) return;
  if (path_.size() < pathLimit) {
    path_.push_back(spot);
    return;
  }
  pathCoverage_ = Coverage(layout_, 1);
  for (std::size_t at = 1; at < path_.size(); ++at) pathCoverage_.markLine(path_[at - 1], path_[at]);
  // The segment to the new spot needs path_.back(), so it is drawn before path_ is released; from
  // then on pathEnd_ holds the last position.
  pathCoverage_.markLine(path_.back(), spot);
  pathEnd_ = spot;
  pathOverflowed_ = true;
  std::vector<Spot>().swap(path_);
}

void PreviewRecorder::mark(std::int64_t line, std::string diagnostic, std::int64_t count) {
  findingCount_ += count;
  if (kept_ == markedLimit) {
    markersOverflowed_ = true;
    return;
  }
  ++kept_;
  if (line > line_)
    waiting_.emplace(line, std::move(diagnostic));
  else if (line > 0 && line == line_)
    markers_.push_back({spot_, std::move(diagnostic)});
  else if (line > 0 && line == headEndLine_)
    markers_.push_back({headEnd_, std::move(diagnostic)});
  else
    unplaced_.push_back(std::move(diagnostic));
}

void PreviewRecorder::record(const Conversion& conversion, LineDecision decision) {
  const AxisStates& axes = conversion.axes;
  const Spot spot = spotFor(layout_, axes[0].value, axes[1].value);
  line_ = conversion.runningLineCount;
  spot_ = spot;
  while (!waiting_.empty() && waiting_.begin()->first <= line_) {
    markers_.push_back({spot, std::move(waiting_.begin()->second)});
    waiting_.erase(waiting_.begin());
  }
  extendPath(spot);
  switch (decision) {
    case LineDecision::copiedAsHead:
      headEndLine_ = line_;
      headEnd_ = spot;
      heads_.add(spot, layout_);
      // Asked after add(), so texts and spots are kept or dropped together and stay paired by
      // index.
      if (!heads_.overflowed())
        headLines_.emplace_back(conversion.currentLine);
      else if (!headLines_.empty())
        std::vector<std::string>().swap(headLines_);
      return;
    case LineDecision::boreBlock:
      bores_.add(spot, layout_);
      if (!bores_.overflowed())
        boreLabels_.push_back("X" + axes[0].numberText + "Y" + axes[1].numberText);
      else if (!boreLabels_.empty())
        std::vector<std::string>().swap(boreLabels_);
      return;
    case LineDecision::nothing:
      return;
  }
}

}  // namespace iso2tlv
