#pragma once

#include <cmath>
#include <numbers>

namespace iso2tlv {

// Two bounds of an angle, worked out with a few multiplications where
// std::atan2 would take many more: most comparisons of an arc with the
// step are settled by them.
struct AngleBounds {
  double low = 0;
  double high = 0;
};

// Of atan2(y, x) for y > 0, an angle between 0 and pi: low <= atan2(y, x)
// <= high, as exactly as std::atan2 gives it, and at most 4e-4 apart.
AngleBounds angleBounds(double y, double x);

// Wider bounds of the same angle from its sine alone, which settle most
// comparisons with fewer steps still: the angle is at least its sine, and
// up to a right angle (x >= 0) at most pi/2 times it; 0 and pi where the
// squares of x and y would lose their precision.
inline AngleBounds sineBounds(double y, double x) {
  constexpr double pi = std::numbers::pi;
  // More than the roundings of the sine and of std::atan2 together.
  constexpr double slack = 1e-13;
  const double squares = x * x + y * y;
  if (!(squares > 1e-300 && squares < 1e300)) return {0, pi};
  const double sine = y / std::sqrt(squares);
  return {sine - slack, x >= 0 ? pi / 2 * sine + slack : pi};
}

}  // namespace iso2tlv
