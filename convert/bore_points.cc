#include "convert/bore_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "textfile/text.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

std::string retractLine(const ConversionSettings& settings) {
  return "Z" + settings.safetyHeightText + "F" + settings.rapidFeedText + "\r\n";
}

constexpr std::size_t piece = 16;
static_assert(appendSlack >= piece && sizeof(NumberText) == piece);

// At least one piece, so that the first is copied without a test.
PaddedText padded(std::string text) {
  const std::size_t length = text.size();
  text.resize(std::max(piece, (length + piece - 1) / piece * piece));
  return {std::move(text), length};
}

// Each copy below writes up to 15 bytes past the end of its text: the next
// one overwrites them, and the last lands in appendRoom's slack.
char* putPadded(char* to, const PaddedText& text) {
  const char* const from = text.bytes.data();
  std::memcpy(to, from, piece);
  for (std::size_t at = piece; at < text.length; at += piece)
    std::memcpy(to + at, from + at, piece);
  return to + text.length;
}

char* putNumber(char* to, const NumberText& text) {
  std::memcpy(to, text.data(), piece);
  return to + text.size();
}

char* putBytes(char* to, std::string_view bytes) {
  std::memcpy(to, bytes.data(), bytes.size());
  return to + bytes.size();
}

// Entered texts of tens of kilobytes make a block longer than the output
// buffer: it goes piece by piece. Apart, so that the common block's path
// keeps no frame for it.
[[gnu::noinline]] void writeLongBoreBlock(const AxisStates& axes, const BoreBlockTexts& texts,
                                          TextFileTable& files, TextFile& boreProgram) {
  files.writeBytes(boreProgram, {texts.retractThenX.text(), axes[0].numberText, texts.beforeY,
                                 axes[1].numberText, texts.beforeZ, axes[2].numberText,
                                 texts.feedTail.text()});
}

}  // namespace

void writeBoreBlock(const AxisStates& axes, const BoreBlockTexts& texts, TextFileTable& files,
                    TextFile& boreProgram) {
  const NumberText& x = axes[0].numberText;
  const NumberText& y = axes[1].numberText;
  const NumberText& z = axes[2].numberText;
  const std::size_t size = texts.fixedLength + x.size() + y.size() + z.size();
  if (size > outputBufferSize) return writeLongBoreBlock(axes, texts, files, boreProgram);
  // Retract, position and plunge line in one write: a failure keeps what
  // the file system took, and nothing else splits a block.
  char* to = files.appendRoom(boreProgram, size);
  to = putPadded(to, texts.retractThenX);
  to = putNumber(to, x);
  to = putBytes(to, texts.beforeY);
  to = putNumber(to, y);
  to = putBytes(to, texts.beforeZ);
  to = putNumber(to, z);
  putPadded(to, texts.feedTail);
}

BoreBlockTexts composeBoreBlockTexts(const ConversionSettings& settings) {
  BoreBlockTexts texts{padded(retractLine(settings) + "X"),
                       padded("F" + settings.workingFeedText + "\r\n")};
  texts.fixedLength = texts.retractThenX.length + BoreBlockTexts::beforeY.size() +
                      BoreBlockTexts::beforeZ.size() + texts.feedTail.length;
  return texts;
}

float planDistance(const BorePoints& bore, const AxisStates& axes) {
  const long double dx = singleDifference(axes[0].value, bore.referenceX);
  const long double dy = singleDifference(axes[1].value, bore.referenceY);
  return static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

// Why the squares decide. Let S = dx^2 + dy^2, exactly; the extended path
// rounds S to 64 bits, takes its root rounded to 64 bits, r, and then the
// single D nearest r. With u the single next above the step
// and m = (step + u) / 2 their midpoint, step < D exactly when r > m, or
// r = m and the tie goes up; a step below 0 is below every D.
// In double, m is exact (the sum of two neighbouring singles needs at
// most 25 bits) and so is m^2 (at most 50 bits); dx^2 and dy^2 are exact
// (48 bits), and their sum s is S within a relative 2^-53. r lies within
// a relative 2^-63 of the root of S. So s > m^2 (1 + 2^-40) gives
// S > m^2 (1 + 2^-41) and r > m: beyond; s < m^2 (1 - 2^-40) gives
// r < m: not beyond. Only between the two is the root taken. Nothing
// under- or overflows: |dx| and |dy| are 0 or between 2^-149 and 2^32, m
// lies between 2^-150 and 2^128.
StepTest stepTestFor(float step) {
  if (step < 0) return {step, -1, -1};
  const float up = std::nextafter(step, std::numeric_limits<float>::infinity());
  const double middle = (static_cast<double>(step) + static_cast<double>(up)) / 2;
  const double square = middle * middle;  // infinite above the largest single: never beyond
  constexpr double margin = 0x1p-40;
  return {step, square * (1 - margin), square * (1 + margin)};
}

void writeClosingBlock(const ConversionSettings& settings, TextFileTable& files,
                       std::int16_t boreFile) {
  // The end marker is ETX alone on its line.
  files.writeBytes(boreFile, {retractLine(settings), "M30\r\n\x03\r\n"});
}

}  // namespace iso2tlv
