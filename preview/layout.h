#pragma once

#include <cstdint>

namespace iso2tlv {

// Where the picture puts the X-Y plane: a window on round grid lines around
// the part, one scale for both axes, the Y axis pointing up.

// The smallest rectangle holding the X, Y values after every line.
struct PlanExtent {
  float minX = 0;
  float maxX = 0;
  float minY = 0;
  float maxY = 0;
  bool empty = true;

  void include(float x, float y);
};

// The margins around the plot area hold the title and the scale.
inline constexpr double marginLeft = 64;
inline constexpr double marginRight = 24;
inline constexpr double marginTop = 84;
inline constexpr double marginBottom = 40;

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

// The spot a position in mm falls on.
Spot spotFor(const PreviewLayout& layout, float x, float y);

}  // namespace iso2tlv
