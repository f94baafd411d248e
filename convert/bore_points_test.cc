#include "convert/bore_points.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "convert/conversion.h"
#include "textfile/text_file.h"
#include "testing/file_contents.h"
#include "testing/temporary_directory.h"

namespace iso2tlv {
namespace {

ConversionSettings settingsWith(float step, std::string safety = "5", std::string working = "100",
                                std::string rapid = "1000") {
  ConversionSettings settings;
  settings.step = step;
  settings.safetyHeightText = std::move(safety);
  settings.workingFeedText = std::move(working);
  settings.rapidFeedText = std::move(rapid);
  return settings;
}

// Converts a source written to a fresh directory through the conversion
// pass, and returns the bytes of the bore program on disk.
class BorePointsTest : public ::testing::Test {
 protected:
  std::string convert(const std::string& source, const ConversionSettings& settings) {
    const std::string sourceName = (dir_ / "PART.ISO").string();
    const std::string boreName = (dir_ / "PART.tlv").string();
    writeFile(sourceName, source);

    Conversion conversion;
    fillAxisLetters(conversion.axes);
    TextFileTable files;
    files.openFile("I", sourceFile, sourceName);
    files.openFile("O", boreFile, boreName);
    runPass(conversion, settings.step, files, [](const Conversion&) {},
            BoreProgramWriter{settings, files});
    writeClosingBlock(settings, files, boreFile);
    files.closeAllFiles();
    boreBlocks_ = conversion.bore.boreBlocks;
    return readFile(boreName);
  }

  TemporaryDirectory temporary_;
  const std::filesystem::path dir_ = temporary_.path();
  std::int64_t boreBlocks_ = 0;
};

TEST_F(BorePointsTest, WorkedExample) {
  const std::string source =
      crlfLines({"%", "G90 G00 X0 Y0", "Z-2", "G01 X3 Y4", "X4 Y4", "X6 Y4", "M30"});
  EXPECT_EQ(convert(source, settingsWith(2)),
            crlfLines({"%", "G90 G00 X0 Y0", "Z-2", "Z5F1000", "X3Y4", "Z-2F100", "Z5F1000",
                       "X6Y4", "Z-2F100", "Z5F1000", "M30", "\x03"}));
  EXPECT_EQ(boreBlocks_, 2);
}

TEST_F(BorePointsTest, SourcesAndSettingsGiveTheseBorePrograms) {
  const std::string closing = crlfLines({"Z5F1000", "M30", "\x03"});
  const struct {
    const char* name;
    std::string source;
    ConversionSettings settings;
    std::string bore;
  } cases[] = {
      {"step equal to the distance gives nothing", crlfLines({"Z-2", "X3 Y4"}), settingsWith(5),
       crlfLines({"Z-2"}) + closing},
      {"step just below the distance gives a block", crlfLines({"Z-2", "X3 Y4"}),
       settingsWith(4.99f), crlfLines({"Z-2", "Z5F1000", "X3Y4", "Z-2F100"}) + closing},
      {"step 0: every move, but no line that stays put",
       crlfLines({"Z-1", "X1", "X1", "G04 P2", "Y2"}), settingsWith(0),
       crlfLines({"Z-1", "Z5F1000", "X1Y", "Z-1F100", "Z5F1000", "X1Y2", "Z-1F100"}) + closing},
      {"negative step: every line, moved or not",
       crlfLines({"Z-1", "G04 P2", "X0 Y0", "X0 Y0"}), settingsWith(-1),
       crlfLines({"Z-1", "Z5F1000", "XY", "Z-1F100", "Z5F1000", "X0Y0", "Z-1F100", "Z5F1000",
                  "X0Y0", "Z-1F100"}) +
           closing},
      {"no Z: everything copied, bytes as they are",
       crlfLines({"%", "(\x84\xa5\xe2\xa0\xab\xec 1)", "G00 X100 Y100", "M30"}),  // (Деталь 1)
       settingsWith(5),
       crlfLines({"%", "(\x84\xa5\xe2\xa0\xab\xec 1)", "G00 X100 Y100", "M30"}) + closing},
      {"Z in the first line: only it is copied", crlfLines({"G00 Z5", "X1", "M30", "%"}),
       settingsWith(5), crlfLines({"G00 Z5"}) + closing},
      {"a Z in a comment ends the copied head", crlfLines({"(SIZE 10)", "Z-1", "X10 Y10"}),
       settingsWith(5), crlfLines({"(SIZE 10)", "Z5F1000", "X10Y10", "Z-1F100"}) + closing},
      {"a small z does not", crlfLines({"g00 z-2", "x5 y5"}), settingsWith(1),
       crlfLines({"g00 z-2", "x5 y5"}) + closing},
      {"empty source: the closing block alone", "", settingsWith(5), closing},
      {"a plunge before any Z number", crlfLines({"G00 Z", "X10"}), settingsWith(5),
       crlfLines({"G00 Z", "Z5F1000", "X10Y", "ZF100"}) + closing},
      // X stands alone: its value 0 is the reference, its old text is written.
      // From (0, 1) the last line lies less than the step away.
      {"an X without a number", crlfLines({"Z-2", "X8 Y0", "X Y1", "X0.5 Y1.5"}),
       settingsWith(2),
       crlfLines({"Z-2", "Z5F1000", "X8Y0", "Z-2F100", "Z5F1000", "X8Y1", "Z-2F100"}) + closing},
      {"entered texts kept as entered", crlfLines({"Z-2", "X10"}),
       settingsWith(5, "5.0", "050", "2000"),
       crlfLines({"Z-2", "Z5.0F2000", "X10Y", "Z-2F050", "Z5.0F2000", "M30", "\x03"})},
      // The texts around the numbers go in as 16-byte pieces: three of
      // them, and one exactly filled.
      {"entered texts of several pieces", crlfLines({"Z-2", "X10"}),
       settingsWith(5, std::string(20, '5'), std::string(13, '1'), std::string(14, '2')),
       crlfLines({"Z-2", "Z" + std::string(20, '5') + "F" + std::string(14, '2'), "X10Y",
                  "Z-2F" + std::string(13, '1'), "Z" + std::string(20, '5') + "F" +
                  std::string(14, '2'), "M30", "\x03"})},
      {"entered texts longer than the output buffer", crlfLines({"Z-2", "X10"}),
       settingsWith(5, std::string(40000, '5'), "100", std::string(30000, '1')),
       crlfLines({"Z-2", "Z" + std::string(40000, '5') + "F" + std::string(30000, '1'), "X10Y",
                  "Z-2F100", "Z" + std::string(40000, '5') + "F" + std::string(30000, '1'), "M30",
                  "\x03"})},
      {"number texts kept as written", crlfLines({"Z-2", "X+010.50 Y1/2 Z-,5"}),
       settingsWith(0), crlfLines({"Z-2", "Z5F1000", "X+010.50Y1/2", "Z-,5F100"}) + closing},
      {"one long move gives one block, at its end", crlfLines({"Z-1", "G01 X100 F200"}),
       settingsWith(5), crlfLines({"Z-1", "Z5F1000", "X100Y", "Z-1F100"}) + closing},
      {"distance measured from the last bore point, not the last line",
       crlfLines({"Z-1", "X1", "X2", "X3", "X3.5"}), settingsWith(2.5f),
       crlfLines({"Z-1", "Z5F1000", "X3Y", "Z-1F100"}) + closing},
      {"source without a final line end", "Z-1\r\nX9 Y9", settingsWith(1),
       crlfLines({"Z-1", "Z5F1000", "X9Y9", "Z-1F100"}) + closing},
  };
  for (const auto& c : cases) {
    const std::string bore = convert(c.source, c.settings);
    EXPECT_EQ(bore, c.bore) << c.name;
    ASSERT_GE(bore.size(), 3u) << c.name;
    EXPECT_EQ(bore.substr(bore.size() - 3), "\x03\r\n") << c.name;
  }
}

struct Point {
  float x, y;
};

BorePoints referenceAt(Point reference) {
  BorePoints bore;
  bore.referenceX = reference.x;
  bore.referenceY = reference.y;
  return bore;
}

AxisStates axesAt(Point current) {
  AxisStates axes;
  axes[0].value = current.x;
  axes[1].value = current.y;
  return axes;
}

float distance(Point reference, Point current) {
  return planDistance(referenceAt(reference), axesAt(current));
}

TEST(PlanDistanceTest, RoundsTheDifferencesThenTakesTheRootInExtendedPrecision) {
  EXPECT_EQ(distance({0, 0}, {3, 4}), 5);
  EXPECT_EQ(distance({6, 4}, {3, 0}), 5);
  EXPECT_EQ(distance({-1e9f, 0}, {1e9f, 0}), 2e9f);
  // Squared and summed in singles this gives 7200.65918; with the
  // differences not rounded to singles first, the same.
  EXPECT_EQ(distance({70.124f, 3.368f}, {1095.845f, -7123.861f}), 7200.65967f);
  // The difference rounds to a single: 1 - 2^-30 is 1.
  EXPECT_EQ(distance({0x1p-30f, 0}, {1, 0}), 1);
}

// The root in extended precision and the root rounded to a single, as the
// rules take them, compared with the step: what beyondStep must answer.
bool beyondByTheRoot(float step, Point reference, Point current) {
  const long double dx = static_cast<float>(static_cast<long double>(current.x) - reference.x);
  const long double dy = static_cast<float>(static_cast<long double>(current.y) - reference.y);
  return step < static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

bool beyond(float step, Point reference, Point current) {
  return beyondStep(stepTestFor(step), referenceAt(reference), axesAt(current));
}

// Every point of a grid of small coordinates, each tested against steps at
// and around its own distance (where the squares alone would err), and
// against steps of 0 and below.
TEST(BeyondStepTest, AgreesWithTheRootOnAGridAndAtEveryDistanceItMeets) {
  int compared = 0;
  for (int x = -60; x <= 60; ++x) {
    for (int y = -60; y <= 60; ++y) {
      const Point reference{0.25f, -0.5f};
      const Point current{x * 0.75f, y * 1.25f};
      const float at = distance(reference, current);
      const float inf = std::numeric_limits<float>::infinity();
      for (const float step : {at, std::nextafter(at, inf), std::nextafter(at, -inf),
                               std::nextafter(std::nextafter(at, inf), inf), 0.0f, -0.0f,
                               -1.0f, std::numeric_limits<float>::max()}) {
        ASSERT_EQ(beyond(step, reference, current), beyondByTheRoot(step, reference, current))
            << "step " << step << " to " << current.x << ", " << current.y;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 121 * 121 * 8);
}

// Distances whose root falls exactly on, or a hair beside, the midpoint of
// two singles: 3k, 4k and 5k with 5k odd and of 25 bits, so that the root
// ties and rounds to the even neighbour. Squares compared with the squared
// midpoint alone would get every tie wrong that goes up.
TEST(BeyondStepTest, AgreesWithTheRootWhereTheRootTies) {
  int ties = 0;
  for (std::int64_t k = 3355445; k < 3355445 + 2 * 20000; k += 2) {
    for (const float scale : {1.0f, 0x1p-30f, 0x1p-60f, 0x1p-100f}) {
      const float dx = static_cast<float>(3 * k) * scale;
      for (const float dy : {static_cast<float>(4 * k) * scale,
                             static_cast<float>(4 * k + 4) * scale,
                             static_cast<float>(4 * k - 4) * scale}) {
        for (const std::int64_t below : {5 * k - 1, 5 * k + 1}) {
          const float step = static_cast<float>(below) * scale;
          ASSERT_EQ(beyond(step, {0, 0}, {dx, dy}), beyondByTheRoot(step, {0, 0}, {dx, dy}))
              << "k " << k << " scale " << scale << " dy " << dy;
          if (distance({0, 0}, {dx, dy}) > step && dy == 4 * k * scale) ++ties;
        }
      }
    }
  }
  EXPECT_GT(ties, 0);  // some ties went up
}

// Random singles of every magnitude the scanner gives (up to 10^9), and
// steps drawn at and near the distance, where a tie or a last-bit
// difference would show.
TEST(BeyondStepTest, AgreesWithTheRootForRandomPoints) {
  std::mt19937_64 random(19);
  const auto coordinate = [&random]() {
    const int magnitude = std::uniform_int_distribution<int>(-40, 9)(random);
    const double value = std::uniform_real_distribution<double>(-1, 1)(random);
    switch (random() % 8) {
      case 0: return 0.0f;
      case 1: return std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x800000));
      default: return static_cast<float>(value * std::pow(10.0, magnitude));
    }
  };
  for (int i = 0; i < 400000; ++i) {
    const Point reference{coordinate(), coordinate()};
    const Point current{coordinate(), coordinate()};
    const float at = distance(reference, current);
    const int ulps = static_cast<int>(random() % 5) - 2;
    float step = at;
    for (int u = 0; u < std::abs(ulps); ++u)
      step = std::nextafter(step, ulps > 0 ? 1e30f : -1e30f);
    if (random() % 4 == 0) step = coordinate();
    ASSERT_EQ(beyond(step, reference, current), beyondByTheRoot(step, reference, current))
        << std::hexfloat << "step " << step << " from " << reference.x << ", " << reference.y
        << " to " << current.x << ", " << current.y;
  }
}

}  // namespace
}  // namespace iso2tlv
