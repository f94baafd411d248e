/*
 * Builds the SVG picture of a conversion as one growing string. previewSvg writes the stylesheet,
 * then the title rows with the key, the grid, and last the marks in a group clipped to the plot.
 * The drawing functions read the recorder, which already holds positions in tenths of a picture
 * unit, and append to the same Svg, so the order of the calls is the order of painting. Path, head
 * and bore marks each have two forms: single elements, or covered cells once the recorder reports
 * an overflow.
 */
#include "preview/drawing.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "preview/number_format.h"
#include "preview/xml_text.h"

namespace iso2tlv {

namespace {

struct Svg {
  std::string text;

  // Appends the piece as it is, without escaping. Text from the source or its name has to go
  // through appendCp866 or appendFileName instead, or a < in it would break the XML.
  Svg& operator<<(std::string_view piece) {
    text += piece;
    return *this;
  }
  // Integers land here too, by conversion to double. Counts and the picture's size are therefore
  // turned into strings first and written as plain whole numbers.
  Svg& operator<<(double units) {
    appendUnits(text, units);
    return *this;
  }
  // Gives the "x y" pair that a polyline's points attribute takes; the caller puts the space
  // between pairs.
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
  // Picture y grows downwards while the plot's Y grows upwards, so the lowest Y gives the bottom
  // edge.
  const double bottom = layout.pictureY(layout.minY);
  const double step = layout.gridStep;
  // Counts the grid steps between two bounds. Rounding matters because a quotient such as 0.3 /
  // 0.1 comes out just below 3 and would be cut to 2. The loops run up to and including this
  // count, so both edges get a line.
  const auto lines = [&](double from, double to) {
    return static_cast<int>(std::lround((to - from) / step));
  };

  svg << "<g class=\"grid\">\n";
  for (int line = 0, count = lines(layout.minX, layout.maxX); line <= count; ++line) {
    // Computed from the line number rather than by adding step again and again, so rounding errors
    // don't build up across the grid.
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
  // The line for Y = 0 is horizontal, so it depends on the Y range; the one for X = 0 below
  // depends on the X range.
  if (layout.minY <= 0 && 0 <= layout.maxY)
    svg << "<line x1=\"" << left << "\" y1=\"" << layout.pictureY(0) << "\" x2=\"" << right
        << "\" y2=\"" << layout.pictureY(0) << "\"/>\n";
  if (layout.minX <= 0 && 0 <= layout.maxX)
    svg << "<line x1=\"" << layout.pictureX(0) << "\" y1=\"" << top << "\" x2=\""
        << layout.pictureX(0) << "\" y2=\"" << bottom << "\"/>\n";
  svg << "<rect class=\"frame\" x=\"" << left << "\" y=\"" << top << "\" width=\""
      << right - left << "\" height=\"" << bottom - top << "\"/>\n";
  svg << "</g>\n";

  // The labels walk the same positions as the grid lines, so each stands at its line. gridLabel
  // also gets the step, not just the value.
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

// Draws the path in one of three degrees of detail: covered cells after an overflow, a bare
// polyline above numberedLimit positions, or a polyline with a dot at each position.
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
  // Dividing by 10.0 keeps the tenth: 45 becomes 4.5, where an integer division would give 4.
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
    // Half the side is taken off both coordinates, which centres the 6 by 6 square on its spot.
    svg << "<rect x=\"" << (spots[at].x / 10.0 - 3) << "\" y=\"" << (spots[at].y / 10.0 - 3)
        << "\" width=\"6\" height=\"6\">";
    // There may be fewer recorded lines than spots. A square beyond them is still drawn, but
    // without a title.
    if (at < recorder.headLines().size()) {
      svg << "<title>";
      appendCp866(svg.text, recorder.headLines()[at]);
      svg << "</title>";
    }
    svg << "</rect>\n";
  }
  svg << "</g>\n";
}

// Draws step circles, bore points and numbers as three groups over the same spots. Later groups
// paint over earlier ones, so a neighbour's step circle can't cover a bore point, and no bore
// point covers a number.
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
  // With a step of zero there is no circle to show, and the group is left out.
  if (ring > 0) {
    svg << "<g class=\"step\">\n";
    for (const Spot spot : spots)
      svg << "<circle cx=\"" << spot.x / 10.0 << "\" cy=\"" << spot.y / 10.0 << "\" r=\"" << ring
          << "\"/>\n";
    svg << "</g>\n";
  }
  svg << "<g class=\"bore\">\n";
  // Spots and labels run in parallel: boreLabels() must hold an entry for each spot. Numbers count
  // from 1, so the first title reads like "1: X3Y4".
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

// A warning sign centred on the spot.
void drawFindingSign(Svg& svg, double x, double y, std::string_view name,
                     std::string_view diagnostic) {
  // The triangle starts at its top, 6 units above the spot, and its base lies 3.5 below it and is
  // 11 wide. The title joins name and diagnostic directly, so the diagnostic brings its own colon,
  // as in ":4: warning".
  svg << "<path d=\"M" << x << " " << y - 6 << "l5.5 9.5h-11z\"><title>";
  appendFileName(svg.text, name);
  appendCp866(svg.text, diagnostic);
  svg << "</title></path>\n";
}

void drawFindingMarks(Svg& svg, const PreviewRecorder& recorder, std::string_view name) {
  // Leaves no empty group behind when nothing was marked at a position; findings of the source as
  // a whole are drawn by drawTitle.
  if (recorder.markers().empty()) return;
  svg << "<g class=\"finding\">\n";
  for (const PreviewRecorder::Marker& marker : recorder.markers())
    drawFindingSign(svg, marker.spot.x / 10.0, marker.spot.y / 10.0, name, marker.diagnostic);
  svg << "</g>\n";
}

void drawTitle(Svg& svg, const PreviewRecorder& recorder, const ConversionSettings& settings,
               const Conversion& conversion) {
  const PreviewLayout& layout = recorder.layout();
  svg << "<text class=\"title\" x=\"" << layout.plotLeft << "\" y=\"26\">";
  appendFileName(svg.text, settings.sourceName);
  svg << "</text>\n";

  // The note goes by this count, while drawBoreMarks goes by overflowed(). Both have to switch at
  // the same number of points, or the note would contradict the picture.
  const std::int64_t bores = conversion.bore.boreBlocks;
  const std::int64_t findings = recorder.findingCount();
  svg << "<text class=\"subtitle\" x=\"" << layout.plotLeft << "\" y=\"46\">step "
      << shortNumber(settings.step) << " mm, " << conversionCounts(conversion);
  if (findings > 0)
    svg << ", " << std::to_string(findings) << (findings == 1 ? " warning" : " warnings");
  if (recorder.markersOverflowed())
    svg << " (" << std::to_string(markedLimit) << " marked)";
  svg << "</text>\n";

  // At most one note is shown, and the first case that applies wins. An empty source has no line
  // with Z either, so it has to be tested first. The text is written unescaped, so its wording
  // must stay free of XML's special characters.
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
  // The samples use the same classes as the real marks, so a change in the stylesheet reaches
  // both. Anything that looks marks up by class has to start from the "drawing" group to leave
  // these out.
  svg << "<g class=\"key\">\n"
      << "<line class=\"path\" x1=\"" << first - 10 << "\" y1=\"22\" x2=\"" << first + 10
      << "\" y2=\"22\"/><g class=\"end\"><circle cx=\"" << first << "\" cy=\"22\" r=\"1.6\"/></g>"
      << "<text x=\"" << first + 16 << "\" y=\"26\">path, line ends</text>\n"
      << "<g class=\"head\"><rect x=\"" << second - 3 << "\" y=\"19\" width=\"6\" height=\"6\"/></g>"
      << "<text x=\"" << second + 12 << "\" y=\"26\">copied head</text>\n"
      << "<g class=\"bore\"><circle cx=\"" << first << "\" cy=\"42\" r=\"3.5\"/></g>"
      << "<text x=\"" << first + 16 << "\" y=\"46\">bore point</text>\n"
      << "<g class=\"step\"><circle cx=\"" << second << "\" cy=\"42\" r=\"6\"/></g>"
      << "<text x=\"" << second + 12 << "\" y=\"46\">step around it</text>\n";
  // Only a picture with findings has them in its key, and the findings of
  // the source as a whole beside it.
  if (findings > 0) {
    // This sign is written by hand because it has no title; its top at 56 matches the signs beside
    // it, which are centred on 62.
    svg << "<g class=\"finding\"><path d=\"M" << first << " 56l5.5 9.5h-11z\"/></g>"
        << "<text x=\"" << first + 16 << "\" y=\"66\">warning</text>\n";
    const std::vector<std::string>& unplaced = recorder.unplacedMarks();
    if (!unplaced.empty()) {
      svg << "<g class=\"finding\" id=\"source-findings\">\n";
      // Signs are 11 wide and set 12 apart, so they don't touch. The text follows in the next free
      // place: after two signs it starts at second + 24.
      for (std::size_t at = 0; at < unplaced.size(); ++at)
        drawFindingSign(svg, second + 12.0 * at, 62, settings.sourceName, unplaced[at]);
      svg << "</g><text x=\"" << second + 12.0 * unplaced.size() << "\" y=\"66\">"
          << "of the whole source</text>\n";
    }
  }
  svg << "</g>\n";
}

}  // namespace

// Expects a finished pass: the counts in the subtitle and the recorder's marks are read here once
// and must belong to the same source.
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
         ".finding path { fill: #f1c40f; stroke: #7d5d00; stroke-width: 0.8; "
         "stroke-linejoin: round; }\n"
         "</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  // Title, key, grid and scale stand outside the clipped group, since much of them lies beyond the
  // plot area and would be cut away.
  drawTitle(svg, recorder, settings, conversion);
  drawGrid(svg, layout);
  // The clip rectangle equals the frame drawn by drawGrid, so a mark or path that reaches past the
  // window ends at the frame.
  svg << "<clipPath id=\"plot\"><rect x=\"" << layout.plotLeft << "\" y=\"" << layout.plotTop
      << "\" width=\"" << layout.pictureX(layout.maxX) - layout.plotLeft << "\" height=\""
      << layout.pictureY(layout.minY) - layout.plotTop << "\"/></clipPath>\n"
      << "<g id=\"drawing\" clip-path=\"url(#plot)\">\n";
  // Painted from the bottom up: the path lies under the head squares, those under the bore points,
  // and the warning signs stay visible on top.
  drawPath(svg, recorder);
  drawHeadMarks(svg, recorder);
  drawBoreMarks(svg, recorder);
  drawFindingMarks(svg, recorder, settings.sourceName);
  svg << "</g>\n</svg>\n";
  // A member of a local object isn't moved on return by itself; without std::move the whole
  // document would be copied.
  return std::move(svg.text);
}

}  // namespace iso2tlv
