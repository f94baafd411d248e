#include "preview/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace iso2tlv {

std::int32_t tenths(double units) {
  return static_cast<std::int32_t>(std::lround(std::clamp(units * 10, -1e5, 1e5)));
}

void appendTenths(std::string& out, std::int32_t value) {
  char text[24];
  const std::int32_t magnitude = value < 0 ? -value : value;
  if (magnitude % 10 == 0)
    std::snprintf(text, sizeof text, "%s%d", value < 0 ? "-" : "", magnitude / 10);
  else
    std::snprintf(text, sizeof text, "%s%d.%d", value < 0 ? "-" : "", magnitude / 10,
                  magnitude % 10);
  out += text;
}

void appendUnits(std::string& out, double units) { appendTenths(out, tenths(units)); }

std::string gridLabel(double value, double gridStep) {
  const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(gridStep) - 1e-9)));
  if (std::fabs(value) < gridStep / 2) value = 0;  // never "-0"
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string shortNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace iso2tlv
