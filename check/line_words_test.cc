#include "check/line_words.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testing/read_line.h"
#include "textfile/number.h"

namespace iso2tlv {
namespace {

// The comments blanked, every other byte where it was: the checks compare
// the line and its code byte by byte.
TEST(BlankCommentsTest, BlanksBracketsAndTheRestAfterASemicolon) {
  const struct {
    std::string line;
    std::string code;
  } cases[] = {
      {"G1 X10 Y5", "G1 X10 Y5"},
      {"G1 X10 (MAX) Y5", "G1 X10       Y5"},
      {"(A)(B) X1", "       X1"},
      {"X1 (OPEN", "X1      "},
      {"X1 ; G1 X70 (B)", "X1" + std::string(13, ' ')},
      {"X1 (A; B) Y2 ; C", "X1        Y2    "},
      {"; (A) X1", "        "},
      {"X1 ) Y2", "X1 ) Y2"},
  };
  for (const auto& c : cases) {
    std::string buffer;
    EXPECT_EQ(blankComments(ReadLine(c.line), buffer), c.code) << c.line;
  }
}

// The plain decimals read at once give what the general reading gives;
// every other form is handed to it whole. A number at the line's end
// stops there, whatever digits the slack behind it holds.
TEST(WordValueTest, ReadsTheFirstWordOfTheLetter) {
  const struct {
    std::string code;
    char letter;
    bool found;
    double value;
  } cases[] = {
      {"G2 X5 I-2.5 J0", 'I', true, -2.5},
      {"G2 X5 I-2.5 J0", 'J', true, 0},
      {"G2 X5 I+.125", 'I', true, 0.125},
      {"G91.1", 'G', true, 91.1},
      {"X1 I5. I7", 'I', true, 5},
      {"I7", 'I', true, 7},
      {"R123456789", 'R', true, 123456789},
      {"R1234567890", 'R', true, 1234567890},
      {"R.123456789", 'R', true, 0.123456789},
      {"R12345678.9", 'R', true, 12345678.9},
      {"R-1234.56789", 'R', true, -1234.56789},
      {"I1.5E1", 'I', true, 15},
      {"I10,5", 'I', true, 10},
      {"I1-2", 'I', true, 1},
      {"I1.2.3", 'I', true, 1.2},
      {"I-. J2", 'I', false, 0},
      {"XI2 J3", 'I', false, 0},
      {"X1 Y2", 'I', false, 0},
  };
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(wordValue(ReadLine(c.code), c.letter, value), c.found) << c.code;
    EXPECT_EQ(value, c.value) << c.code;
  }
}

// Over number texts of every shape, at the line's end and before another
// word: a plain decimal of up to 9 digits is the nearest double to it, as
// the C library reads it, and any other text what the general reading
// gives.
TEST(WordValueTest, PlainDecimalsAreTheNearestDoubles) {
  std::mt19937 random(7);
  const std::string pieces[] = {"0", "1", "9", "42", "5", "1234", "98765", ".", "-", "+", ",",
                                "/", "E2", "e", "D1"};
  const auto plain = [](std::string_view text) {
    std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0, digits = 0;
    const auto digitsFrom = [&] {
      for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) ++digits;
    };
    digitsFrom();
    if (at < text.size() && text[at] == '.') {
      ++at;
      digitsFrom();
    }
    const bool continues =
        at < text.size() && (isNumberByte(text[at]) || std::string_view("EeDd").find(text[at]) !=
                                                            std::string_view::npos);
    return digits > 0 && digits <= 9 && !continues ? at : 0;
  };
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(1, 6)(random);
    for (int piece = 0; piece < count; ++piece)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    if (!isNumberByte(text[0])) continue;
    const std::size_t length = plain(text);
    const ReadNumber general = readNumber(text);
    const bool found = length > 0 || general.length > 0;
    const double expected = length > 0 ? std::strtod(text.substr(0, length).c_str(), nullptr)
                                       : static_cast<double>(general.value);
    for (const std::string& code : {"I" + text, "G1 I" + text + " J1"}) {
      double value = 0;
      EXPECT_EQ(wordValue(ReadLine(code), 'I', value), found) << code;
      if (found) {
        EXPECT_EQ(value, expected) << code;
      }
    }
    // The common ones at once as digit by digit.
    const ReadLine line(text);
    double atOnce = 0, byDigits = 0;
    EXPECT_EQ(readWordNumber(line, atOnce), wordNumber(line, byDigits)) << text;
    EXPECT_EQ(atOnce, byDigits) << text;
  }
}

// Each mark wherever its byte stands: in a short line, in the first block,
// at the end of a line whose last block the slack fills out; bytes next to
// the ones marked ("'", "<", "F", "U", "w", "{") leave them off. A line
// longer than the places reach is looked at for its letters all through.
TEST(MarkLineTest, MarksCommentLowercaseAxisAndLetters) {
  const struct {
    std::string line;
    bool comment;
    bool lowercaseAxis;
    bool letters;
  } cases[] = {
      {"", false, false, false},
      {"X1.5 Y-200. Z-3.", false, false, false},
      {"'<F{w:' X1 Y2 Z3 F300 U2 ''", false, false, false},
      {"(", true, false, false},
      {"X1 Y2 Z3 F300 ;", true, false, false},
      {"X1 Y2 Z3 F3 (A)", true, false, false},
      {"x", false, true, false},
      {"X1 Y2 Z3 F300 y", false, true, false},
      {"X1 Y2 Z3 F300 z5", false, true, false},
      {"G", false, false, true},
      {"X1 Y2 Z3 F300 S08 G1", false, false, true},
      {"X1 Y2 Z3 F300 M08", false, false, true},
      {"X1 Y2 R3", false, false, true},
      {"X1 Y2 Z3 F300 S08 T12", false, false, true},
      {"G02 x1 (A)", true, true, true},
      {"\x80\xa0\xff X1 Y2 Z3 \xfe", false, false, false},
      {std::string(70, 'X') + "(", true, false, true},
      {std::string(70, 'X') + "z", false, true, true},
  };
  for (const auto& c : cases) {
    const LineMarks marks = markLine(ReadLine(c.line));
    EXPECT_EQ(marks.comment, c.comment) << c.line;
    EXPECT_EQ(marks.lowercaseAxis, c.lowercaseAxis) << c.line;
    EXPECT_EQ(marks.letterPlaces != 0, c.letters) << c.line;
  }
}

// Lines of every length up to past the placed bytes, letters at every
// place: where the blocks that cover a line meet, and at its end, too.
TEST(MarkLineTest, PlacesTheLetters) {
  for (std::size_t size = 1; size <= placedLength + 20; ++size) {
    for (std::size_t g = 0; g < size; ++g) {
      std::string line(size, 'X');
      line[g] = "GIJRT"[g % 5];
      line[size - 1 - (g * 7) % size] = 'G';
      std::uint64_t expected = 0;
      for (std::size_t at = 0; at < size; ++at)
        if (line[at] != 'X' && at < placedLength) expected |= std::uint64_t{1} << at;
      const LineMarks marks = markLine(ReadLine(line));
      EXPECT_EQ(marks.letterPlaces, size <= placedLength ? expected : ~std::uint64_t{0}) << line;
    }
  }
}

// The G words as a set: the whole numbers, a word only where no letter
// comes before it, the first 16 alone, a G blanked in a comment left out;
// on long lines, which the places do not reach, too.
TEST(CollectGCodesTest, TakesTheWholeNumbersOfTheWords) {
  const struct {
    std::string code;
    bool any;
    std::vector<unsigned> numbers;
  } cases[] = {
      {"G01 X1", true, {1}},
      {"G2 G03 G90", true, {2, 3, 90}},
      {"G91.1", true, {}},
      {"G91.0 G1.", true, {1, 91}},
      {"G200 G127", true, {127}},
      {"G-1 G+2", true, {2}},
      {"G1E1", true, {10}},
      {"G1,5", true, {1}},
      {"XG1 MG2", false, {}},
      {"I2 J3 G1 R4", true, {1}},
      {"G X1 G-", false, {}},
      {"G1 " + std::string(70, ' ') + "G81", true, {1, 81}},
      {"G0 G1 G2 G3 G4 G5 G6 G7 G8 G9 G10 G11 G12 G13 G14 G15 G16 G17", true,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const auto& c : cases) {
    for (const std::string& code : {c.code, "   (G5)" + c.code}) {
      const ReadLine line(code);
      std::string buffer;
      const std::string_view blanked = blankComments(line, buffer);
      GCodes codes;
      collectGCodes(blanked, markLine(line).letterPlaces, codes);
      EXPECT_EQ(codes.any, c.any) << code;
      std::vector<unsigned> numbers;
      for (unsigned number = 0; number < 128; ++number)
        if (codes.has(number)) numbers.push_back(number);
      EXPECT_EQ(numbers, c.numbers) << code;
    }
  }
}

// The G words taken at once give what the general reading gives, over
// lines of words of every shape, with comments, long lines too.
TEST(CollectGCodesTest, AtOnceAsTheGeneralReading) {
  std::mt19937 random(11);
  const std::string pieces[] = {"G", "0", "1", "2", "91", ".", "5", " ", "X", "E", "e", "D", "(",
                                ")", "G0", "G01", "G2 ", "-", "+", ",", "g", "G81", "G1.5"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int piece = 0; piece < count; ++piece)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    const ReadLine line(text);
    std::string buffer;
    const std::string_view code = blankComments(line, buffer);
    const std::uint64_t places = markLine(line).letterPlaces;
    GCodes atOnce, general;
    collectGCodes(code, places, atOnce);
    collectEveryGCode(code, places, general);
    EXPECT_EQ(atOnce.any, general.any) << text;
    EXPECT_EQ(atOnce.low, general.low) << text;
    EXPECT_EQ(atOnce.high, general.high) << text;
    EXPECT_EQ(atOnce.rareCodes, general.rareCodes) << text;
  }
}

// The codes outside the set: those with a point the check follows, and G154.
TEST(CollectGCodesTest, TakesTheRareCodes) {
  const struct {
    const char* code;
    std::uint16_t rare;
  } cases[] = {
      {"G90.1 G91.1", GCodes::absoluteCentres | GCodes::incrementalCentres},
      {"G98 G84.2 Z-5", GCodes::rigidTapping},
      {"G51.1 X0", GCodes::mirrorImage},
      {"G50.1X0", GCodes::mirrorImageOff},
      {"G54.1 P2", GCodes::offsetG54_1},
      {"G154 P12", GCodes::offsetG154},
      {"G59.1 G59.3", GCodes::offsetG59_1 | GCodes::offsetG59_3},
      {"G54 G59 G1154 G54.2 G51.2", 0},
  };
  for (const auto& c : cases) {
    const ReadLine line(c.code);
    GCodes codes;
    collectGCodes(line, markLine(line).letterPlaces, codes);
    EXPECT_EQ(codes.rareCodes, c.rare) << c.code;
  }
}

// I, J and R found where the line's letters stand give what each looked
// for alone gives, in lines short and long.
TEST(ArcWordsTest, GivesTheFirstWordOfEachLetter) {
  std::mt19937 random(5);
  const std::string pieces[] = {"I", "J", "R", "-", "+", ".", "1", "25", "0.5", " ", "X", "(I2)",
                                "IJ", "E3", ",", "123456789"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 30)(random);
    for (int piece = 0; piece < count; ++piece)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    const ReadLine line(text);
    std::string buffer;
    const std::string_view code = blankComments(line, buffer);
    const ArcWords words = arcWords(code, markLine(line).letterPlaces);
    double i = 0, j = 0, r = 0;
    EXPECT_EQ(words.hasI, wordValue(code, 'I', i)) << text;
    EXPECT_EQ(words.hasJ, wordValue(code, 'J', j)) << text;
    EXPECT_EQ(words.hasR, wordValue(code, 'R', r)) << text;
    EXPECT_EQ(words.i, i) << text;
    EXPECT_EQ(words.j, j) << text;
    EXPECT_EQ(words.r, r) << text;
  }
}

}  // namespace
}  // namespace iso2tlv
