#include "console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "testing/memory_terminal.h"
#include "testing/raised_code.h"
#include "testing/temporary_directory.h"
#include "textfile/failure.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

const std::string blankRow(80, ' ');

// count bytes of letters and digits, none of them a blank, comma or quote.
std::string pattern(std::size_t count) {
  static constexpr std::string_view symbols =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(symbols[i % symbols.size()]);
  return text;
}

// An 80-byte row holding text from column on, blanks elsewhere.
std::string rowWith(int column, std::string_view text) {
  std::string row = blankRow;
  row.replace(column - 1, text.size(), text);
  return row;
}

class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    console.openConsole();
    console.clearScreen();
  }

  // Rows 1 to 25 get the letters A to Y in columns 1 to 79, so moved and
  // erased rows show; column 80 stays blank, so nothing wraps.
  void fillRows() {
    for (int row = 1; row <= 25; ++row) {
      console.moveCursor(row, 1);
      console.writeText(std::string(79, static_cast<char>('A' + row - 1)));
    }
  }
  static std::string filledRow(int row) {
    return std::string(79, static_cast<char>('A' + row - 1)) + ' ';
  }

  std::pair<int, int> cursor() const {
    return {console.screen().cursorRow, console.screen().cursorColumn};
  }
  std::pair<int, int> shownCursor() const {
    return {terminal.shown().cursorRow, terminal.shown().cursorColumn};
  }

  // Types bytes at row, column, ends the entry with Enter and returns it.
  std::string enter(int row, int column, std::string_view bytes) {
    console.moveCursor(row, column);
    terminal.type(bytes);
    terminal.type("\r");
    return console.readEntry();
  }

  MemoryTerminal terminal;
  TextFileTable files;
  Console console{terminal, files};
};

TEST_F(ConsoleTest, ClearScreenBlanksAllRowsAndHomesTheCursor) {
  fillRows();
  console.moveCursor(17, 33);
  console.clearScreen();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.row(row), blankRow) << "row " << row;
  for (const auto& row : terminal.shown().cells) {
    for (const Cell& cell : row) EXPECT_EQ(cell, (Cell{' ', 7}));
  }
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  EXPECT_EQ(shownCursor(), std::make_pair(1, 1));
}

TEST_F(ConsoleTest, MoveCursorAcceptsEveryCornerOfTheScreen) {
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{1, 1}, {1, 80}, {25, 1}, {25, 80}}) {
    console.moveCursor(row, column);
    EXPECT_EQ(cursor(), std::make_pair(row, column));
  }
}

TEST_F(ConsoleTest, MoveCursorOutsideTheScreenRaisesFiveAndStays) {
  for (const std::pair<int, int>& place :
       std::vector<std::pair<int, int>>{{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
    console.moveCursor(7, 9);
    EXPECT_EQ(raisedCode([&] { console.moveCursor(place.first, place.second); }),
              error::outOfRange)
        << place.first << "," << place.second;
    EXPECT_EQ(cursor(), std::make_pair(7, 9));
  }
}

// A run of the written text as it must land: bytes [from, from + count) of
// the text in row (counted from the writing row), from column on.
struct Landing {
  int rowOffset;
  int column;
  std::size_t from;
  std::size_t count;
};

struct FitCase {
  const char* name;
  int column;
  std::size_t length;
  std::vector<Landing> landings;
  std::pair<int, int> endCursor;  // row offset, column
};

TEST_F(ConsoleTest, WriteTextFitsOrStartsOnTheNextRow) {
  const std::vector<FitCase> cases = {
      {"40 bytes at column 45 do not fit", 45, 40, {{1, 1, 0, 40}}, {1, 41}},
      {"36 bytes at column 45 end in column 80", 45, 36, {{0, 45, 0, 36}}, {1, 1}},
      {"100 bytes at column 1 start on the next row", 1, 100, {{1, 1, 0, 80}, {2, 1, 80, 20}}, {2, 21}},
      {"80 bytes at column 1 fill the row", 1, 80, {{0, 1, 0, 80}}, {1, 1}},
      {"1 byte in column 80", 80, 1, {{0, 80, 0, 1}}, {1, 1}},
      {"2 bytes at column 80", 80, 2, {{1, 1, 0, 2}}, {1, 3}},
      {"the empty text", 45, 0, {}, {0, 45}},
  };
  constexpr int row = 5;
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.clearScreen();
    console.moveCursor(row, c.column);
    const std::string text = pattern(c.length);
    console.writeText(text);

    std::vector<std::string> expected(4, blankRow);
    for (const Landing& landing : c.landings) {
      expected[landing.rowOffset].replace(landing.column - 1, landing.count,
                                          text.substr(landing.from, landing.count));
    }
    for (int offset = 0; offset < 4; ++offset) {
      EXPECT_EQ(terminal.row(row + offset), expected[offset]) << "row " << row + offset;
    }
    EXPECT_EQ(cursor(), std::make_pair(row + c.endCursor.first, c.endCursor.second));
  }
}

TEST_F(ConsoleTest, WrittenCellsCarryAttributeSeven) {
  console.moveCursor(3, 3);
  console.writeText("\xb0\xb2\x8c");  // two shade glyphs and a Cyrillic letter
  EXPECT_EQ(terminal.shown().at(3, 3), (Cell{0xb0, 7}));
  EXPECT_EQ(terminal.shown().at(3, 4), (Cell{0xb2, 7}));
  EXPECT_EQ(terminal.shown().at(3, 5), (Cell{0x8c, 7}));
}

TEST_F(ConsoleTest, EndLineScrollsRowsOneToTwentyFourOnly) {
  for (const int startRow : {24, 25}) {
    SCOPED_TRACE(startRow);
    console.clearScreen();
    fillRows();
    console.moveCursor(startRow, 10);
    console.endLine();
    for (int row = 1; row <= 23; ++row) {
      EXPECT_EQ(terminal.row(row), filledRow(row + 1)) << "row " << row;
    }
    EXPECT_EQ(terminal.row(24), blankRow);
    EXPECT_EQ(terminal.row(25), filledRow(25));
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
  }
}

TEST_F(ConsoleTest, EndLineAboveRowTwentyFourOnlyMovesDown) {
  fillRows();
  console.moveCursor(23, 10);
  console.endLine();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.row(row), filledRow(row));
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(ConsoleTest, WrapAfterColumnEightyOfRowTwentyFiveScrollsTheAreaAbove) {
  fillRows();
  console.moveCursor(25, 80);
  console.writeText("!");
  EXPECT_EQ(terminal.row(25), std::string(79, 'Y') + '!');
  EXPECT_EQ(terminal.row(23), filledRow(24));
  EXPECT_EQ(terminal.row(24), blankRow);
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(ConsoleTest, LongTextAtTheBottomScrollsAsItWraps) {
  console.moveCursor(24, 1);
  const std::string text = pattern(100);
  console.writeText(text);  // line end first, then one wrap
  EXPECT_EQ(terminal.row(23), text.substr(0, 80));
  EXPECT_EQ(terminal.row(24), rowWith(1, text.substr(80)));
  EXPECT_EQ(terminal.row(25), blankRow);
  EXPECT_EQ(cursor(), std::make_pair(24, 21));
}

TEST(PrintedForm, SignDigitsAndOneBlank) {
  const std::vector<std::pair<float, std::string>> cases = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {5.0f, " 5 "},
      {20.0f, " 20 "},
      {100.0f, " 100 "},
      {-3.0f, "-3 "},
      {-32768.0f, "-32768 "},
      {16777216.0f, " 16777216 "},
      // Whole numbers on both sides of 2^64, where the digits stop coming
      // from an integer: every digit of the stored value either way.
      {0x1.fffffep63f, " 18446742974197923840 "},
      {-0x1p64f, "-18446744073709551616 "},
      {std::numeric_limits<float>::max(), " 340282346638528859811704183484516925440 "},
      {2.5f, " 2.5 "},
      {0.5f, " 0.5 "},
      {-0.25f, "-0.25 "},
      {0.1f, " 0.1 "},
      {1.0f / 3.0f, " 0.3333333 "},
      {-12.75f, "-12.75 "},
      {1234567.5f, " 1234568 "},  // seven significant digits at most
      {0.0001f, " 0.0001 "},
      {0.00001f, " 1e-05 "},  // only tiny values get an exponent
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(printedForm(value).text(), text) << value;
}

TEST_F(ConsoleTest, WriteNumberPlacesItsPrintedFormLikeAText) {
  const std::vector<std::pair<float, std::string>> cases = {
      {5.0f, " 5 "}, {100.0f, " 100 "}, {-3.0f, "-3 "}, {-0.0f, " 0 "}, {2.5f, " 2.5 "}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    console.clearScreen();
    console.moveCursor(21, 45);
    console.writeNumber(value);
    EXPECT_EQ(terminal.row(21), rowWith(45, text));
    EXPECT_EQ(cursor(), std::make_pair(21, 45 + static_cast<int>(text.size())));
  }
}

TEST_F(ConsoleTest, WriteNumberThatDoesNotFitStartsOnTheNextRow) {
  console.moveCursor(21, 77);
  console.writeNumber(100.0f);  // five bytes from column 77 would end in 81
  EXPECT_EQ(terminal.row(21), blankRow);
  EXPECT_EQ(terminal.row(22), rowWith(1, " 100 "));
  EXPECT_EQ(cursor(), std::make_pair(22, 6));
}

TEST_F(ConsoleTest, WriteNumberOfInfinityOrNanRaisesSixAndWritesNothing) {
  for (const float value : {std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
    console.moveCursor(21, 78);  // a write would also have to end the line
    const int presents = terminal.presentCount();
    EXPECT_EQ(raisedCode([&] { console.writeNumber(value); }), error::overflow) << value;
    EXPECT_EQ(terminal.presentCount(), presents);
    EXPECT_EQ(cursor(), std::make_pair(21, 78));
    EXPECT_EQ(terminal.row(21), blankRow);
    EXPECT_EQ(terminal.row(22), blankRow);
  }
}

TEST_F(ConsoleTest, EntryKeepsTheFirst255TypedBytes) {
  const std::string typed = pattern(300);
  EXPECT_EQ(enter(5, 1, typed), typed.substr(0, 255));
  // 255 bytes from column 1: three full rows and 15 bytes of a fourth.
  EXPECT_EQ(terminal.row(7), typed.substr(160, 80));
  EXPECT_EQ(terminal.row(8), rowWith(1, typed.substr(240, 15)));
  EXPECT_EQ(cursor(), std::make_pair(9, 1));
}

TEST_F(ConsoleTest, BackspaceOnAFullEntryRemovesThe255thByte) {
  const std::string typed = pattern(300);
  EXPECT_EQ(enter(5, 1, typed + "\b"), typed.substr(0, 254));
  EXPECT_EQ(terminal.row(8), rowWith(1, typed.substr(240, 14)));
}

TEST_F(ConsoleTest, BackspaceAndLeftEraseAcrossARowStart) {
  for (const Key erase : {Key{KeyKind::backspace, 8}, Key{KeyKind::left, 0}}) {
    console.clearScreen();
    console.moveCursor(5, 79);
    terminal.type("abc");  // a in 79, b in 80, c wraps to row 6
    terminal.press(erase);
    terminal.press(erase);  // from column 1 of row 6 back to column 80 of row 5
    terminal.type("Z\r");
    EXPECT_EQ(console.readEntry(), "aZ");
    EXPECT_EQ(terminal.row(5), rowWith(79, "aZ"));
    EXPECT_EQ(terminal.row(6), blankRow);
    EXPECT_EQ(cursor(), std::make_pair(7, 1));  // Z wrapped, Enter ended the line
  }
}

TEST_F(ConsoleTest, EscapeErasesTheWholeEntryAndTypingGoesOn) {
  console.moveCursor(5, 45);
  console.writeText("ask>");
  terminal.type("abcdefghi\x1bok\r");  // the entry wraps to row 6 before Esc
  console.moveCursor(5, 76);
  EXPECT_EQ(console.readEntry(), "ok");
  EXPECT_EQ(terminal.row(5), rowWith(45, "ask>").replace(75, 2, "ok"));
  EXPECT_EQ(terminal.row(6), blankRow);
  EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

TEST_F(ConsoleTest, EditingKeysOnAnEmptyEntryDoNothing) {
  fillRows();
  console.moveCursor(10, 49);
  terminal.type("\b\x1b");
  terminal.press({KeyKind::left, 0});
  terminal.type("\r");
  EXPECT_EQ(console.readEntry(), "");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.row(row), filledRow(row));
  EXPECT_EQ(cursor(), std::make_pair(11, 1));
}

TEST_F(ConsoleTest, KeysOutsideTheTypedRangeAreIgnored) {
  const std::vector<std::pair<const char*, std::vector<Key>>> cases = {
      {"tab", {{KeyKind::ignored, 9}}},
      {"Cyrillic bytes", {{KeyKind::ignored, 0x8c}, {KeyKind::ignored, 0xa0}}},
      {"character keys outside 32..126",
       {{KeyKind::character, 127}, {KeyKind::character, 200}, {KeyKind::character, 9}}},
      {"function and cursor keys", {{KeyKind::ignored, 0}, {KeyKind::ignored, 0}}},
  };
  for (const auto& [name, keys] : cases) {
    SCOPED_TRACE(name);
    console.clearScreen();
    console.moveCursor(10, 49);
    terminal.type("a");
    for (const Key& key : keys) terminal.press(key);
    terminal.type("b\r");
    EXPECT_EQ(console.readEntry(), "ab");
    EXPECT_EQ(terminal.row(10), rowWith(49, "ab"));
  }
  // The bytes a keyboard gives for tab and Cyrillic letters.
  console.clearScreen();
  EXPECT_EQ(enter(10, 49, "a\t\x8c\xa0\xef" "b"), "ab");
  EXPECT_EQ(terminal.row(10), rowWith(49, "ab"));
}

TEST_F(ConsoleTest, EntryIsTheFirstFieldOfTheTypedLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   abc  ,x", "abc  "},
      {"2,5", "2"},
      {",abc", ""},
      {"     ", ""},
      {"PART.ISO", "PART.ISO"},
      {"ab\"c,d", "ab\"c"},
      {"\"a,b\",c", "a,b"},
      {"  \" a \" rest", " a "},
      {"\"no closing, quote", "no closing, quote"},
      {"\"\"", ""},
      {"\"", ""},
  };
  for (const auto& [typed, field] : cases) {
    console.clearScreen();
    EXPECT_EQ(enter(10, 49, typed), field) << "typed [" << typed << "]";
    // The typed line itself is echoed as typed, quote marks included.
    EXPECT_EQ(terminal.row(10), rowWith(49, typed)) << "typed [" << typed << "]";
  }
}

TEST_F(ConsoleTest, EntryOf32BytesFromColumn49EndsTwoRowsBelow) {
  const std::string typed = pattern(32);
  EXPECT_EQ(enter(10, 49, typed), typed);
  EXPECT_EQ(terminal.row(10), rowWith(49, typed));
  EXPECT_EQ(terminal.row(11), blankRow);
  EXPECT_EQ(cursor(), std::make_pair(12, 1));
}

TEST_F(ConsoleTest, EchoAtTheBottomScrollsAndBackspaceFollowsIt) {
  fillRows();
  console.moveCursor(24, 1);
  console.writeText(std::string(78, '.'));
  // b lands in column 80 and the area scrolls, c goes to row 24; the second
  // Backspace finds b on row 23, where the scroll moved it.
  terminal.type("abc\b\bd\r");
  EXPECT_EQ(console.readEntry(), "ad");
  // After the line end after Enter, the entry's row is row 22.
  EXPECT_EQ(terminal.row(22), std::string(78, '.') + "ad");
  EXPECT_EQ(terminal.row(23), blankRow);
  EXPECT_EQ(terminal.row(24), blankRow);
  EXPECT_EQ(terminal.row(25), filledRow(25));
  EXPECT_EQ(terminal.row(21), filledRow(23));
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(ConsoleTest, CursorIsVisibleOnlyWhileAnEntryIsTyped) {
  struct Shown {
    bool visible;
    int row;
    int column;
  };
  std::vector<Shown> shown;
  terminal.onPresent = [&](const Screen& screen) {
    shown.push_back({screen.cursorVisible, screen.cursorRow, screen.cursorColumn});
  };
  console.moveCursor(10, 5);
  console.writeText("prompt> ");
  ASSERT_FALSE(shown.empty());
  EXPECT_FALSE(shown.back().visible);
  EXPECT_EQ(terminal.row(10), rowWith(5, "prompt> "));  // on the screen before the first key

  terminal.type("ab\r");
  shown.clear();
  console.readEntry();
  ASSERT_GE(shown.size(), 3u);
  // Shown at the end of the prompt before the first key, then behind each echo.
  EXPECT_TRUE(shown.front().visible);
  EXPECT_EQ(shown.front().row, 10);
  EXPECT_EQ(shown.front().column, 13);
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_TRUE(shown[i].visible) << i;
  EXPECT_FALSE(shown.back().visible);
  EXPECT_FALSE(terminal.shown().cursorVisible);
  EXPECT_EQ(shownCursor(), std::make_pair(11, 1));
}

// Bytes a cell already holds need not be shown again, but the rest of the
// write and the cursor must be: a wrapped text whose first row is unchanged
// still shows its second, and an entry typed over the same letters shows
// the cursor behind each echo.
TEST_F(ConsoleTest, RewritingTheSameBytesStillShowsTheRestAndTheCursor) {
  const std::string first = pattern(100);
  console.moveCursor(4, 1);
  console.writeText(first);  // a line end first, then rows 5 and 6
  std::string second = first;
  second.replace(80, 20, std::string(20, '.'));
  console.moveCursor(4, 1);
  console.writeText(second);
  EXPECT_EQ(terminal.row(5), first.substr(0, 80));
  EXPECT_EQ(terminal.row(6), rowWith(1, std::string(20, '.')));
  EXPECT_EQ(shownCursor(), std::make_pair(6, 21));

  console.moveCursor(10, 5);
  console.writeText("ab");
  std::vector<int> visibleColumns;
  terminal.onPresent = [&](const Screen& screen) {
    if (screen.cursorVisible) visibleColumns.push_back(screen.cursorColumn);
  };
  EXPECT_EQ(enter(10, 5, "ab"), "ab");
  EXPECT_EQ(visibleColumns, (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(terminal.row(10), rowWith(5, "ab"));
  EXPECT_FALSE(terminal.shown().cursorVisible);
}

// A caller that kept the count may take the cells as it left them while the
// count stays: every operation that changes a cell moves it on, and one that
// changes none, such as a drawing written again, leaves it.
TEST_F(ConsoleTest, CellChangesCountEveryChangedCellOnly) {
  const struct {
    std::string_view what;
    std::function<void()> operation;
    bool changes;
  } cases[] = {
      {"a new text", [&] { console.moveCursor(3, 1); console.writeText("new"); }, true},
      {"the same text again", [&] { console.moveCursor(3, 1); console.writeText("new"); }, false},
      {"a move", [&] { console.moveCursor(20, 20); }, false},
      {"a line end above the bottom", [&] { console.endLine(); }, false},
      {"a line end that scrolls", [&] { console.moveCursor(24, 1); console.endLine(); }, true},
      {"a typed and erased byte", [&] { enter(12, 1, "x\b"); }, true},
      {"clearing the screen", [&] { console.clearScreen(); }, true},
  };
  fillRows();
  for (const auto& c : cases) {
    const std::uint64_t before = console.cellChanges();
    c.operation();
    EXPECT_EQ(console.cellChanges() != before, c.changes) << c.what;
  }
}

TEST_F(ConsoleTest, CloseConsoleShowsTheCursorWhereItStandsAndIsIdempotent) {
  console.moveCursor(12, 21);
  console.closeConsole();
  EXPECT_FALSE(terminal.isOpen());
  EXPECT_TRUE(terminal.shown().cursorVisible);
  EXPECT_EQ(shownCursor(), std::make_pair(12, 21));
  EXPECT_NO_THROW(console.closeConsole());  // the test terminal refuses a second close
}

TEST_F(ConsoleTest, NoBreakCheckInClearScreenMoveCursorOrEndLine) {
  console.requestBreak();
  EXPECT_NO_THROW(console.clearScreen());
  EXPECT_NO_THROW(console.moveCursor(3, 3));
  EXPECT_NO_THROW(console.endLine());
  EXPECT_TRUE(terminal.isOpen());
  EXPECT_THROW(console.writeText("x"), BreakExit);
}

// A break ends the run: files closed with their output on disk, console
// closed, typeahead dropped, the screen left as it was.
class BreakTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    outputName_ = (directory_ / "PART.tlv").string();
    files.openFile("O", 2, outputName_);
    files.writeLine(2, "kept");
  }
  void TearDown() override { files.closeAllFiles(); }

  void expectRunEnded() {
    EXPECT_FALSE(terminal.isOpen());
    EXPECT_TRUE(terminal.shown().cursorVisible);
    std::ifstream output(outputName_, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(output), {}};
    EXPECT_EQ(written, "kept\r\n");
    // Number 2 is free again: the table was emptied.
    EXPECT_NO_THROW(files.openFile("O", 2, (directory_ / "OTHER.tlv").string()));
  }

  TemporaryDirectory temporary_;
  const std::filesystem::path directory_ = temporary_.path();
  std::string outputName_;
};

TEST_F(BreakTest, BreakWhileAnEntryWaitsForAKey) {
  console.moveCursor(10, 5);
  console.writeText("prompt> ");
  terminal.type("ab");
  terminal.pressBreak();  // right after b has been read
  terminal.type("cd\r");
  EXPECT_THROW(console.readEntry(), BreakExit);
  expectRunEnded();
  EXPECT_EQ(terminal.discardedKeys(), 3);
  EXPECT_EQ(terminal.row(10), rowWith(5, "prompt> ab"));
  EXPECT_EQ(shownCursor(), std::make_pair(10, 15));
}

TEST_F(BreakTest, BreakArrivingWhileTheEditorIsBlocked) {
  console.moveCursor(10, 5);
  terminal.pressBreak();  // readKey wakes without a key
  terminal.type("x\r");
  EXPECT_THROW(console.readEntry(), BreakExit);
  expectRunEnded();
  EXPECT_EQ(terminal.discardedKeys(), 2);
  EXPECT_EQ(terminal.row(10), blankRow);
}

struct BreakingWrite {
  const char* name;
  std::function<void(Console&)> write;
};

void PrintTo(const BreakingWrite& write, std::ostream* out) { *out << write.name; }

class BreakAtWriteTest : public BreakTest, public testing::WithParamInterface<BreakingWrite> {};

TEST_P(BreakAtWriteTest, BreakBeforeAWriteWritesNothing) {
  console.moveCursor(21, 21);
  console.writeText("old");
  console.moveCursor(21, 21);
  terminal.type("typed ahead");
  console.requestBreak();
  EXPECT_THROW(GetParam().write(console), BreakExit);
  expectRunEnded();
  EXPECT_EQ(terminal.discardedKeys(), 11);
  EXPECT_EQ(terminal.row(21), rowWith(21, "old"));
  EXPECT_EQ(shownCursor(), std::make_pair(21, 21));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, BreakAtWriteTest,
    testing::Values(BreakingWrite{"writeText", [](Console& c) { c.writeText("abc"); }},
                    BreakingWrite{"writeTextOfNothing", [](Console& c) { c.writeText(""); }},
                    BreakingWrite{"writeNumber", [](Console& c) { c.writeNumber(5.0f); }},
                    // The break is checked before the value is looked at.
                    BreakingWrite{"writeNumberOfNaN",
                                  [](Console& c) { c.writeNumber(std::nanf("")); }}),
    [](const testing::TestParamInfo<BreakingWrite>& info) { return std::string(info.param.name); });

TEST_F(BreakTest, BreakIsActedOnOnce) {
  console.requestBreak();
  EXPECT_THROW(console.writeText("x"), BreakExit);
  EXPECT_NO_THROW(console.writeText("x"));  // the request was cleared
}

}  // namespace
}  // namespace iso2tlv
