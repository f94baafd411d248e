#include "check/angle_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>

namespace iso2tlv {
namespace {

// Whether bounds(y, x) holds what std::atan2 gives, over angles all round
// the half circle with lengths 10^-range to 10^range, and at the points
// given, no wider than widest.
template <typename Bounds>
void expectEnclosing(Bounds bounds, unsigned seed, double range, std::initializer_list<double> xs,
                     std::initializer_list<double> ys, double widest) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> angle(0, std::acos(-1.0));
  std::uniform_real_distribution<double> exponent(-range, range);
  const auto check = [&](double y, double x) {
    const AngleBounds found = bounds(y, x);
    const double exact = std::atan2(y, x);
    EXPECT_LE(found.low, exact) << y << " " << x;
    EXPECT_GE(found.high, exact) << y << " " << x;
    EXPECT_LE(found.high - found.low, widest) << y << " " << x;
  };
  for (int round = 0; round < 200000; ++round) {
    const double a = angle(random), length = std::pow(10.0, exponent(random));
    if (length * std::sin(a) > 0) check(length * std::sin(a), length * std::cos(a));
  }
  for (const double x : xs)
    for (const double y : ys) check(y, x);
}

// The bounds lie close together; on the axes and the diagonals, where the
// ways of working them out meet, too.
TEST(AngleBoundsTest, EncloseWhatAtan2Gives) {
  expectEnclosing(angleBounds, 3, 30, {1.0, -1.0, 0.0, 1e-300, -1e-300, 2.0, -0.5},
                  {1.0, 1e-300, 0.5, 2.0, 1e300}, 4e-4);
}

// The bounds from the sine alone hold it too, over lengths far past those
// whose squares keep their precision, and are close where the angle is
// small, as most arcs' are.
TEST(AngleBoundsTest, SineBoundsEncloseWhatAtan2Gives) {
  const double anyWidth = std::numeric_limits<double>::infinity();
  expectEnclosing(sineBounds, 4, 200,
                  {1.0, -1.0, 0.0, 1e-300, -1e-300, 2.0, -0.5, 1e200, -1e200},
                  {1.0, 1e-300, 0.5, 2.0, 1e300, 1e-200, 0.01}, anyWidth);
  const AngleBounds small = sineBounds(0.01, 1);
  EXPECT_LT(small.high - small.low, 0.01);
}

}  // namespace
}  // namespace iso2tlv
