#include "convert/axis_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iso2tlv {
namespace {

AxisStates startState() {
  AxisStates axes;
  axes[0].letter = "X";
  axes[1].letter = "Y";
  axes[2].letter = "Z";
  return axes;
}

struct Axis {
  int position;
  const char* numberText;
  float value;
};

struct ScannedLine {
  std::string line;
  Axis x, y, z;
};

void expectAxis(const AxisState& actual, const Axis& expected, const std::string& line) {
  EXPECT_EQ(actual.position, expected.position) << actual.letter << " in " << line;
  EXPECT_EQ(actual.numberText, expected.numberText) << actual.letter << " in " << line;
  EXPECT_EQ(actual.value, expected.value) << actual.letter << " in " << line;
}

void scanAndExpect(AxisStates& axes, const std::vector<ScannedLine>& lines) {
  for (const ScannedLine& c : lines) {
    scanLine(axes, c.line);
    expectAxis(axes[0], c.x, c.line);
    expectAxis(axes[1], c.y, c.line);
    expectAxis(axes[2], c.z, c.line);
  }
}

// One line after the other from the start state: texts and values carry over,
// positions do not. Z keeps its text only: its value stays 0.
TEST(AxisScannerTest, LinesScannedInTurnCarryTextsAndValuesOver) {
  AxisStates axes = startState();
  scanAndExpect(axes, {
      {"G01 X12.5 Y-3 Z-2", {5, "12.5", 12.5f}, {11, "-3", -3}, {15, "-2", 0}},
      {"X20", {1, "20", 20}, {0, "-3", -3}, {0, "-2", 0}},
      // The run of number characters stops at the next letter.
      {"X10Y20Z-2.5", {1, "10", 10}, {4, "20", 20}, {7, "-2.5", 0}},
      // A blank after the letter: value 0, the text stays.
      {"X 7 Z", {1, "10", 0}, {0, "20", 20}, {5, "-2.5", 0}},
      // The letter as the last byte of the line.
      {"G00 Y5 X", {8, "10", 0}, {5, "5", 5}, {0, "-2.5", 0}},
      // Nine bytes kept, the rest of the run dropped.
      {"X+123456789012 Z-123456789", {1, "+12345678", 12345678}, {0, "5", 5},
       {16, "-12345678", 0}},
      {"X10,5", {1, "10,5", 10}, {0, "5", 5}, {0, "-12345678", 0}},
      // The first X is the one in MAX, followed by a bracket; X5 is never read.
      {"(MAX) X5", {4, "10,5", 0}, {0, "5", 5}, {0, "-12345678", 0}},
      // Small letters are not axis letters.
      {"x5 y5 z5", {0, "10,5", 0}, {0, "5", 5}, {0, "-12345678", 0}},
      // Past 64 bytes the letters are looked for another way.
      {"G01 G90 G17 G40 G49 G80 G54 G64 G98 G99 G00 G01 G02 G03 X1 Y2 Z-7.5",
       {57, "1", 1}, {60, "2", 2}, {63, "-7.5", 0}},
  });
}

// A word repeated line after line keeps its text and value; after a line
// with the letter alone, the same word brings the value back.
TEST(AxisScannerTest, ARepeatedWordGetsItsValueBackAfterTheLetterStoodAlone) {
  AxisStates axes = startState();
  scanAndExpect(axes, {
      {"X5 Y-200.", {1, "5", 5}, {4, "-200.", -200}, {0, "", 0}},
      {"X6 Y-200.", {1, "6", 6}, {4, "-200.", -200}, {0, "", 0}},
      {"X6 Y", {1, "6", 6}, {4, "-200.", 0}, {0, "", 0}},
      {"X6 Y-200.", {1, "6", 6}, {4, "-200.", -200}, {0, "", 0}},
      {"X0 Y-200.", {1, "0", 0}, {4, "-200.", -200}, {0, "", 0}},
      {"X0 Y-200", {1, "0", 0}, {4, "-200", -200}, {0, "", 0}},
      // The same for a number of more than 8 bytes.
      {"X0 Y123456789", {1, "0", 0}, {4, "123456789", 123456792.0f}, {0, "", 0}},
      {"X0 Y", {1, "0", 0}, {4, "123456789", 0}, {0, "", 0}},
      {"X0 Y123456789", {1, "0", 0}, {4, "123456789", 123456792.0f}, {0, "", 0}},
  });
}

// Each from the start state: the text is a byte copy, the value what the
// number conversion makes of it.
TEST(AxisScannerTest, NumberTextIsCopiedAndItsValueConverted) {
  const struct {
    const char* line;
    const char* text;
    float value;
  } cases[] = {
      {"X+7", "+7", 7},
      {"X-.5", "-.5", -0.5f},
      {"X1/2", "1/2", 1},
      {"X1.2.3", "1.2.3", 1.2f},
      {"X-", "-", 0},
      {"X.", ".", 0},
      {"X/", "/", 0},
      {"X+-+-", "+-+-", 0},
      // E is no number character: no exponent is ever read.
      {"X1E5", "1", 1},
      {"X2e3", "2", 2},
      // Nine digits are kept as written; the value is the nearest single.
      {"X123456789", "123456789", 123456792.0f},
      {"X999999999", "999999999", 1e9f},
      {"X00012.500", "00012.500", 12.5f},
  };
  for (const auto& c : cases) {
    AxisStates axes = startState();
    scanLine(axes, c.line);
    EXPECT_EQ(axes[0].numberText, c.text) << c.line;
    EXPECT_EQ(axes[0].value, c.value) << c.line;
  }
}

// A number text's bytes are told in one piece, its first 8 bytes taken as
// one word: runs that end at the word's edge, at the ninth byte, at the
// line's end or across the edge of a 16-byte piece of the line, and bytes
// from 128 up whose low 7 bits are those of a number character or a letter.
TEST(AxisScannerTest, NumberRunsEndWhereTheirBytesEnd) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {
      {"X1234567", "1234567"},
      {"X12345678", "12345678"},
      {"X123456789", "123456789"},
      {"X1234567890", "123456789"},
      {"X12345678Y9", "12345678"},
      {"X1234567 Y9", "1234567"},
      {"G01 G90 X-1", "-1"},
      {"G01 G90 G17 X-1.25", "-1.25"},
      {"X1234567\xB1", "1234567"},
      {"X1\xAB" "3456789", "1"},
      {"X12\xAB", "12"},
      {"\xD8" "1 X5", "5"},
      {"G01 G90 G17 G40 X-1.25 Y3", "-1.25"},
      {"G01 G90 G17 G40 G49 G80 G54 G64 X123456789", "123456789"},
  };
  for (const auto& c : cases) {
    AxisStates axes = startState();
    scanLine(axes, c.line);
    EXPECT_EQ(axes[0].numberText, c.text) << c.line;
  }
}

// Each letter's first place, wherever in a 16-byte piece it falls, in
// lines short and long (past 64 bytes the letters are looked for another
// way), filled with bytes that are no axis letter (small letters, and
// bytes that differ from X, Y or Z only in the high bit).
TEST(AxisScannerTest, FindsTheFirstPlaceOfEachLetterAnywhereInTheLine) {
  const std::string_view filler = "\xD8\xD9\xDAxyz1. ";
  for (std::size_t length = 1; length <= 100; ++length) {
    for (std::size_t place = 0; place < length; ++place) {
      std::string line(length, ' ');
      for (std::size_t i = 0; i < length; ++i) line[i] = filler[i % filler.size()];
      line[place] = 'X';
      line[(place * 7 + 3) % length] = 'Y';
      if (place + 9 < length) line[place + 9] = 'X';
      if (length > 12) line[length - 1] = 'Z';
      AxisStates axes = startState();
      scanLine(axes, line);
      for (const AxisState& axis : axes) {
        const std::size_t first = line.find(axis.letter);
        EXPECT_EQ(axis.position, first == std::string::npos ? 0 : static_cast<int>(first) + 1)
            << axis.letter << " in \"" << line << '"';
      }
    }
  }
}

TEST(AxisScannerTest, StartStateHoldsUntilALetterIsFollowedByANumber) {
  AxisStates axes = startState();
  scanAndExpect(axes, {
      {"Y5", {0, "", 0}, {1, "5", 5}, {0, "", 0}},
      {"Z", {0, "", 0}, {0, "5", 5}, {1, "", 0}},
      {"", {0, "", 0}, {0, "5", 5}, {0, "", 0}},
  });
}

// The bytes behind the line are letters and number characters: they must
// not count, whether they are the reader's slack or lie behind a view that
// scanLine copies.
TEST(AxisScannerTest, NeverTakesTheBytesBehindTheLine) {
  const std::string buffer = "G1 X12345Y6Z7X8Y9Z0123456789XYZ";
  const auto scanRead = [](AxisStates& axes, std::string_view line) {
    scanReadLine(axes, scanPiecesOf(axes), line);
  };
  for (const auto scan : {+scanRead, scanLine}) {
    AxisStates axes = startState();
    scan(axes, std::string_view(buffer).substr(0, 6));
    EXPECT_EQ(axes[0].numberText, "12");
    EXPECT_EQ(axes[0].value, 12);
    EXPECT_EQ(axes[1].position, 0);
    EXPECT_EQ(axes[2].position, 0);

    scan(axes, std::string_view(buffer).substr(0, 4));
    EXPECT_EQ(axes[0].position, 4);
    EXPECT_EQ(axes[0].numberText, "12");
    EXPECT_EQ(axes[0].value, 0);
  }
}

// The 16-byte and the 32-byte compares scan alike, line after line: lines
// of every length to past 64 bytes, dense with words and runs that cross
// the pieces' edges, the slack behind them full of letters and digits.
TEST(AxisScannerTest, BothVectorWidthsScanAlike) {
  if (widestVectorWidth() != VectorWidth::avx2) GTEST_SKIP() << "this processor has no AVX2";
  AxisStates narrow = startState();
  AxisStates wide = startState();
  const ScanPieces narrowPieces = scanPiecesOf(narrow, VectorWidth::sse2);
  const ScanPieces widePieces = scanPiecesOf(wide, VectorWidth::avx2);
  const std::string_view alphabet = "XYZxyz0123456789+-.,/ G(\xD8";
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t below) {
    state = state * 1103515245 + 12345;
    return (state >> 16) % below;
  };
  for (int n = 0; n < 50000 && !HasFailure(); ++n) {
    const std::size_t size = next(80);
    std::string line;
    while (line.size() < size) line += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
    const std::string padded = line + "X1Y2Z3.4+5-6,7/8";
    scanReadLine(narrow, narrowPieces, {padded.data(), size});
    scanReadLine(wide, widePieces, {padded.data(), size});
    for (std::size_t i = 0; i < narrow.size(); ++i) {
      EXPECT_EQ(wide[i].position, narrow[i].position) << i << " in \"" << line << '"';
      EXPECT_EQ(wide[i].numberText, narrow[i].numberText) << i << " in \"" << line << '"';
      EXPECT_EQ(std::bit_cast<std::uint32_t>(wide[i].value),
                std::bit_cast<std::uint32_t>(narrow[i].value))
          << i << " in \"" << line << '"';
    }
  }
}

TEST(AxisScannerTest, ReadsTheLettersFromTheLetterTable) {
  AxisStates axes = startState();
  axes[0].letter = "U";
  scanLine(axes, "X1 U2 Y3");
  EXPECT_EQ(axes[0].position, 4);
  EXPECT_EQ(axes[0].numberText, "2");
  EXPECT_EQ(axes[1].numberText, "3");
}

}  // namespace
}  // namespace iso2tlv
