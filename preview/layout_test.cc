#include "preview/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace iso2tlv {
namespace {

TEST(PreviewLayoutTest, AWindowOnRoundGridLinesAroundThePart) {
  const auto extentOf = [](float minX, float maxX, float minY, float maxY) {
    PlanExtent extent;
    extent.include(minX, minY);
    extent.include(maxX, maxY);
    return extent;
  };
  const struct {
    const char* name;
    PlanExtent extent;
    float step;
  } cases[] = {
      {"worked example", extentOf(0, 6, 0, 4), 2},
      {"a plate", extentOf(-12.5f, 387.25f, -40, 210), 5},
      {"a thin strip", extentOf(0, 1000, 3, 3), 1},
      {"one spot", extentOf(7, 7, -2, -2), 0},
      {"no lines", PlanExtent{}, 2},
      {"a step far larger than the part", extentOf(0, 1, 0, 1), 500},
      {"micrometres", extentOf(0.001f, 0.004f, 0, 0.002f), -1},
      {"far from zero", extentOf(999999, 1000000, -1000000, -999999), 0.1f},
  };
  for (const auto& c : cases) {
    const PreviewLayout layout = layoutFor(c.extent, c.step);
    const double minX = c.extent.empty ? 0 : c.extent.minX;
    const double maxX = c.extent.empty ? 0 : c.extent.maxX;
    const double minY = c.extent.empty ? 0 : c.extent.minY;
    const double maxY = c.extent.empty ? 0 : c.extent.maxY;
    EXPECT_LT(layout.minX, minX) << c.name;
    EXPECT_GT(layout.maxX, maxX) << c.name;
    EXPECT_LT(layout.minY, minY) << c.name;
    EXPECT_GT(layout.maxY, maxY) << c.name;
    // 1, 2 or 5 times a power of ten, with the window's edges on its lines.
    const double mantissa = layout.gridStep / std::pow(10, std::floor(std::log10(layout.gridStep) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                std::fabs(mantissa - 5) < 1e-6)
        << c.name << ": " << layout.gridStep;
    for (const double edge : {layout.minX, layout.maxX, layout.minY, layout.maxY}) {
      const double lines = edge / layout.gridStep;
      EXPECT_NEAR(lines, std::round(lines), 1e-6) << c.name;
    }
    const double largerSide = std::max(layout.maxX - layout.minX, layout.maxY - layout.minY);
    EXPECT_LE(largerSide / layout.gridStep, 12.5) << c.name;
    EXPECT_GE(largerSide / layout.gridStep, 5) << c.name;
    // The window fills the picture between its margins, at one scale.
    EXPECT_LE(layout.pictureX(layout.maxX), layout.width) << c.name;
    EXPECT_LE(layout.pictureY(layout.minY), layout.height) << c.name;
    EXPECT_GE(std::max(layout.pictureX(layout.maxX) - layout.pictureX(layout.minX),
                       layout.pictureY(layout.minY) - layout.pictureY(layout.maxY)),
              700)
        << c.name;
    EXPECT_LT(layout.width, 1100) << c.name;
    EXPECT_LT(layout.height, 900) << c.name;
    EXPECT_EQ(layout.ringRadius, c.step > 0 ? c.step : 0) << c.name;
  }
}

}  // namespace
}  // namespace iso2tlv
