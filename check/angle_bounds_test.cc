#include "check/angle_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace iso2tlv {
namespace {

// Over angles all round the half circle and lengths of every size, the
// bounds hold what std::atan2 gives and lie close together; on the axes
// and the diagonals, where the ways of working them out meet, too.
TEST(AngleBoundsTest, EncloseWhatAtan2Gives) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> angle(0, std::acos(-1.0));
  std::uniform_real_distribution<double> exponent(-30, 30);
  const auto check = [](double y, double x) {
    const AngleBounds bounds = angleBounds(y, x);
    const double exact = std::atan2(y, x);
    EXPECT_LE(bounds.low, exact) << y << " " << x;
    EXPECT_GE(bounds.high, exact) << y << " " << x;
    EXPECT_LT(bounds.high - bounds.low, 4e-4) << y << " " << x;
  };
  for (int round = 0; round < 200000; ++round) {
    const double a = angle(random), length = std::pow(10.0, exponent(random));
    if (length * std::sin(a) > 0) check(length * std::sin(a), length * std::cos(a));
  }
  for (const double x : {1.0, -1.0, 0.0, 1e-300, -1e-300, 2.0, -0.5})
    for (const double y : {1.0, 1e-300, 0.5, 2.0, 1e300}) check(y, x);
}

// The bounds from the sine alone hold it too, over lengths far past those
// whose squares keep their precision, and are close where the angle is
// small, as most arcs' are.
TEST(AngleBoundsTest, SineBoundsEncloseWhatAtan2Gives) {
  std::mt19937 random(4);
  std::uniform_real_distribution<double> angle(0, std::acos(-1.0));
  std::uniform_real_distribution<double> exponent(-200, 200);
  const auto check = [](double y, double x) {
    const AngleBounds bounds = sineBounds(y, x);
    const double exact = std::atan2(y, x);
    EXPECT_LE(bounds.low, exact) << y << " " << x;
    EXPECT_GE(bounds.high, exact) << y << " " << x;
    return bounds;
  };
  for (int round = 0; round < 200000; ++round) {
    const double a = angle(random), length = std::pow(10.0, exponent(random));
    if (length * std::sin(a) > 0) check(length * std::sin(a), length * std::cos(a));
  }
  for (const double x : {1.0, -1.0, 0.0, 1e-300, -1e-300, 2.0, -0.5, 1e200, -1e200})
    for (const double y : {1.0, 1e-300, 0.5, 2.0, 1e300, 1e-200}) check(y, x);
  const AngleBounds small = check(0.01, 1);
  EXPECT_LT(small.high - small.low, 0.01);
}

}  // namespace
}  // namespace iso2tlv
