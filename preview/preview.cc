#include "preview/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/glyphs.h"

namespace iso2tlv {

namespace {

// The plot area's largest size; the margins hold the title and the scale.
constexpr double maxPlotWidth = 960;
constexpr double maxPlotHeight = 720;
constexpr double marginLeft = 64;
constexpr double marginRight = 24;
constexpr double marginTop = 84;
constexpr double marginBottom = 40;
constexpr int minWidth = 640;  // room for the title of a narrow part

// Tenths of a unit. Clamped to a few pictures' size: a position off the
// window (a source that changed between the two passes) can neither
// overflow nor make a line across the coverage grid long.
std::int32_t tenths(double units) {
  return static_cast<std::int32_t>(std::lround(std::clamp(units * 10, -1e5, 1e5)));
}

Spot spotFor(const PreviewLayout& layout, float x, float y) {
  return {tenths(layout.pictureX(x)), tenths(layout.pictureY(y))};
}

// 1, 2 or 5 times a power of ten, giving five to ten grid lines on `span`.
double gridStepFor(double span) {
  const double raw = span / 10;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * power >= raw * (1 - 1e-9)) return factor * power;
  return 10 * power;
}

// ------------------------------------------------------------ XML text

// The five characters XML gives a meaning; false for any other.
bool appendEntity(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    case '"': out += "&quot;"; return true;
    case '\'': out += "&apos;"; return true;
    default: return false;
  }
}

// Source text is code page 866; its control bytes show as the PC's glyphs,
// which also keeps them out of the XML, where they are not allowed.
void appendCp866(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      if (!appendEntity(out, c)) out += c;
    } else {
      out += cp866Utf8(byte);
    }
  }
}

// The length of the UTF-8 sequence at the start of `bytes` that XML
// allows as one character, 0 when there is none.
std::size_t utf8Length(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, c = lead & 0x07;
  else return 0;
  if (bytes.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    const auto next = static_cast<std::uint8_t>(bytes[at]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
    return 0;
  return length;
}

// A file name as the user's UTF-8 terminal shows it; a name that is not
// UTF-8 (or holds control bytes) is taken as code page 866, the program's
// own character set.
void appendFileName(std::string& out, std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = utf8Length(name.substr(at));
    if (length == 0) {
      appendCp866(out, name);
      return;
    }
    at += length;
  }
  for (const char c : name)
    if (!appendEntity(out, c)) out += c;
}

// ------------------------------------------------------------ numbers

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

// A grid line's value in mm with the decimals its spacing needs.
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

// ------------------------------------------------------------ drawing

struct Svg {
  std::string text;

  Svg& operator<<(std::string_view piece) {
    text += piece;
    return *this;
  }
  Svg& operator<<(double units) {
    appendUnits(text, units);
    return *this;
  }
  Svg& operator<<(Spot spot) {
    appendTenths(text, spot.x);
    text += ' ';
    appendTenths(text, spot.y);
    return *this;
  }
};

void drawGrid(Svg& svg, const PreviewLayout& layout) {
  const double left = layout.plotLeft;
  const double right = layout.pictureX(layout.maxX);
  const double top = layout.plotTop;
  const double bottom = layout.pictureY(layout.minY);
  const double step = layout.gridStep;
  const auto lines = [&](double from, double to) {
    return static_cast<int>(std::lround((to - from) / step));
  };

  svg << "<g class=\"grid\">\n";
  for (int line = 0, count = lines(layout.minX, layout.maxX); line <= count; ++line) {
    const double x = layout.minX + line * step;
    svg << "<line x1=\"" << layout.pictureX(x) << "\" y1=\"" << top << "\" x2=\""
        << layout.pictureX(x) << "\" y2=\"" << bottom << "\"/>\n";
  }
  for (int line = 0, count = lines(layout.minY, layout.maxY); line <= count; ++line) {
    const double y = layout.minY + line * step;
    svg << "<line x1=\"" << left << "\" y1=\"" << layout.pictureY(y) << "\" x2=\"" << right
        << "\" y2=\"" << layout.pictureY(y) << "\"/>\n";
  }
  svg << "</g>\n";

  // The axes themselves where the window holds them.
  svg << "<g class=\"axes\">\n";
  if (layout.minY <= 0 && 0 <= layout.maxY)
    svg << "<line x1=\"" << left << "\" y1=\"" << layout.pictureY(0) << "\" x2=\"" << right
        << "\" y2=\"" << layout.pictureY(0) << "\"/>\n";
  if (layout.minX <= 0 && 0 <= layout.maxX)
    svg << "<line x1=\"" << layout.pictureX(0) << "\" y1=\"" << top << "\" x2=\""
        << layout.pictureX(0) << "\" y2=\"" << bottom << "\"/>\n";
  svg << "<rect class=\"frame\" x=\"" << left << "\" y=\"" << top << "\" width=\""
      << right - left << "\" height=\"" << bottom - top << "\"/>\n";
  svg << "</g>\n";

  svg << "<g class=\"scale\">\n";
  for (int line = 0, count = lines(layout.minX, layout.maxX); line <= count; ++line) {
    const double x = layout.minX + line * step;
    svg << "<text x=\"" << layout.pictureX(x) << "\" y=\"" << bottom + 16
        << "\" text-anchor=\"middle\">" << gridLabel(x, step) << "</text>\n";
  }
  for (int line = 0, count = lines(layout.minY, layout.maxY); line <= count; ++line) {
    const double y = layout.minY + line * step;
    svg << "<text x=\"" << left - 6 << "\" y=\"" << layout.pictureY(y) + 4
        << "\" text-anchor=\"end\">" << gridLabel(y, step) << "</text>\n";
  }
  svg << "<text x=\"" << right << "\" y=\"" << bottom + 32 << "\" text-anchor=\"end\">X, mm</text>\n";
  svg << "<text x=\"" << left - 6 << "\" y=\"" << top - 8 << "\" text-anchor=\"end\">Y, mm</text>\n";
  svg << "</g>\n";
}

void drawPath(Svg& svg, const PreviewRecorder& recorder) {
  if (recorder.pathOverflowed()) {
    svg << "<path class=\"path-cells\" d=\"" << recorder.pathCoverage().pathData() << "\"/>\n";
    return;
  }
  const std::vector<Spot>& path = recorder.path();
  if (path.empty()) return;
  svg << "<polyline class=\"path\" points=\"";
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (at > 0) svg << " ";
    svg << path[at];
  }
  svg << "\"/>\n";
  // Each position a line ends at, where they are few enough to tell apart.
  if (path.size() > numberedLimit) return;
  svg << "<g class=\"end\">\n";
  for (const Spot spot : path)
    svg << "<circle cx=\"" << spot.x / 10.0 << "\" cy=\"" << spot.y / 10.0 << "\" r=\"1.6\"/>\n";
  svg << "</g>\n";
}

void drawHeadMarks(Svg& svg, const PreviewRecorder& recorder) {
  const SpotMarks& marks = recorder.headMarks();
  if (marks.overflowed()) {
    svg << "<path class=\"head-cells\" d=\"" << marks.coverage().pathData() << "\"/>\n";
    return;
  }
  const std::vector<Spot>& spots = marks.spots();
  svg << "<g class=\"head\">\n";
  for (std::size_t at = 0; at < spots.size(); ++at) {
    svg << "<rect x=\"" << (spots[at].x / 10.0 - 3) << "\" y=\"" << (spots[at].y / 10.0 - 3)
        << "\" width=\"6\" height=\"6\">";
    if (at < recorder.headLines().size()) {
      svg << "<title>";
      appendCp866(svg.text, recorder.headLines()[at]);
      svg << "</title>";
    }
    svg << "</rect>\n";
  }
  svg << "</g>\n";
}

void drawBoreMarks(Svg& svg, const PreviewRecorder& recorder) {
  const SpotMarks& marks = recorder.boreMarks();
  if (marks.overflowed()) {
    svg << "<path class=\"bore-cells\" d=\"" << marks.coverage().pathData() << "\"/>\n";
    return;
  }
  const std::vector<Spot>& spots = marks.spots();
  const PreviewLayout& layout = recorder.layout();
  // A circle wider than the picture shows nothing inside it.
  const double ring = std::min(layout.ringRadius * layout.scale,
                               4.0 * (layout.width + layout.height));
  if (ring > 0) {
    svg << "<g class=\"step\">\n";
    for (const Spot spot : spots)
      svg << "<circle cx=\"" << spot.x / 10.0 << "\" cy=\"" << spot.y / 10.0 << "\" r=\"" << ring
          << "\"/>\n";
    svg << "</g>\n";
  }
  svg << "<g class=\"bore\">\n";
  for (std::size_t at = 0; at < spots.size(); ++at) {
    svg << "<circle class=\"bore\" cx=\"" << spots[at].x / 10.0 << "\" cy=\"" << spots[at].y / 10.0
        << "\" r=\"3.5\"><title>" << std::to_string(at + 1) << ": ";
    appendCp866(svg.text, recorder.boreLabels()[at]);
    svg << "</title></circle>\n";
  }
  svg << "</g>\n";
  svg << "<g class=\"number\">\n";
  for (std::size_t at = 0; at < spots.size(); ++at)
    svg << "<text x=\"" << spots[at].x / 10.0 + 4 << "\" y=\"" << spots[at].y / 10.0 - 6 << "\">"
        << std::to_string(at + 1) << "</text>\n";
  svg << "</g>\n";
}

void drawTitle(Svg& svg, const PreviewRecorder& recorder, const ConversionSettings& settings,
               const Conversion& conversion) {
  const PreviewLayout& layout = recorder.layout();
  svg << "<text class=\"title\" x=\"" << layout.plotLeft << "\" y=\"26\">";
  appendFileName(svg.text, settings.sourceName);
  svg << "</text>\n";

  const std::int64_t bores = conversion.bore.boreBlocks;
  svg << "<text class=\"subtitle\" x=\"" << layout.plotLeft << "\" y=\"46\">step "
      << shortNumber(settings.step) << " mm, " << conversionCounts(conversion) << "</text>\n";

  std::string note;
  if (conversion.runningLineCount == 0)
    note = "The source has no lines: nothing to draw.";
  else if (!conversion.bore.pastHead)
    note = "No line with Z: the whole source is copied, no bore points.";
  else if (bores > static_cast<std::int64_t>(numberedLimit))
    note = "More than " + std::to_string(numberedLimit) +
           " bore points: the cells they fall in, without numbers and step circles.";
  if (!note.empty())
    svg << "<text class=\"note\" x=\"" << layout.plotLeft << "\" y=\"64\">" << note << "</text>\n";

  // The key, in two columns at the right end of the title rows.
  const double first = layout.width - marginRight - 270;
  const double second = first + 130;
  svg << "<g class=\"key\">\n"
      << "<line class=\"path\" x1=\"" << first - 10 << "\" y1=\"22\" x2=\"" << first + 10
      << "\" y2=\"22\"/><g class=\"end\"><circle cx=\"" << first << "\" cy=\"22\" r=\"1.6\"/></g>"
      << "<text x=\"" << first + 16 << "\" y=\"26\">path, line ends</text>\n"
      << "<g class=\"head\"><rect x=\"" << second - 3 << "\" y=\"19\" width=\"6\" height=\"6\"/></g>"
      << "<text x=\"" << second + 12 << "\" y=\"26\">copied head</text>\n"
      << "<g class=\"bore\"><circle cx=\"" << first << "\" cy=\"42\" r=\"3.5\"/></g>"
      << "<text x=\"" << first + 16 << "\" y=\"46\">bore point</text>\n"
      << "<g class=\"step\"><circle cx=\"" << second << "\" cy=\"42\" r=\"6\"/></g>"
      << "<text x=\"" << second + 12 << "\" y=\"46\">step around it</text>\n"
      << "</g>\n";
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

Coverage::Coverage(const PreviewLayout& layout, int cell)
    : cell_(cell),
      columns_((layout.width + cell - 1) / cell),
      rows_((layout.height + cell - 1) / cell) {
  cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), false);
}

bool Coverage::inside(int column, int row) const {
  return column >= 0 && column < columns_ && row >= 0 && row < rows_;
}

void Coverage::mark(Spot spot) {
  const int column = static_cast<int>(std::floor(spot.x / (10.0 * cell_)));
  const int row = static_cast<int>(std::floor(spot.y / (10.0 * cell_)));
  if (inside(column, row))
    cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column)] = true;
}

void Coverage::markLine(Spot from, Spot to) {
  // Bresenham's line over the cells.
  const auto cellOf = [this](std::int32_t tenths) {
    return static_cast<int>(std::floor(tenths / (10.0 * cell_)));
  };
  int column = cellOf(from.x);
  int row = cellOf(from.y);
  const int lastColumn = cellOf(to.x);
  const int lastRow = cellOf(to.y);
  const int dx = std::abs(lastColumn - column);
  const int dy = -std::abs(lastRow - row);
  const int stepX = column < lastColumn ? 1 : -1;
  const int stepY = row < lastRow ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    if (inside(column, row))
      cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
             static_cast<std::size_t>(column)] = true;
    if (column == lastColumn && row == lastRow) return;
    const int twice = 2 * error;
    if (twice >= dy) error += dy, column += stepX;
    if (twice <= dx) error += dx, row += stepY;
  }
}

std::string Coverage::pathData() const {
  std::string data;
  for (int row = 0; row < rows_; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
    for (int column = 0; column < columns_;) {
      if (!cells_[rowStart + static_cast<std::size_t>(column)]) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < columns_ && cells_[rowStart + static_cast<std::size_t>(column)]) ++column;
      const int width = (column - first) * cell_;
      data += "M" + std::to_string(first * cell_) + " " + std::to_string(row * cell_) + "h" +
              std::to_string(width) + "v" + std::to_string(cell_) + "h-" + std::to_string(width) +
              "z";
    }
  }
  return data;
}

void SpotMarks::add(Spot spot, const PreviewLayout& layout) {
  ++count_;
  if (!overflowed()) {
    spots_.push_back(spot);
    return;
  }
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
  pathCoverage_.markLine(path_.back(), spot);
  pathEnd_ = spot;
  pathOverflowed_ = true;
  std::vector<Spot>().swap(path_);
}

void PreviewRecorder::record(const Conversion& conversion, LineDecision decision) {
  const AxisStates& axes = conversion.axes;
  const Spot spot = spotFor(layout_, axes[0].value, axes[1].value);
  extendPath(spot);
  switch (decision) {
    case LineDecision::copiedAsHead:
      heads_.add(spot, layout_);
      if (!heads_.overflowed())
        headLines_.push_back(conversion.currentLine);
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

std::string previewSvg(const PreviewRecorder& recorder, const ConversionSettings& settings,
                       const Conversion& conversion) {
  const PreviewLayout& layout = recorder.layout();
  Svg svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << std::to_string(layout.width)
      << "\" height=\"" << std::to_string(layout.height) << "\" viewBox=\"0 0 "
      << std::to_string(layout.width) << " " << std::to_string(layout.height) << "\">\n"
      << "<style>\n"
         "text { font-family: 'DejaVu Sans', Verdana, sans-serif; font-size: 11px; fill: #333; }\n"
         ".title { font-size: 16px; font-weight: bold; fill: #111; }\n"
         ".subtitle { font-size: 13px; }\n"
         ".note { font-size: 12px; fill: #a04000; }\n"
         ".grid line { stroke: #e2e2e2; stroke-width: 1; }\n"
         ".axes line { stroke: #9a9a9a; stroke-width: 1; }\n"
         ".frame { fill: none; stroke: #666; stroke-width: 1; }\n"
         ".path { fill: none; stroke: #5b7fa6; stroke-width: 0.8; stroke-linejoin: round; }\n"
         ".end circle { fill: #5b7fa6; }\n"
         ".head rect { fill: #e8a33d; stroke: #8a5a10; stroke-width: 0.6; }\n"
         ".step circle { fill: none; stroke: #c0392b; stroke-opacity: 0.3; stroke-width: 0.8; }\n"
         ".bore circle { fill: #c0392b; stroke: #fff; stroke-width: 0.6; }\n"
         ".path-cells { fill: #5b7fa6; fill-opacity: 0.55; }\n"
         ".head-cells { fill: #e8a33d; }\n"
         ".bore-cells { fill: #c0392b; }\n"
         ".number text { font-size: 11px; fill: #7b1f16; }\n"
         "</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  drawTitle(svg, recorder, settings, conversion);
  drawGrid(svg, layout);
  svg << "<clipPath id=\"plot\"><rect x=\"" << layout.plotLeft << "\" y=\"" << layout.plotTop
      << "\" width=\"" << layout.pictureX(layout.maxX) - layout.plotLeft << "\" height=\""
      << layout.pictureY(layout.minY) - layout.plotTop << "\"/></clipPath>\n"
      << "<g id=\"drawing\" clip-path=\"url(#plot)\">\n";
  drawPath(svg, recorder);
  drawHeadMarks(svg, recorder);
  drawBoreMarks(svg, recorder);
  svg << "</g>\n</svg>\n";
  return std::move(svg.text);
}

}  // namespace iso2tlv
