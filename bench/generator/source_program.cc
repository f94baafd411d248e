#include "bench/generator/source_program.h"

#include <string>
#include <vector>

namespace iso2tlv {

namespace {

// splitmix64: tiny, and the same sequence on every platform for a seed.
struct Random {
  std::uint64_t state;

  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

  // A whole number from lo to hi, both included.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }

  bool oneIn(std::int64_t n) { return between(1, n) == 1; }
};

// Coordinates are kept in whole micrometres so that no floating-point
// formatting (and no libm) can make two machines write different bytes.
using Micrometres = std::int64_t;

// The letter and the number as a part programmer writes it: X123.456,
// Y-45.5, Z5. (trailing zeros of the fraction dropped, the point kept).
void appendWord(std::string& line, char letter, Micrometres value) {
  line += letter;
  if (value < 0) line += '-';
  const Micrometres magnitude = value < 0 ? -value : value;
  line += std::to_string(magnitude / 1000);
  line += '.';
  Micrometres fraction = magnitude % 1000;
  if (fraction == 0) return;
  int digits = 3;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  const std::string text = std::to_string(fraction);
  line.append(static_cast<std::size_t>(digits) - text.size(), '0');
  line += text;
}

std::vector<std::string> headLines(std::string_view caseName, std::uint64_t seed) {
  return {
      "%",
      "O" + std::to_string(1000 + seed % 9000) + " (SYNTHETIC " + std::string(caseName) + ")",
      "(SEED " + std::to_string(seed) + ")",
      "(MATERIAL AL 6061-T6)",
      "(TOOL 1 END MILL D10 R0)",
      "G90 G17 G21 G40 G49 G80",
      "T01 M06",
      "S2400 M03",
      "G00 X0. Y0.",
      "G43 H01 Z5. M08",
  };
}

const std::vector<std::string> tailLines = {"G00 Z50.", "M05 M09", "M30", "%"};

// Keeps a coordinate inside [low, high] by mirroring it at the edge it crossed.
Micrometres reflected(Micrometres position, Micrometres low, Micrometres high) {
  if (position < low) return 2 * low - position;
  if (position > high) return 2 * high - position;
  return position;
}

// The contour: a sequence of pockets, each a rapid to its start, a plunge,
// then 20 to 400 cuts, then a retract.
class ContourBody {
 public:
  explicit ContourBody(Random& random) : random_(random) {}

  void next(std::string& line) {
    switch (phase_) {
      case Phase::comment:
        line = "(CONTOUR " + std::to_string(++contour_) + ")";
        phase_ = Phase::rapid;
        return;
      case Phase::rapid:
        x_ = random_.between(0, 400000);
        y_ = random_.between(-200000, 200000);
        line = "G00";
        line += ' ', appendWord(line, 'X', x_);
        line += ' ', appendWord(line, 'Y', y_);
        phase_ = Phase::plunge;
        return;
      case Phase::plunge:
        line = "G01 ";
        appendWord(line, 'Z', -random_.between(1, 12) * 500);
        line += " F150";
        cutsLeft_ = random_.between(20, 400);
        phase_ = Phase::cut;
        return;
      case Phase::cut:
        cut(line);
        if (--cutsLeft_ == 0) phase_ = Phase::retract;
        return;
      case Phase::retract:
        line = "G00 Z5.";
        phase_ = Phase::comment;
        return;
    }
  }

 private:
  enum class Phase { comment, rapid, plunge, cut, retract };

  void cut(std::string& line) {
    line.clear();
    if (random_.oneIn(100)) {
      line = random_.oneIn(2) ? "(FINISH PASS)" : "(CHECK CLAMPS)";
      return;
    }
    if (random_.oneIn(5)) {
      arc(line);
    } else {
      if (random_.oneIn(3)) line = "G01 ";
      x_ = reflected(x_ + random_.between(-15000, 15000), 0, 400000);
      y_ = reflected(y_ + random_.between(-15000, 15000), -200000, 200000);
      appendWord(line, 'X', x_);
      line += ' ', appendWord(line, 'Y', y_);
    }
    if (random_.oneIn(20)) line += random_.oneIn(2) ? " F300" : " F450";
  }

  // A quarter circle: the end point is the start turned by 90 degrees round a
  // centre at (I, J) from the start, so it needs no trigonometry.
  void arc(std::string& line) {
    const bool clockwise = random_.oneIn(2);
    Micrometres i = random_.between(-8000, 8000);
    Micrometres j = random_.between(-8000, 8000);
    if (x_ + i < 10000 || x_ + i > 390000) i = -i;
    if (y_ + j < -190000 || y_ + j > 190000) j = -j;
    const Micrometres cx = x_ + i;
    const Micrometres cy = y_ + j;
    // Start relative to the centre is (-i, -j); turned by -90 or +90 degrees.
    const Micrometres rx = clockwise ? -j : j;
    const Micrometres ry = clockwise ? i : -i;
    x_ = cx + rx;
    y_ = cy + ry;
    line = clockwise ? "G02 " : "G03 ";
    appendWord(line, 'X', x_);
    line += ' ', appendWord(line, 'Y', y_);
    line += ' ', appendWord(line, 'I', i);
    line += ' ', appendWord(line, 'J', j);
  }

  Random& random_;
  Phase phase_ = Phase::comment;
  std::int64_t contour_ = 0;
  std::int64_t cutsLeft_ = 0;
  Micrometres x_ = 0;
  Micrometres y_ = 0;
};

// A raster (serpentine) over a field: X advances by `pitch` plus a jitter of
// up to `jitter` each line; at the end of a row Y moves by `rowPitch`; after
// the last row the raster starts again at the first.
class RasterBody {
 public:
  RasterBody(Random& random, Micrometres pitch, Micrometres jitter, Micrometres rowPitch,
             Micrometres width, Micrometres height, bool zEveryLine)
      : random_(random),
        pitch_(pitch),
        jitter_(jitter),
        rowPitch_(rowPitch),
        width_(width),
        height_(height),
        zEveryLine_(zEveryLine) {}

  void next(std::string& line) {
    const Micrometres step = pitch_ + random_.between(0, jitter_);
    const Micrometres nextX = x_ + direction_ * step;
    if (nextX < 0 || nextX > width_) {
      direction_ = -direction_;
      y_ += rowPitch_;
      if (y_ > height_ / 2) y_ = -height_ / 2;
    } else {
      x_ = nextX;
    }
    line = first_ ? "G01 " : "";
    appendWord(line, 'X', x_);
    line += ' ', appendWord(line, 'Y', y_);
    if (zEveryLine_ || random_.oneIn(50)) {
      line += ' ';
      appendWord(line, 'Z', random_.oneIn(2) ? -2500 : -3000);
    }
    if (first_) line += " F300";
    first_ = false;
  }

 private:
  Random& random_;
  Micrometres pitch_, jitter_, rowPitch_, width_, height_;
  bool zEveryLine_;
  bool first_ = true;
  Micrometres x_ = 0;
  Micrometres y_ = -height_ / 2;
  Micrometres direction_ = 1;
};

// Collects lines and hands them to the stream in large pieces.
class LineSink {
 public:
  explicit LineSink(std::ostream& out) : out_(out) { buffer_.reserve(bufferSize + 256); }
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;
  ~LineSink() { out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size())); }

  void put(std::string_view line) {
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= bufferSize) {
      out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      buffer_.clear();
    }
  }

 private:
  static constexpr std::size_t bufferSize = 1 << 16;
  std::ostream& out_;
  std::string buffer_;
};

template <class Body>
void writeProgram(LineSink& sink, std::int64_t lines, const std::vector<std::string>& head,
                  const std::vector<std::string>& tail, Body& body) {
  const auto headCount = static_cast<std::int64_t>(head.size());
  const auto tailCount = static_cast<std::int64_t>(tail.size());
  std::int64_t written = 0;
  for (; written < lines && written < headCount; ++written) sink.put(head[written]);
  std::string line;
  for (; written < lines - tailCount; ++written) {
    body.next(line);
    sink.put(line);
  }
  for (std::int64_t t = 0; written < lines; ++written, ++t) sink.put(tail[t]);
}

}  // namespace

std::optional<SourceCase> sourceCaseNamed(std::string_view name) {
  if (name == "contour") return SourceCase::contour;
  if (name == "dense") return SourceCase::dense;
  if (name == "sparse") return SourceCase::sparse;
  return std::nullopt;
}

void writeSourceProgram(std::ostream& out, SourceCase kind, std::int64_t lines,
                        std::uint64_t seed) {
  Random random{seed};
  LineSink sink(out);
  switch (kind) {
    case SourceCase::contour: {
      ContourBody body(random);
      writeProgram(sink, lines, headLines("CONTOUR", seed), tailLines, body);
      return;
    }
    case SourceCase::dense: {
      // Rows 2.5 mm apart, so even the move to the next row is 2.5 mm long.
      RasterBody body(random, 2300, 400, 2500, 390000, 400000, true);
      // No tail: every line after the head must give a bore block.
      writeProgram(sink, lines, headLines("DENSE", seed), {}, body);
      return;
    }
    case SourceCase::sparse: {
      RasterBody body(random, 10, 5, 50, 20000, 20000, false);
      writeProgram(sink, lines, headLines("SPARSE", seed), tailLines, body);
      return;
    }
  }
}

}  // namespace iso2tlv
