#include "preview/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testing/file_contents.h"
#include "testing/temporary_directory.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

bool toolAvailable(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// What one drawing gave.
struct Drawing {
  PreviewLayout layout;
  std::string svg;
  fs::path file;  // the svg, on disk
};

// Draws a source the way batch mode does: the extent pass, then the
// conversion pass with the recorder following it.
class PreviewTest : public ::testing::Test {
 protected:
  // A finding to mark: before the pass, as the line ends' scan gives them,
  // or once the pass has recorded line `givenAt`, as the checks give them.
  struct Mark {
    std::int64_t line;
    std::string diagnostic;  // after the source's name
    std::int64_t givenAt;    // 0: before the pass; -1: after it
  };

  Drawing draw(const std::string& source, float step, std::string sourceName = "PART.iso",
               const std::vector<Mark>& marks = {}) {
    const fs::path sourcePath = dir_ / "source.iso";
    writeFile(sourcePath, source);
    ConversionSettings settings;
    settings.sourceName = std::move(sourceName);
    settings.step = step;
    settings.safetyHeightText = "5";
    settings.workingFeedText = "100";
    settings.rapidFeedText = "1000";

    TextFileTable files;
    PreviewRecorder recorder(layoutFor(measurePlanExtent(files, sourcePath.string(), [] {}), step));
    Conversion conversion;
    fillAxisLetters(conversion.axes);
    files.openFile("I", sourceFile, sourcePath.string());
    files.openFile("O", boreFile, (dir_ / "PART.tlv").string());
    const BoreProgramWriter writeBoreProgram{settings, files};
    const auto markGivenAt = [&](std::int64_t line) {
      for (const Mark& mark : marks)
        if (mark.givenAt == line) recorder.mark(mark.line, mark.diagnostic, 1);
    };
    markGivenAt(0);
    runPass(
        conversion, step, files, [](const Conversion&) {},
        [&](const Conversion& decided, LineDecision decision) {
          writeBoreProgram(decided, decision);
          recorder.record(decided, decision);
          markGivenAt(decided.runningLineCount);
        });
    markGivenAt(-1);
    writeClosingBlock(settings, files, boreFile);
    files.closeAllFiles();

    Drawing drawing{recorder.layout(), previewSvg(recorder, settings, conversion),
                    dir_ / ("drawing" + std::to_string(++drawings_) + ".svg")};
    writeFile(drawing.file, drawing.svg);
    return drawing;
  }

  // What xmllint's XPath gives for the drawing; fails the test unless the
  // file is well-formed XML.
  std::string xpath(const Drawing& drawing, const std::string& expression) {
    const fs::path out = dir_ / "xpath.out";
    const std::string command = "xmllint --xpath '" + expression + "' '" + drawing.file.string() +
                                "' >'" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << expression << ": " << readFile(out);
    std::string result = readFile(out);
    if (result.ends_with('\n')) result.pop_back();  // xmllint ends what it prints with one
    return result;
  }

  TemporaryDirectory temporary_;
  const fs::path dir_ = temporary_.path();
  int drawings_ = 0;
};

// Read back with a real XML parser.
class PreviewXmlTest : public PreviewTest {
 protected:
  void SetUp() override {
    if (!toolAvailable("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  }
};

// Where the marks are drawn, apart from the key that shows them above.
const std::string drawn = "//*[@id=\"drawing\"]";

// The values of one attribute of the elements an XPath selects, in order.
std::vector<double> attributeValues(const std::string& xpathOutput) {
  std::vector<double> values;
  const std::regex attribute(R"re(\w+="([^"]*)")re");
  for (auto match = std::sregex_iterator(xpathOutput.begin(), xpathOutput.end(), attribute);
       match != std::sregex_iterator(); ++match)
    values.push_back(std::stod((*match)[1].str()));
  return values;
}

double inTenths(double units) { return std::round(units * 10) / 10; }

const std::string workedExample =
    crlfLines({"%", "G90 G00 X0 Y0", "Z-2", "G01 X3 Y4", "X4 Y4", "X6 Y4", "M30"});

TEST_F(PreviewXmlTest, WorkedExampleHasOneCircleAtEachBorePoint) {
  const Drawing drawing = draw(workedExample, 2);
  const PreviewLayout& layout = drawing.layout;
  const std::string bore = drawn + "//*[local-name()=\"circle\"][@class=\"bore\"]";
  EXPECT_EQ(xpath(drawing, "count(" + bore + ")"), "2");
  EXPECT_EQ(attributeValues(xpath(drawing, bore + "/@cx")),
            (std::vector<double>{inTenths(layout.pictureX(3)), inTenths(layout.pictureX(6))}));
  EXPECT_EQ(attributeValues(xpath(drawing, bore + "/@cy")),
            (std::vector<double>{inTenths(layout.pictureY(4)), inTenths(layout.pictureY(4))}));
  EXPECT_EQ(xpath(drawing, "string(" + bore + "[1]/*)"), "1: X3Y4");
  EXPECT_EQ(xpath(drawing, "string(" + bore + "[2]/*)"), "2: X6Y4");

  // The Y axis points up: Y 4 is above Y 0.
  EXPECT_LT(layout.pictureY(4), layout.pictureY(0));
  // Each has the step around it, two millimetres on the picture's scale.
  const std::string step = drawn + "//*[@class=\"step\"]/*[local-name()=\"circle\"]";
  EXPECT_EQ(attributeValues(xpath(drawing, step + "/@r")),
            (std::vector<double>{inTenths(2 * layout.scale), inTenths(2 * layout.scale)}));
  // Numbered in order.
  EXPECT_EQ(xpath(drawing, "string(" + drawn + "//*[@class=\"number\"]/*[2])"), "2");

  // The three copied lines, all at (0, 0), and the path through the five
  // positions the converter saw after each line (X0 Y0 three times).
  const std::string head = drawn + "//*[@class=\"head\"]/*[local-name()=\"rect\"]";
  EXPECT_EQ(xpath(drawing, "count(" + head + ")"), "3");
  EXPECT_EQ(xpath(drawing, "string(" + head + "[2]/*)"), "G90 G00 X0 Y0");
  std::string points;
  for (const auto& [x, y] : {std::pair{0, 0}, {3, 4}, {4, 4}, {6, 4}}) {
    if (!points.empty()) points += ' ';
    char text[64];
    std::snprintf(text, sizeof text, "%g %g", inTenths(layout.pictureX(x)),
                  inTenths(layout.pictureY(y)));
    points += text;
  }
  EXPECT_EQ(xpath(drawing, "string(//*[local-name()=\"polyline\"]/@points)"), points);

  EXPECT_EQ(xpath(drawing, "string(//*[@class=\"subtitle\"])"),
            "step 2 mm, 7 lines, 2 bore points");
}

TEST_F(PreviewXmlTest, EscapesTheNameAndTheCopiedLines) {
  // A comment in the head with every character XML gives a meaning, a code
  // page 866 word and control bytes.
  const std::string comment = "(A<B & \"C\" > 'D' \x8f\xe0\xae\xa1\xa0 \x01\x1b\x7f)";
  const Drawing drawing = draw(crlfLines({comment, "Z-1", "X10"}), 2, "jobs/<&\">'.iso");
  EXPECT_EQ(xpath(drawing, "string(//*[@class=\"title\"])"), "jobs/<&\">'.iso");
  EXPECT_EQ(xpath(drawing, "string(" + drawn + "//*[@class=\"head\"]/*[1]/*)"),
            "(A<B & \"C\" > 'D' \xd0\x9f\xd1\x80\xd0\xbe\xd0\xb1\xd0\xb0 "
            "\xe2\x98\xba\xe2\x86\x90\xe2\x8c\x82)");
}

TEST_F(PreviewXmlTest, ANameThatIsNotUtf8IsShownInCodePage866) {
  const Drawing utf8 = draw(workedExample, 2, "\xd0\x94\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso");
  EXPECT_EQ(xpath(utf8, "string(//*[@class=\"title\"])"),
            "\xd0\x94\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso");  // Деталь.iso
  const Drawing cp866 = draw(workedExample, 2, "\x84\xa5\xe2\xa0\xab\xec.iso");
  EXPECT_EQ(xpath(cp866, "string(//*[@class=\"title\"])"),
            "\xd0\x94\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso");
}

TEST_F(PreviewXmlTest, ASourceWithNothingToBoreSaysSo) {
  const struct {
    const char* name;
    std::string source;
    const char* note;
    const char* heads;
  } cases[] = {
      {"empty", "", "The source has no lines: nothing to draw.", "0"},
      {"no Z", crlfLines({"%", "G00 X10 Y5", "X20"}),
       "No line with Z: the whole source is copied, no bore points.", "3"},
  };
  for (const auto& c : cases) {
    const Drawing drawing = draw(c.source, 2);
    EXPECT_EQ(xpath(drawing, "string(//*[@class=\"note\"])"), c.note) << c.name;
    EXPECT_EQ(xpath(drawing, "count(" + drawn + "//*[local-name()=\"circle\"][@class=\"bore\"])"), "0")
        << c.name;
    EXPECT_EQ(xpath(drawing, "count(" + drawn + "//*[@class=\"head\"]/*[local-name()=\"rect\"])"), c.heads)
        << c.name;
  }
}

// Each finding is a sign at the position after its line, with the
// diagnostic as its title, wherever in the pass it was made; one of the
// source as a whole stands in the key. The subtitle counts them.
TEST_F(PreviewXmlTest, MarksEveryFindingAtItsLinesPosition) {
  const Drawing drawing =
      draw(workedExample, 2, "PART.iso",
           {{5, ":5: warning: before the pass [long-line]", 0},
            {4, ":4: warning: on its line [arc]", 4},
            {3, ":3: warning: of the head's last line, later [head-end]", 6},
            {0, ": warning: of the whole source [step]", -1}});
  const PreviewLayout& layout = drawing.layout;
  const std::string signs = drawn + "//*[@class=\"finding\"]/*[local-name()=\"path\"]";
  ASSERT_EQ(xpath(drawing, "count(" + signs + ")"), "3");
  const struct {
    double x, y;
    std::string title;
  } expected[] = {
      {3, 4, "PART.iso:4: warning: on its line [arc]"},
      {4, 4, "PART.iso:5: warning: before the pass [long-line]"},
      {0, 0, "PART.iso:3: warning: of the head's last line, later [head-end]"},
  };
  for (std::size_t at = 0; at < std::size(expected); ++at) {
    const std::string sign = signs + "[" + std::to_string(at + 1) + "]";
    // The path starts at the sign's top, 6 units above its spot.
    char start[64];
    std::snprintf(start, sizeof start, "M%g %g", inTenths(layout.pictureX(expected[at].x)),
                  inTenths(layout.pictureY(expected[at].y)) - 6);
    EXPECT_TRUE(xpath(drawing, "string(" + sign + "/@d)").starts_with(std::string(start) + "l"))
        << expected[at].title << ": " << xpath(drawing, "string(" + sign + "/@d)");
    EXPECT_EQ(xpath(drawing, "string(" + sign + "/*)"), expected[at].title);
  }
  EXPECT_EQ(xpath(drawing, "string(//*[@id=\"source-findings\"]/*/*)"),
            "PART.iso: warning: of the whole source [step]");
  EXPECT_EQ(xpath(drawing, "string(//*[@class=\"subtitle\"])"),
            "step 2 mm, 7 lines, 2 bore points, 4 warnings");
  // A picture without findings has no sign, not even in its key.
  EXPECT_EQ(xpath(draw(workedExample, 2), "count(//*[@class=\"finding\"])"), "0");
}

// Far more bore points and positions than can be drawn one by one: the
// cells they fall in instead, and a picture that stays small.
TEST_F(PreviewXmlTest, ALargeProgramIsDrawnAsTheCellsItCovers) {
  std::string source = "Z-1\r\n";
  for (int line = 0; line < 60000; ++line) {
    const int x = line % 400;
    const int y = line / 400;
    source += "X" + std::to_string(line % 800 < 400 ? x : 399 - x) + " Y" + std::to_string(y) + "\r\n";
  }
  const Drawing drawing = draw(source, 0.5f);
  EXPECT_EQ(xpath(drawing, "count(" + drawn + "//*[local-name()=\"circle\"][@class=\"bore\"])"), "0");
  EXPECT_EQ(xpath(drawing, "count(//*[@class=\"number\"])"), "0");
  EXPECT_EQ(xpath(drawing, "count(//*[local-name()=\"polyline\"])"), "0");
  EXPECT_EQ(xpath(drawing, "count(//*[@class=\"bore-cells\"])"), "1");
  EXPECT_EQ(xpath(drawing, "count(//*[@class=\"path-cells\"])"), "1");
  EXPECT_NE(xpath(drawing, "string(//*[@class=\"note\"])").find("More than 2000 bore points"),
            std::string::npos);
  EXPECT_LT(drawing.svg.size(), 200'000u);
}

// A real renderer draws it, at the size the picture gives.
TEST_F(PreviewTest, RendersToAPngOfThePicturesSize) {
  if (!toolAvailable("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  const Drawing drawing = draw(workedExample, 2);
  const fs::path png = dir_ / "drawing.png";
  const std::string command = "rsvg-convert -o '" + png.string() + "' '" + drawing.file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string bytes = readFile(png);
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const auto bigEndian = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) << 24 |
                            static_cast<unsigned char>(bytes[at + 1]) << 16 |
                            static_cast<unsigned char>(bytes[at + 2]) << 8 |
                            static_cast<unsigned char>(bytes[at + 3]));
  };
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(bigEndian(16), drawing.layout.width);
  EXPECT_EQ(bigEndian(20), drawing.layout.height);
}

}  // namespace
}  // namespace iso2tlv
