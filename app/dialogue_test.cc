#include "app/dialogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogue_test_fixture.h"
#include "console/console.h"
#include "testing/memory_terminal.h"
#include "textfile/text_file.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

TEST_F(DialogueTest, WorkedExampleWritesTheTwelveLineBoreProgramAndReportsIt) {
  writeFile("PART.ISO", workedSource);
  terminal_.type(workedEntries);

  ASSERT_EQ(run(), End::normally);

  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(readFile("PART.tlv"), workedBoreProgram);
  EXPECT_EQ(readFile("PART.ISO"), workedSource);
  EXPECT_EQ(row(12), rowWith(21, translatedInto + "PART.tlv !!!"));
  for (int r = 1; r <= 25; ++r) {
    if (r == 12) continue;
    EXPECT_EQ(row(r), blankRow) << "row " << r;
  }
  EXPECT_FALSE(terminal_.isOpen());
  EXPECT_TRUE(terminal_.shown().cursorVisible);
}

TEST_F(DialogueTest, BannerPromptsAndEchoesStandInTheirColumns) {
  writeFile("PART.ISO", workedSource);
  runUntilWaiting("PART.ISO\r2\r5.0\r200\r");

  EXPECT_EQ(row(4), rowWith(5, rule));
  EXPECT_EQ(row(5), rowWith(5, bannerTitle));
  EXPECT_EQ(row(6), rowWith(5, bannerVariant));
  EXPECT_EQ(text(6, 26, 1), "p") << "the Latin p, byte 70 hex";
  // The frame, the credit and the version from the frame's 31st character.
  EXPECT_EQ(text(7, 5, 1), "|");
  EXPECT_EQ(text(7, 35, version.size()), version);
  EXPECT_EQ(text(7, 35 + static_cast<int>(version.size()), 9), "        |");
  EXPECT_EQ(text(7, 68, 13), std::string(13, ' '));
  EXPECT_EQ(row(8), rowWith(5, rule));

  EXPECT_EQ(row(10), rowWith(5, sourceNamePrompt + "PART.ISO"));
  EXPECT_EQ(row(11), rowWith(5, stepPrompt + "2"));
  EXPECT_EQ(row(12), rowWith(5, safetyHeightPrompt + "5.0"));
  EXPECT_EQ(row(13), rowWith(5, workingFeedPrompt + "200"));
  EXPECT_EQ(row(14), rowWith(5, rapidFeedPrompt));
  EXPECT_EQ(cursor(), std::make_pair(14, 49));
  for (int r : {1, 2, 3, 9, 15, 16, 21, 25}) EXPECT_EQ(row(r), blankRow) << "row " << r;
  EXPECT_FALSE(fs::exists("PART.tlv"));
}

TEST_F(DialogueTest, EmptyNameAndStepAreAskedAgainOnTheSameRow) {
  runUntilWaiting("\r   \rPART.ISO\r\r  \r");

  EXPECT_EQ(row(10), rowWith(5, sourceNamePrompt + "PART.ISO"));
  EXPECT_EQ(row(11), rowWith(5, stepPrompt));
  EXPECT_EQ(row(12), blankRow);
  EXPECT_EQ(cursor(), std::make_pair(11, 49));
}

// The entries as typed, and the bore program of the worked example's source
// they give.
struct EntryCase {
  const char* name;
  const char* keys;
  const char* boreProgram;
};

void PrintTo(const EntryCase& entry, std::ostream* out) { *out << entry.name; }

class EntryTest : public DialogueTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTest, EntriesReachTheBoreProgram) {
  writeFile("PART.ISO", workedSource);
  terminal_.type(GetParam().keys);

  ASSERT_EQ(run(), End::normally);

  EXPECT_EQ(readFile("PART.tlv"), GetParam().boreProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, EntryTest,
    ::testing::Values(
        EntryCase{"Defaults", "PART.ISO\r2\r\r\r\r", workedBoreProgram.c_str()},
        EntryCase{"LeadingBlanksDropped", "   PART.ISO\r   2\r\r\r\r", workedBoreProgram.c_str()},
        // The first field ends at the comma: 2,5 is the step 2.
        EntryCase{"FieldEndsAtComma", "PART.ISO\r2,5\r\r\r\r", workedBoreProgram.c_str()},
        // Texts go into the bore program exactly as typed.
        EntryCase{"TypedTextsKept", "PART.ISO\r2\r5.0\r200\r2000\r",
                  "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n"
                  "Z5.0F2000\r\nX3Y4\r\nZ-2F200\r\n"
                  "Z5.0F2000\r\nX6Y4\r\nZ-2F200\r\n"
                  "Z5.0F2000\r\nM30\r\n\x03\r\n"},
        // A step that is no number is 0: every move gives a bore block.
        EntryCase{"StepNotANumberIsZero", "PART.ISO\rabc\r\r\r\r",
                  "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n"
                  "Z5F1000\r\nX3Y4\r\nZ-2F100\r\n"
                  "Z5F1000\r\nX4Y4\r\nZ-2F100\r\n"
                  "Z5F1000\r\nX6Y4\r\nZ-2F100\r\n"
                  "Z5F1000\r\nM30\r\n\x03\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The report's first text ends at column 45: an output name of 35 bytes
// still starts on row 12, a longer one on row 13.
TEST_F(DialogueTest, OutputNameThatDoesNotFitStartsOnTheNextRow) {
  const std::string fits = std::string(31, 'A') + ".tlv";      // 35 bytes
  const std::string tooLong = std::string(32, 'B') + ".tlv";  // 36 bytes
  const struct {
    std::string source, row12, row13;
  } cases[] = {
      {fits.substr(0, 31) + ".ISO", rowWith(21, translatedInto + fits), rowWith(1, " !!!")},
      {tooLong.substr(0, 32) + ".ISO", rowWith(21, translatedInto), rowWith(1, tooLong + " !!!")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    writeFile(c.source, workedSource);
    MemoryTerminal terminal;
    Console console(terminal, files_);
    ConverterState state;
    terminal.type(c.source + "\r2\r\r\r\r");

    EXPECT_EQ(runDialogue(console, files_, state), 0);

    EXPECT_EQ(terminal.row(12), c.row12);
    EXPECT_EQ(terminal.row(13), c.row13);
  }
  EXPECT_EQ(readFile(tooLong), workedBoreProgram);
}

// A failure's report: row 15 names it and row 16 holds the break hint once
// a general report has been given. The dialogue asks for the source again;
// the entries of the failed run stay visible until typed over, none is
// asked for after the one that failed, and nothing is written.
struct ReportCase {
  const char* name;
  const char* existing;  // a file holding the worked source, or ""
  const char* keys;
  const char* shownName;  // the source name left on row 10
  int promptsShown;       // on rows 10 on
  std::string report;
  bool hint;
};

void PrintTo(const ReportCase& report, std::ostream* out) { *out << report.name; }

class ReportTest : public DialogueTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, StandsOnRowsFifteenAndSixteenAndTheSourceIsAskedForAgain) {
  const ReportCase& c = GetParam();
  if (*c.existing) writeFile(c.existing, workedSource);

  runUntilWaiting(c.keys);

  EXPECT_EQ(row(15), rowWith(20, c.report));
  EXPECT_EQ(row(16), c.hint ? rowWith(30, breakHint) : blankRow);
  EXPECT_EQ(cursor(), std::make_pair(10, 49));
  EXPECT_EQ(row(10), rowWith(5, sourceNamePrompt + c.shownName));
  const std::string prompts[] = {stepPrompt, safetyHeightPrompt, workingFeedPrompt,
                                 rapidFeedPrompt};
  for (int i = 1; i < 5; ++i) {
    if (i < c.promptsShown) {
      EXPECT_EQ(text(10 + i, 5, prompts[i - 1].size()), prompts[i - 1]) << "row " << 10 + i;
    } else {
      EXPECT_EQ(row(10 + i), blankRow) << "row " << 10 + i;
    }
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator("."))
    files.push_back(entry.path().filename().string());
  const std::vector<std::string> existing =
      *c.existing ? std::vector<std::string>{c.existing} : std::vector<std::string>{};
  EXPECT_EQ(files, existing) << "nothing but the file there before";
  if (*c.existing) {
    EXPECT_EQ(readFile(c.existing), workedSource);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, ReportTest,
    ::testing::Values(
        ReportCase{"MissingSource", "", "NOSUCH.ISO\r2\r\r\r\r", "NOSUCH.ISO", 5, fileNotFound,
                   false},
        // An entry too large fails before the next prompt.
        ReportCase{"OverflowingEntry", "", "PART.ISO\r2\r1E39\r", "PART.ISO", 3, unknownError,
                   true},
        // The hint, once given, stays.
        ReportCase{"MissingSourceAfterGeneralReport", "",
                   "PART.ISO\r2\r1E39\rNOSUCH.ISO\r2\r\r\r\r", "NOSUCH.ISO", 5, fileNotFound,
                   true},
        // Row 15 is cleared before each report: the shorter text leaves
        // nothing of the longer one behind.
        ReportCase{"ShorterAfterLongerReport", "PART.tlv",
                   "PART.tlv\r2\r\r\r\rNOSUCH.ISO\r2\r\r\r\r", "NOSUCH.ISO", 5, fileNotFound,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogueTest, RestartTakesTheDefaultsAgain) {
  writeFile("PART.ISO", workedSource);
  terminal_.type("NOSUCH.ISO\r2\r7\r300\r3000\r");
  terminal_.type(workedEntries);

  ASSERT_EQ(run(), End::normally);

  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(readFile("PART.tlv"), workedBoreProgram);
}

// A source named like its own output would be emptied by the output's
// opening: it is refused and left as it was.
TEST_F(DialogueTest, OutputNamingTheSourceItselfIsRefused) {
  writeFile("PART.tlv", workedSource);
  writeFile("LINKED.ISO", workedSource);
  fs::create_hard_link("LINKED.ISO", "LINKED.tlv");

  for (const std::string source : {"PART.tlv", "LINKED.ISO"}) {
    SCOPED_TRACE(source);
    MemoryTerminal terminal;
    Console console(terminal, files_);
    ConverterState state;
    typeThenBreakAtNextWait(terminal, source + "\r2\r\r\r\r");
    EXPECT_THROW(runDialogue(console, files_, state), BreakExit);

    EXPECT_EQ(terminal.row(15), rowWith(20, sameFile));
    EXPECT_EQ(terminal.row(16), blankRow);
    EXPECT_EQ(terminal.shown().cursorRow, 10);
    EXPECT_EQ(terminal.shown().cursorColumn, 49);
    EXPECT_EQ(readFile(source), workedSource);
  }
  EXPECT_EQ(readFile("LINKED.tlv"), workedSource);
}

TEST_F(DialogueTest, BreakAtPromptEndsTheRunAndGivesTheTerminalBack) {
  writeFile("PART.ISO", workedSource);
  runUntilWaiting("PART.ISO\r2\r");

  EXPECT_FALSE(terminal_.isOpen());
  EXPECT_TRUE(terminal_.shown().cursorVisible);
  EXPECT_EQ(row(11), rowWith(5, stepPrompt + "2"));
  EXPECT_EQ(cursor(), std::make_pair(12, 49));
  EXPECT_FALSE(fs::exists("PART.tlv"));
}

// A break pending when a failure is raised ends the run at the report's
// first write: no report.
TEST_F(DialogueTest, BreakBeforeAFailureEndsTheRunWithoutAReport) {
  terminal_.type("NOSUCH.ISO\r2\r\r\r\r");
  terminal_.pressBreak();

  ASSERT_EQ(run(), End::byBreak);

  EXPECT_EQ(row(15), blankRow);
  EXPECT_FALSE(terminal_.isOpen());
}

// The break in the counting pass is acted on at the first drawing of the
// conversion pass: the bore program exists, empty.
TEST_F(DialogueTest, BreakDuringCountingLeavesAnEmptyBoreProgram) {
  writeFile("BIG.ISO", boreSource(1000));
  terminal_.type("BIG.ISO\r2\r\r\r\r");
  terminal_.pressBreak();

  ASSERT_EQ(run(), End::byBreak);

  EXPECT_EQ(readFile("BIG.tlv"), "");
  EXPECT_EQ(row(21), blankRow) << "the break comes before the bar is written";
  EXPECT_FALSE(terminal_.isOpen());
}

// A break requested once a drawing is on the screen is acted on at the next
// drawing, before anything of it is written: the bore program holds every
// earlier line whole, nothing of that line, and no closing block. The 10 %
// drawing is the first whose "%" tail moves, so the terminal is shown the
// cursor behind it.
TEST_F(DialogueTest, BreakDuringConversionKeepsEveryEarlierLineWhole) {
  const struct {
    int sourceLines;
    int convertedLines;
  } cases[] = {
      // Line 10 draws 10 %, lines 11 to 14 draw nothing, line 15 draws 15 %.
      {100, 14},
      // Line 100 draws 10 % and line 101 draws it again, the same bytes: the
      // break is acted on all the same, at that drawing's first write.
      {1000, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sourceLines);
    writeFile("BIG.ISO", boreSource(c.sourceLines));
    terminal_.type("BIG.ISO\r2\r\r\r\r");
    bool requested = false;
    terminal_.onPresent = [&](const Screen& shown) {
      if (!requested && shown.cursorRow == 21 && shown.cursorColumn == 75 &&
          terminal_.row(21) == progressRow(10)) {
        requested = true;
        console_.requestBreak();
      }
    };

    ASSERT_EQ(run(), End::byBreak);

    EXPECT_TRUE(requested);
    EXPECT_EQ(readFile("BIG.tlv"), boreOutput(c.convertedLines, false));
    EXPECT_EQ(row(21), progressRow(10));
    terminal_.onPresent = nullptr;
  }
}

// After the last drawing (100 %) the break is acted on at the final report:
// the bore program is complete, the report never shown.
TEST_F(DialogueTest, BreakAfterTheLastDrawingLeavesACompleteBoreProgram) {
  writeFile("BIG.ISO", boreSource(1000));
  terminal_.type("BIG.ISO\r2\r\r\r\r");
  terminal_.onPresent = [&](const Screen& shown) {
    if (shown.cursorRow == 21 && shown.cursorColumn == 76) {
      EXPECT_EQ(terminal_.row(21), progressRow(100));
      console_.requestBreak();
    }
  };

  ASSERT_EQ(run(), End::byBreak);

  EXPECT_EQ(readFile("BIG.tlv"), boreOutput(1000, true));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), blankRow) << "row " << r;
}

TEST_F(DialogueTest, FullResetReturnsToTheStartStateAndLeavesTheScreen) {
  writeFile("PART.ISO", workedSource);
  console_.openConsole();
  console_.moveCursor(3, 7);
  console_.writeText("kept");
  files_.openFile("I", sourceFile, "PART.ISO");
  state_.settings = {"PART.ISO", 2, "5", "100", "1000", "PART.tlv"};
  fillAxisLetters(state_.conversion.axes);
  state_.conversion.axes[0].numberText = "3";
  state_.conversion.axes[0].value = 3;
  state_.conversion.bore = {3, 4, true, 1};
  state_.conversion.currentLine = "X3 Y4";
  state_.conversion.totalLines = 7;
  state_.conversion.runningLineCount = 4;
  state_.trap = TrapState::handling;
  state_.errorCode = 53;
  console_.requestBreak();

  fullReset(console_, files_, state_);

  EXPECT_EQ(state_.settings.sourceName, "");
  EXPECT_EQ(state_.settings.step, 0);
  EXPECT_EQ(state_.settings.safetyHeightText, "");
  EXPECT_EQ(state_.settings.outputName, "");
  for (const AxisState& axis : state_.conversion.axes) {
    EXPECT_EQ(axis.letter, "");
    EXPECT_EQ(axis.numberText, "");
    EXPECT_EQ(axis.value, 0);
  }
  EXPECT_FALSE(state_.conversion.bore.pastHead);
  EXPECT_EQ(state_.conversion.bore.referenceX, 0);
  EXPECT_EQ(state_.conversion.currentLine, "");
  EXPECT_EQ(state_.conversion.totalLines, 0);
  EXPECT_EQ(state_.conversion.runningLineCount, 0);
  EXPECT_EQ(state_.trap, TrapState::disarmed);
  EXPECT_EQ(state_.errorCode, 0);
  // File 1 is free again, and no break is pending: the write goes through.
  EXPECT_NO_THROW(files_.openFile("I", sourceFile, "PART.ISO"));
  EXPECT_NO_THROW(console_.writeText("!"));
  EXPECT_EQ(text(3, 7, 5), "kept!");
  files_.closeAllFiles();
}

}  // namespace
}  // namespace iso2tlv
