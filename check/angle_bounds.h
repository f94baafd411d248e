#pragma once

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

}  // namespace iso2tlv
