#include "check/angle_bounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace iso2tlv {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double tanEighthOfPi = 0.41421356237309503;
// More than the roundings of the bounds and of std::atan2 together.
constexpr double slack = 1e-13;

// Of atan(t) for 0 <= t <= 1. Brought to |s| <= tan(pi/8) by atan(t) =
// pi/4 + atan((t - 1) / (t + 1)), where the series s - s^3/3 + s^5/5 -
// s^7/7 ... alternates with falling terms, so that two partial sums
// enclose it, s^7/7 apart.
AngleBounds atanBounds(double t) {
  double base = 0, s = t;
  if (t > tanEighthOfPi) {
    base = pi / 4;
    s = (t - 1) / (t + 1);
  }
  const double s2 = s * s;
  const double toFifth = s * (1 - s2 * (1.0 / 3 - s2 / 5));
  const double toSeventh = toFifth - s * s2 * s2 * s2 / 7;
  return {base + std::min(toFifth, toSeventh) - slack, base + std::max(toFifth, toSeventh) + slack};
}

}  // namespace

AngleBounds angleBounds(double y, double x) {
  const double across = std::fabs(x);
  if (y <= across) {
    // Within pi/4 of the x axis.
    const AngleBounds off = atanBounds(y / across);
    return x > 0 ? off : AngleBounds{pi - off.high, pi - off.low};
  }
  const AngleBounds off = atanBounds(across / y);
  return x >= 0 ? AngleBounds{pi / 2 - off.high, pi / 2 - off.low}
                : AngleBounds{pi / 2 + off.low, pi / 2 + off.high};
}

}  // namespace iso2tlv
