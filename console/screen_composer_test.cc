#include "console/screen_composer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace iso2tlv {
namespace {

// A terminal that takes the composer's bytes as a real one does, for the
// sequences a composer may send: cursor position, erase, colours, cursor
// shown and hidden, CR, LF and UTF-8 glyphs, a glyph behind the last column
// wrapping to the next row. Anything else fails the test. It starts the way
// a shell leaves it: full of text, cursor shown at the bottom.
class TerminalModel {
 public:
  struct Cell {
    char32_t glyph = U'#';
    bool lightGreyOnBlack = false;
  };

  TerminalModel(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)),
        row_(rows) {}

  void take(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b) {
        i = takeSequence(bytes, i);
      } else if (byte == '\r') {
        column_ = 1;
        ++i;
      } else if (byte == '\n') {
        lineFeed();
        ++i;
      } else if (byte < 0x20 || byte == 0x7f) {
        ADD_FAILURE() << "control byte " << int(byte) << " sent";
        ++i;
      } else {
        i = takeGlyph(bytes, i);
      }
    }
  }

  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  std::u32string text(int row) const {
    std::u32string line;
    for (int column = 1; column <= columns_; ++column) line += at(row, column).glyph;
    return line;
  }
  // The row without its trailing blanks.
  std::u32string trimmedText(int row) const {
    std::u32string line = text(row);
    line.erase(line.find_last_not_of(U' ') + 1);
    return line;
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool lightGreyOnBlack() const { return lightGreyOnBlack_; }
  int glyphsWritten() const { return glyphsWritten_; }

 private:
  Cell& cell(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }

  std::size_t takeSequence(std::string_view bytes, std::size_t i) {
    const std::size_t end = bytes.find_first_of("HJmlh", i);
    if (bytes.substr(i, 2) != "\x1b[" || end == std::string_view::npos) {
      ADD_FAILURE() << "unknown escape sequence at byte " << i;
      return bytes.size();
    }
    const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
    switch (bytes[end]) {
      case 'H':
        if (parameters.empty()) {
          row_ = column_ = 1;
        } else {
          const std::size_t semicolon = parameters.find(';');
          row_ = std::stoi(std::string(parameters.substr(0, semicolon)));
          column_ = std::stoi(std::string(parameters.substr(semicolon + 1)));
          EXPECT_TRUE(row_ >= 1 && row_ <= rows_ && column_ >= 1 && column_ <= columns_)
              << "cursor sent to " << row_ << ";" << column_;
        }
        break;
      case 'J':
        EXPECT_EQ(parameters, "2");
        for (Cell& each : cells_) each = Cell{U' ', false};
        break;
      case 'm':
        EXPECT_TRUE(parameters == "0" || parameters == "0;37;40") << parameters;
        lightGreyOnBlack_ = parameters == "0;37;40";
        break;
      default:
        EXPECT_EQ(parameters, "?25");
        cursorVisible_ = bytes[end] == 'h';
        break;
    }
    return end + 1;
  }

  std::size_t takeGlyph(std::string_view bytes, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t glyph = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k)
      glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    if (column_ > columns_) {
      column_ = 1;
      lineFeed();
    }
    cell(row_, column_) = Cell{glyph, lightGreyOnBlack_};
    ++column_;
    ++glyphsWritten_;
    return i + static_cast<std::size_t>(length);
  }

  void lineFeed() {
    if (row_ < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(cells_.size() + static_cast<std::size_t>(columns_), Cell{U' ', false});
  }

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int row_;
  int column_ = 1;
  bool cursorVisible_ = true;
  bool lightGreyOnBlack_ = false;
  int glyphsWritten_ = 0;
};

std::u32string blanks(std::size_t count) { return std::u32string(count, U' '); }
std::u32string ascii(std::string_view text) { return std::u32string(text.begin(), text.end()); }

void write(Screen& screen, int row, int column, std::string_view bytes) {
  for (const char byte : bytes) screen.at(row, column++).byte = static_cast<std::uint8_t>(byte);
  screen.rowTouched[row - 1] = true;
}

// A composer for a terminal as a shell leaves it, and the console's screen
// cleared as the dialogue starts it.
class ScreenComposerTest : public testing::Test {
 protected:
  ScreenComposerTest() { screen.rowTouched.fill(true); }

  void startOn(int rows, int columns) {
    terminal = TerminalModel(rows, columns);
    terminal.take(composer.start());
    composer.resize(rows, columns);
  }

  // Returns the frame's bytes.
  std::string present() {
    const std::string frame(composer.present(screen));
    terminal.take(frame);
    return frame;
  }

  // Every cell of the screen in light grey on black, the rest of the
  // terminal blank, and the cursor as the screen has it.
  void expectTerminalShowsScreen() {
    for (int row = 1; row <= terminal.rows(); ++row) {
      for (int column = 1; column <= terminal.columns(); ++column) {
        const TerminalModel::Cell& shown = terminal.at(row, column);
        if (row <= Screen::rows && column <= Screen::columns) {
          ASSERT_EQ(shown.glyph, cp866CodePoint(screen.at(row, column).byte))
              << "row " << row << " column " << column;
          ASSERT_TRUE(shown.lightGreyOnBlack) << "row " << row << " column " << column;
        } else {
          ASSERT_EQ(shown.glyph, U' ') << "row " << row << " column " << column;
        }
      }
    }
    ASSERT_EQ(terminal.cursorVisible(), screen.cursorVisible);
    if (screen.cursorVisible) {
      EXPECT_EQ(terminal.cursorRow(), screen.cursorRow);
      EXPECT_EQ(terminal.cursorColumn(), screen.cursorColumn);
    }
  }

  ScreenComposer composer{GlyphTable()};
  TerminalModel terminal{Screen::rows, Screen::columns};
  Screen screen;
};

TEST_F(ScreenComposerTest, TheFirstFrameClearsTheShellAwayAndDrawsTheScreen) {
  startOn(40, 120);
  EXPECT_FALSE(terminal.cursorVisible()) << "the cursor is hidden as the terminal is taken";
  write(screen, 1, 79, "AB");
  write(screen, 25, 1, "\x80\xB0\xDB");
  present();
  expectTerminalShowsScreen();
}

// Edits of every kind, in a fixed pseudo-random order: after each present
// the terminal shows exactly the screen, whatever the composer left out as
// already shown.
TEST_F(ScreenComposerTest, ARunOfEditsIsShownExactly) {
  startOn(Screen::rows, Screen::columns);
  present();
  std::mt19937 random(16);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 400; ++round) {
    switch (pick(0, 5)) {
      case 0:
      case 1: {
        const int row = pick(1, Screen::rows);
        const int column = pick(1, Screen::columns);
        std::string bytes(static_cast<std::size_t>(pick(1, Screen::columns - column + 1)), ' ');
        for (char& byte : bytes) byte = static_cast<char>(pick(0, 255));
        write(screen, row, column, bytes);
        break;
      }
      case 2:  // a scroll: every row moves up, a blank row comes in
        for (int row = 1; row < 24; ++row) screen.cells[row - 1] = screen.cells[row];
        screen.cells[23].fill(Cell{});
        screen.rowTouched.fill(true);
        break;
      case 3:
        screen.cursorRow = pick(1, Screen::rows);
        screen.cursorColumn = pick(1, Screen::columns);
        break;
      case 4:
        screen.cursorVisible = !screen.cursorVisible;
        break;
      default:  // nothing changed
        break;
    }
    present();
    ASSERT_NO_FATAL_FAILURE(expectTerminalShowsScreen()) << "after round " << round;
  }
}

struct ChangeCase {
  std::string name;
  std::function<void(Screen&)> edit;
  int cellsSent;
  friend std::ostream& operator<<(std::ostream& out, const ChangeCase& c) { return out << c.name; }
};

class ScreenComposerChangeTest : public ScreenComposerTest,
                                 public testing::WithParamInterface<ChangeCase> {};

TEST_P(ScreenComposerChangeTest, SendsOnlyTheCellsThatChanged) {
  startOn(Screen::rows, Screen::columns);
  write(screen, 12, 21, "text on the screen");
  present();
  const int before = terminal.glyphsWritten();
  GetParam().edit(screen);
  const std::string frame = present();
  EXPECT_EQ(terminal.glyphsWritten() - before, GetParam().cellsSent);
  if (GetParam().cellsSent == 0) {
    EXPECT_EQ(frame, "");
  }
  expectTerminalShowsScreen();
  EXPECT_EQ(present(), "") << "a second present with nothing new sends nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ScreenComposerChangeTest,
    testing::Values(
        ChangeCase{"OneCell", [](Screen& s) { write(s, 3, 5, "X"); }, 1},
        ChangeCase{"ARunInOneRow", [](Screen& s) { write(s, 12, 21, "TEXT"); }, 4},
        ChangeCase{"TwoPlacesInOneRow", [](Screen& s) { write(s, 12, 21, "T"), write(s, 12, 30, "O"); }, 2},
        ChangeCase{"CellsInThreeRows",
                   [](Screen& s) { write(s, 1, 1, "a"), write(s, 13, 80, "b"), write(s, 25, 40, "c"); }, 3},
        ChangeCase{"ACellWrittenWithWhatItShows", [](Screen& s) { write(s, 12, 21, "t"); }, 0},
        ChangeCase{"AScrollOfBlankRows", [](Screen& s) { s.rowTouched.fill(true); }, 0},
        ChangeCase{"OnlyTheHiddenCursorMoved", [](Screen& s) { s.cursorRow = 20, s.cursorColumn = 9; }, 0}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST_F(ScreenComposerTest, TheCursorIsShownOnlyWhileTheScreenHasItVisible) {
  startOn(Screen::rows, Screen::columns);
  present();
  EXPECT_FALSE(terminal.cursorVisible());
  screen.cursorVisible = true;
  screen.cursorRow = 10;
  screen.cursorColumn = 40;
  present();
  expectTerminalShowsScreen();
  // A cell drawn elsewhere takes the terminal's cursor with it: it must come
  // back to where the typing goes on.
  write(screen, 3, 3, "x");
  present();
  expectTerminalShowsScreen();
  screen.cursorVisible = false;
  present();
  expectTerminalShowsScreen();
}

// Some terminals rewrap or clear on a resize: what they show then is not
// known, and the whole screen is drawn again.
TEST_F(ScreenComposerTest, AResizeRedrawsTheWholeScreen) {
  startOn(Screen::rows, Screen::columns);
  write(screen, 5, 5, "kept");
  screen.cursorVisible = true;
  present();
  terminal = TerminalModel(30, 100);  // rewrapped into junk
  composer.resize(30, 100);
  present();
  expectTerminalShowsScreen();
}

TEST_F(ScreenComposerTest, AWaitingTerminalIsRedrawnWithoutAPresent) {
  startOn(Screen::rows, Screen::columns);
  write(screen, 5, 5, "kept");
  present();
  EXPECT_EQ(composer.redrawIfDue(), "") << "nothing is due after a present";
  terminal = TerminalModel(30, 100);
  composer.resize(30, 100);
  terminal.take(composer.redrawIfDue());
  expectTerminalShowsScreen();
  EXPECT_EQ(composer.redrawIfDue(), "") << "drawn once";
}

TEST_F(ScreenComposerTest, ATerminalTooSmallShowsItsSizeUntilItFits) {
  const std::u32string message =
      U"iso2tlv needs a terminal of at least 80x25; this one is 70x20. Keys typed meanwhile are "
      U"dropped.";
  startOn(20, 70);
  present();
  EXPECT_EQ(terminal.trimmedText(1) + U' ' + terminal.trimmedText(2), message);
  for (int row = 3; row <= 20; ++row) EXPECT_EQ(terminal.text(row), blanks(70)) << row;
  EXPECT_FALSE(terminal.cursorVisible());
  // The dialogue goes on meanwhile; nothing of it is sent, not even its
  // cursor, so the message stays.
  write(screen, 2, 1, "typed while too small");
  screen.cursorVisible = true;
  EXPECT_EQ(present(), "");
  // A resize that tells no size keeps the size known.
  composer.resize(0, 0);
  present();
  EXPECT_EQ(terminal.trimmedText(1) + U' ' + terminal.trimmedText(2), message);
  terminal = TerminalModel(Screen::rows, Screen::columns);
  composer.resize(Screen::rows, Screen::columns);
  present();
  expectTerminalShowsScreen();
}

struct TooSmallCase {
  std::string name;
  int rows, columns;
  std::u32string message;  // its rows joined by one blank each
  friend std::ostream& operator<<(std::ostream& out, const TooSmallCase& c) { return out << c.name; }
};

class ScreenComposerTooSmallTest : public ScreenComposerTest,
                                   public testing::WithParamInterface<TooSmallCase> {};

// The message is worded to fit: no row runs past the edge (the terminal
// would wrap it, breaking a word or a number), and it stays within the
// rows, from the top.
TEST_P(ScreenComposerTooSmallTest, TheSizeMessageFitsWithoutABrokenWord) {
  const TooSmallCase& c = GetParam();
  startOn(c.rows, c.columns);
  write(screen, 12, 21, "the dialogue's screen");
  present();
  std::u32string joined;
  for (int row = 1; row <= c.rows; ++row) {
    const std::u32string text = terminal.trimmedText(row);
    if (text.empty()) break;
    ASSERT_NE(text.front(), U' ') << "row " << row;
    joined += (row == 1 ? U"" : U" ") + text;
  }
  EXPECT_EQ(joined, c.message);
  EXPECT_FALSE(terminal.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScreenComposerTooSmallTest,
    testing::Values(
        TooSmallCase{"SixtyByTwenty", 20, 60,
                     U"iso2tlv needs a terminal of at least 80x25; this one is 60x20. Keys typed "
                     U"meanwhile are dropped."},
        TooSmallCase{"ThirtyByFive", 5, 30,
                     U"iso2tlv needs a terminal of at least 80x25; this one is 30x5. Keys typed "
                     U"meanwhile are dropped."},
        TooSmallCase{"WideButLow", 24, 200,
                     U"iso2tlv needs a terminal of at least 80x25; this one is 200x24. Keys typed "
                     U"meanwhile are dropped."},
        TooSmallCase{"OneRowOfSeventyNine", 1, 79,
                     U"iso2tlv needs 80x25, this is 79x1; keys typed are dropped."},
        TooSmallCase{"TwentyByThree", 3, 20, U"iso2tlv needs 80x25, this is 20x3; keys typed are dropped."},
        TooSmallCase{"OneRowOfTwenty", 1, 20, U"Needs 80x25, is 20x1"},
        TooSmallCase{"OneRowOfTwoHundred", 1, 200,
                     U"iso2tlv needs a terminal of at least 80x25; this one is 200x1. Keys typed "
                     U"meanwhile are dropped."}),
    [](const testing::TestParamInfo<TooSmallCase>& info) { return info.param.name; });

TEST_F(ScreenComposerTest, ATerminalThatTellsNoSizeIsTakenToFit) {
  startOn(Screen::rows, Screen::columns);
  composer.resize(0, 0);
  write(screen, 1, 1, "shown");
  present();
  expectTerminalShowsScreen();
}

void writeRows(Screen& screen, const std::vector<int>& rows) {
  for (const int row : rows) write(screen, row, 5, "row " + std::to_string(row));
}

struct HandBackCase {
  std::string name;
  int terminalRows, terminalColumns;
  std::vector<int> rowsWritten;
  int cursorRow, cursorColumn;
  int shellRow;  // where the shell goes on, at column 1
  int scrolledBy;  // rows the terminal scrolled the screen up to give the shell its row
  friend std::ostream& operator<<(std::ostream& out, const HandBackCase& c) { return out << c.name; }
};

class ScreenComposerHandBackTest : public ScreenComposerTest,
                                   public testing::WithParamInterface<HandBackCase> {};

// The shell goes on below the lowest row that holds anything, wherever the
// cursor stands: it writes over nothing of the last screen.
TEST_P(ScreenComposerHandBackTest, GivesTheShellTheRowBelowTheLastScreen) {
  const HandBackCase& c = GetParam();
  startOn(c.terminalRows, c.terminalColumns);
  writeRows(screen, c.rowsWritten);
  screen.cursorRow = c.cursorRow;
  screen.cursorColumn = c.cursorColumn;
  screen.cursorVisible = true;
  present();
  terminal.take(composer.handBack());
  EXPECT_FALSE(terminal.lightGreyOnBlack());
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorRow(), c.shellRow);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  for (const int row : c.rowsWritten) {
    EXPECT_EQ(terminal.trimmedText(row - c.scrolledBy), U"    row " + ascii(std::to_string(row)))
        << "the screen is kept";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenComposerHandBackTest,
    testing::Values(HandBackCase{"BelowTheFinalReport", 25, 80, {12}, 13, 1, 13, 0},
                    HandBackCase{"BelowTheReportNotTheCursorInMidRow", 25, 80, {12}, 12, 37, 13, 0},
                    // After a failure the dialogue asks again from row 10.
                    HandBackCase{"BelowAFailureReportUnderTheEntry", 25, 80, {4, 10, 15, 16}, 10, 49, 17, 0},
                    HandBackCase{"AtTheTopOfABlankScreen", 25, 80, {}, 12, 37, 1, 0},
                    HandBackCase{"BelowRow25OnATallerTerminal", 30, 100, {3, 25}, 25, 1, 26, 0},
                    // A line end on row 25 scrolls the terminal up by a row.
                    HandBackCase{"BelowRow25OnAnExactTerminal", 25, 80, {3, 25}, 14, 1, 25, 1}),
    [](const testing::TestParamInfo<HandBackCase>& info) { return info.param.name; });

// A handler gives the terminal back while the program is stopped, without
// the composer's frame: its bytes put the shell where the close does.
TEST_F(ScreenComposerTest, TheHandBackOfAStopPutsTheShellWhereTheCloseDoes) {
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{20, 60}}) {
    startOn(rows, columns);
    writeRows(screen, {4, 16});
    present();
    TerminalModel stopped = terminal;
    stopped.take(ScreenComposer::handBackTo(composer.handBackRow()).text());
    EXPECT_TRUE(stopped.cursorVisible());
    EXPECT_EQ(stopped.cursorColumn(), 1);
    if (composer.fits()) {
      terminal.take(composer.handBack());
      EXPECT_EQ(stopped.cursorRow(), terminal.cursorRow());
    } else {
      EXPECT_EQ(stopped.cursorRow(), 3) << "below the size message's two rows";
      EXPECT_EQ(stopped.trimmedText(1).substr(0, 7), U"iso2tlv") << "the message is kept";
    }
  }
}

// At the end, a terminal too small to show the screen is given what the
// operator would have seen, the final report among it, as plain lines that
// it wraps like any others; the shell goes on below them.
TEST_F(ScreenComposerTest, ATerminalTooSmallGetsTheScreenAsPlainLinesAtTheEnd) {
  startOn(20, 60);
  const std::string banner(63, '=');
  write(screen, 4, 5, banner);
  write(screen, 12, 21, "  \x94\xa0\xa9\xab -> PART.tlv !!!");  // "  Файл -> PART.tlv !!!"
  present();
  terminal.take(composer.handBack());
  EXPECT_EQ(terminal.trimmedText(1), U"    " + std::u32string(56, U'='));
  EXPECT_EQ(terminal.trimmedText(2), std::u32string(7, U'='));
  EXPECT_EQ(terminal.trimmedText(3), blanks(22) + U"Файл -> PART.tlv !!!");
  for (int row = 4; row <= 20; ++row) EXPECT_EQ(terminal.trimmedText(row), U"") << row;
  EXPECT_EQ(terminal.cursorRow(), 4);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_FALSE(terminal.lightGreyOnBlack());
}

}  // namespace
}  // namespace iso2tlv
