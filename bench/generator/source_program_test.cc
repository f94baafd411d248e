/*
 * Generates source programs in memory, splits them into lines and checks their form, then how
 * often they would give bore points. The parameterised tests hold for each case of the generator:
 * repeatable bytes, an exact line count, and a head whose first Z is on its tenth line. The shape
 * tests rest on that head of ten lines, which they leave out of their counts.
 */
#include "bench/generator/source_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace iso2tlv {
namespace {

std::string program(SourceCase kind, std::int64_t lines, std::uint64_t seed) {
  std::ostringstream out;
  writeSourceProgram(out, kind, lines, seed);
  return out.str();
}

// Splits at CR LF; fails the test on a line end of any other form.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "last line without CR LF";
    // EXPECT_NE lets the loop run on, so it must be left here: npos + 2 wraps round to 1, and the
    // split would start again from there without end.
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The number after the first occurrence of the letter, 0 when none follows
// it, as the converter's scanner reads the lines written here.
void readWord(const std::string& line, char letter, double& value) {
  // A line without the letter leaves value alone, so a coordinate carries over from line to line.
  // The Y of SYNTHETIC in the head reads as 0, since no number follows it.
  const std::size_t at = line.find(letter);
  if (at != std::string::npos) value = std::strtod(line.c_str() + at + 1, nullptr);
}

struct Case {
  const char* name;
  SourceCase kind;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class SourceProgramTest : public testing::TestWithParam<Case> {};

TEST_P(SourceProgramTest, SameSeedSameBytesOtherSeedOtherBytes) {
  const SourceCase kind = GetParam().kind;
  EXPECT_EQ(program(kind, 5000, 7), program(kind, 5000, 7));
  EXPECT_NE(program(kind, 5000, 7), program(kind, 5000, 8));
}

TEST_P(SourceProgramTest, ExactLineCountOfShortCrLfLinesEndedByHead) {
  const SourceCase kind = GetParam().kind;
  // The counts lie round the edges of the ten-line head and the four-line tail. With 12 lines,
  // contour and sparse write the head and the first two tail lines, with no body; 14 is the
  // shortest program with the whole tail.
  for (const std::int64_t count : {0, 1, 9, 10, 12, 13, 14, 20000}) {
    const std::vector<std::string> lines = linesOf(program(kind, count, 3));
    ASSERT_EQ(static_cast<std::int64_t>(lines.size()), count);
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 50u) << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
  }
  const std::vector<std::string> lines = linesOf(program(kind, 100, 3));
  EXPECT_EQ(lines[0], "%");
  // The copied head ends at its first line with a Z: the tenth.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[i].find('Z'), std::string::npos) << lines[i];
  EXPECT_NE(lines[9].find('Z'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceProgramTest,
                         testing::Values(Case{"contour", SourceCase::contour},
                                         Case{"dense", SourceCase::dense},
                                         Case{"sparse", SourceCase::sparse}),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the lines after the head whose end point lies more than `step` from
// the previous bore point, as the converter decides them.
std::int64_t borePoints(const std::vector<std::string>& lines, double step) {
  double x = 0, y = 0, referenceX = 0, referenceY = 0;
  std::int64_t points = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    readWord(lines[i], 'X', x);
    readWord(lines[i], 'Y', y);
    // The head's lines only move the reference. After it, the reference stays put until a point is
    // counted, so short moves add up: 0.010 mm a line passes a step of 10 only after some thousand
    // lines.
    if (i < 10 || (x - referenceX) * (x - referenceX) + (y - referenceY) * (y - referenceY) >
                      step * step) {
      referenceX = x;
      referenceY = y;
      if (i >= 10) ++points;
    }
  }
  return points;
}

TEST(SourceProgramShapes, DenseGivesABorePointPerLineSparseFew) {
  const std::int64_t count = 200000;
  const std::vector<std::string> dense = linesOf(program(SourceCase::dense, count, 1));
  // The shortest dense move is 2.3 mm, and there is no tail, so every line but the ten of the head
  // counts.
  EXPECT_EQ(borePoints(dense, 2.0), count - 10);
  const std::vector<std::string> sparse = linesOf(program(SourceCase::sparse, count, 1));
  const std::int64_t few = borePoints(sparse, 10.0);
  EXPECT_GT(few, 0);
  // Even at 0.015 mm a line, 200000 lines travel about 3000 mm, some 300 points at a step of 10,
  // below the limit of 400.
  EXPECT_LT(few, count / 500);
}

TEST(SourceProgramShapes, ContourHasArcsFeedsCommentsAndTheProgramEnd) {
  const std::vector<std::string> lines = linesOf(program(SourceCase::contour, 20000, 1));
  int arcs = 0, feeds = 0, comments = 0, plunges = 0;
  for (std::size_t i = 10; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if ((line.starts_with("G02 ") || line.starts_with("G03 ")) &&
        line.find(" I") != std::string::npos && line.find(" J") != std::string::npos)
      ++arcs;
    if (line.find(" F") != std::string::npos) ++feeds;
    if (line.starts_with("(")) ++comments;
    // A plunge always goes below zero, and a pocket takes at most 404 lines, so 20000 lines hold
    // well over ten.
    if (line.starts_with("G01 Z-")) ++plunges;
  }
  EXPECT_GT(arcs, 1000);
  EXPECT_GT(feeds, 100);
  EXPECT_GT(comments, 50);
  EXPECT_GT(plunges, 10);
  EXPECT_EQ(lines[1].substr(0, 1), "O");
  EXPECT_EQ(lines.back(), "%");
  EXPECT_EQ(lines[lines.size() - 2], "M30");
}

}  // namespace
}  // namespace iso2tlv
