#include "preview/layout.h"

#include <algorithm>
#include <cmath>

#include "preview/number_format.h"

namespace iso2tlv {

namespace {

// The plot area's largest size.
constexpr double maxPlotWidth = 960;
constexpr double maxPlotHeight = 720;
constexpr int minWidth = 640;  // room for the title of a narrow part

// 1, 2 or 5 times a power of ten, giving five to ten grid lines on `span`.
double gridStepFor(double span) {
  const double raw = span / 10;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * power >= raw * (1 - 1e-9)) return factor * power;
  return 10 * power;
}

}  // namespace

void PlanExtent::include(float x, float y) {
  if (empty) {
    minX = maxX = x;
    minY = maxY = y;
    empty = false;
    return;
  }
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
}

PreviewLayout layoutFor(const PlanExtent& extent, float step) {
  PreviewLayout layout;
  layout.ringRadius = step > 0 ? step : 0;
  double minX = extent.empty ? 0 : extent.minX;
  double maxX = extent.empty ? 0 : extent.maxX;
  double minY = extent.empty ? 0 : extent.minY;
  double maxY = extent.empty ? 0 : extent.maxY;

  // A single spot, or none, gets a window of 10 mm around it.
  double side = std::max(maxX - minX, maxY - minY);
  if (side == 0) side = 10;
  // The step circles fit in, unless the step dwarfs the part.
  const double pad = std::max(std::min(layout.ringRadius, side / 2), side / 25);
  minX -= pad, maxX += pad, minY -= pad, maxY += pad;
  // A part that is a thin strip still gets a window one eighth as high as
  // it is wide (or the other way round).
  side = std::max(maxX - minX, maxY - minY);
  const auto widen = [&](double& low, double& high) {
    const double missing = side / 8 - (high - low);
    if (missing > 0) low -= missing / 2, high += missing / 2;
  };
  widen(minX, maxX);
  widen(minY, maxY);

  layout.gridStep = gridStepFor(side);
  const double grid = layout.gridStep;
  layout.minX = std::floor(minX / grid) * grid;
  layout.maxX = std::ceil(maxX / grid) * grid;
  layout.minY = std::floor(minY / grid) * grid;
  layout.maxY = std::ceil(maxY / grid) * grid;
  layout.scale = std::min(maxPlotWidth / (layout.maxX - layout.minX),
                          maxPlotHeight / (layout.maxY - layout.minY));
  layout.plotLeft = marginLeft;
  layout.plotTop = marginTop;
  const double plotWidth = (layout.maxX - layout.minX) * layout.scale;
  const double plotHeight = (layout.maxY - layout.minY) * layout.scale;
  layout.width = std::max(minWidth, static_cast<int>(std::ceil(marginLeft + plotWidth + marginRight)));
  layout.height = static_cast<int>(std::ceil(marginTop + plotHeight + marginBottom));
  return layout;
}

Spot spotFor(const PreviewLayout& layout, float x, float y) {
  return {tenths(layout.pictureX(x)), tenths(layout.pictureY(y))};
}

}  // namespace iso2tlv
