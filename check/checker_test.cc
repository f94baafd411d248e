#include "check/checker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "check/check_source.h"
#include "check/entries.h"
#include "testing/file_contents.h"
#include "testing/read_line.h"
#include "testing/temporary_directory.h"

namespace iso2tlv {
namespace {

// A safety height above every depth the sources below plunge to.
ConversionSettings settingsWith(float step) { return {"", step, "50", "100", "1000", ""}; }

// The findings of a source written to a fresh directory as PART.iso.
Findings findingsOf(std::string_view source, const ConversionSettings& settings,
                    bool stepGiven = true) {
  const TemporaryDirectory temporary;
  const std::filesystem::path path = temporary.path() / "PART.iso";
  writeFile(path, source);
  Findings findings;
  checkSource(path.string(), settings, stepGiven, findings);
  return findings;
}

// The same as the diagnostic lines an operator reads.
std::vector<std::string> diagnostics(std::string_view source, const ConversionSettings& settings,
                                     bool stepGiven = true) {
  std::vector<std::string> lines;
  for (const Finding& finding : findingsOf(source, settings, stepGiven).inOrder())
    lines.push_back(diagnosticLine("PART.iso", finding));
  return lines;
}

struct Case {
  const char* name;
  std::string source;
  std::vector<std::string> expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CheckerTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckerTest, GivesExactlyTheseDiagnostics) {
  EXPECT_EQ(diagnostics(GetParam().source, settingsWith(2)), GetParam().expected);
}

const Case cases[] = {
    {"HeadEndsAtZInComment",
     crlfLines({"%", "(TOUCH OFF THE Z AXIS)", "G21", "G90", "T1 M6", "(SPINDLE ON)", "G43 H1 Z5.",
                "M3 S22000", "G0 X10 Y10"}),
     {"PART.iso:2: warning: the head ends at a Z inside a comment; lines 3-7 (G21, G90, T1 M6, "
      "G43 H1 Z5.) are not copied [head-end]"}},
    // The line after a skipped last line stands in for it; a move after it
    // loses nothing.
    {"HeadEndsAtABlockDeleteLine",
     crlfLines({"G0 X0 Y0", "/G43 H2 Z50. M8 (FIRST PART ONLY)", "G43 H2 Z10. M8",
                "G0 X10 Y10"}),
     {"PART.iso:2: warning: the head ends at a line that the block delete switch skips when it "
      "is on (/G43 H2 Z50. M8): line 3 (G43 H2 Z10. M8) is not copied, so with the switch on "
      "the machine runs neither [head-end]"}},
    {"HeadEndsAtABlockDeleteLineBeforeMoves",
     crlfLines({"G0 X0 Y0", "/G43 H2 Z5.", "G0 X10 Y10", "G0 X30 Y10"}),
     {}},
    {"HeadEndsAtZInCommentWithoutZAfter",
     crlfLines({"(Z MIN: -20.0)", "G21", "(END)"}),
     {"PART.iso:1: warning: the head ends at a Z inside a comment; lines 2-3 (G21) are not "
      "copied [head-end]"}},
    {"ZInACommentBeforeTheLinesOwnZ",
     crlfLines({"G21", "(Z-20) G0 Z5", "G0 X10 Y10"}),
     {"PART.iso:2: warning: this line's Z is read from its comment's Z-20, not from its code's "
      "Z5: the bore blocks plunge with \"Z-20F100\" until a later line gives Z a number "
      "[comment-depth]"}},
    {"ZWithoutNumberInACommentBeforeTheLinesOwnZ",
     crlfLines({"G21", "(Z MIN) G0 Z5", "G0 X10 Y10", "G0 X20 Y10"}),
     {"PART.iso:2: warning: this line's Z is read from its comment, where no number follows it, "
      "not from its code's Z5: the bore blocks plunge with \"ZF100\", a plunge without a "
      "height, until a later line gives Z a number [comment-depth]"}},
    {"ZInACommentBeforeTheSameZ",
     crlfLines({"G21", "(Z5) G0 Z5", "G0 X10 Y10"}),
     {}},
    {"ZInACommentAfterTheLinesOwnZ",
     crlfLines({"G21", "G0 Z5 (Z MIN -20)", "G0 X10 Y10"}),
     {}},
    {"HeadEndsAtToolLengthOffsetWithZ",
     crlfLines({"%", "G21 G90", "T1 M6", "G43 H1 Z5. (CLEARANCE)", "M3 S22000", "G0 X10 Y10"}),
     {}},
    {"HeadEndsAtHomeReturn",
     crlfLines({"G21 G90", "G28 G91 Z0", "G90 G0 X10 Y10"}),
     {"PART.iso:2: warning: the head ends at a setup line (G28 G91 Z0), not at a move: line 3 "
      "(G90 G0 X10 Y10) is not copied, and the bore blocks follow it directly, in incremental "
      "mode (G91), and the first of them plunges to its Z0 [head-setup]"}},
    // A line may hold any byte but its line end: an LF inside it (data
    // where a CR ends the lines) and an escape byte show in the quote.
    {"HeadEndsAtSetupLineWithControlBytes",
     "G91 \x1b[2J\nZ-1\r\nG0 X10 Y10\r\n",
     {"PART.iso:1: warning: 1 line end of LF alone in a file whose lines end in CR: the lines "
      "around it are read as one [lf-only]",
      "PART.iso:1: warning: the head ends at a setup line (G91 \\x1B[2J\\nZ-1), not at a move: "
      "the bore blocks follow it directly, in incremental mode (G91), and the first of them "
      "plunges to its Z-1 [head-setup]",
      "PART.iso:2: warning: this bore block's position X10Y10 comes from incremental positions "
      "(G91 at line 1), taken as absolute; the copied head also leaves the machine in G91, so it "
      "moves by every bore block's numbers [incremental]"}},
    {"HeadEndsAtOffsetData",
     crlfLines({"G10 L2 P1 X0 Y0 Z-50", "G0 X10 Y10"}),
     {"PART.iso:1: warning: the head ends at a setup line (G10 L2 P1 X0 Y0 Z-50), not at a move: "
      "the bore blocks follow it directly, right after offset data (G10), and the first of them "
      "plunges to its Z-50 [head-setup]"}},
    // Moves alone lose nothing and are not listed.
    {"HeadEndsAtAReturnBeforeMoves",
     crlfLines({"G21", "G28 G91 Z0", "G90", "G0 X10 Y10", "G0 Z5", "G1 X30 Y10"}),
     {"PART.iso:2: warning: the head ends at a setup line (G28 G91 Z0), not at a move: line 3 "
      "(G90) is not copied, and the bore blocks follow it directly, in incremental mode (G91), "
      "and the first of them plunges to its Z0 [head-setup]"}},
    // The usual safe start: what the head was meant to hold follows it.
    {"HeadEndsAtAReturnBeforeTheSetup",
     crlfLines({"G21 G17 G40 G49 G80 G90", "G91 G28 Z0.", "T1 M06", "G90 G54 G00 X0. Y0.",
                "G43 H01 Z50.", "G99 G81 X20. Y20. Z-5. R2. F100", "X40.", "G80"}),
     {"PART.iso:2: warning: the head ends at a setup line (G91 G28 Z0.), not at a move: lines "
      "3-5 (T1 M06, G90 G54 G00 X0. Y0., G43 H01 Z50.) are not copied, and the bore blocks "
      "follow it directly, in incremental mode (G91) [head-setup]"}},
    // A bore block that also sets up loses that too, up to the line that
    // moves to a Z.
    {"HeadEndsAtAReturnBeforeABoreBlockThatSetsUp",
     crlfLines({"G21", "G91 G28 Z0", "G90", "T1 M6", "G54 G0 X10 Y10", "G43 H1 Z15", "G0 Z5",
                "G1 Z-2 F100", "G1 X50 Y10"}),
     {"PART.iso:2: warning: the head ends at a setup line (G91 G28 Z0), not at a move: lines 3-6 "
      "(G90, T1 M6, G54 G0 X10 Y10, G43 H1 Z15) are not copied, and the bore blocks follow it "
      "directly, in incremental mode (G91), and the first of them plunges to its Z0 "
      "[head-setup]"}},
    // A setup that the head copies, followed by moves alone, loses nothing.
    {"HeadEndsAtASettingThatLosesNothing",
     crlfLines({"G21", "G90", "G92 X0 Y0 Z0", "G0 Z5", "G1 Z-2", "G1 X10 Y10", "G1 X30 Y10"}),
     {}},
    {"HeadEndsAtALongSetupLine",
     crlfLines({"G10 L2 P1 X-250. Y-180. Z-300.", "G0 X10 Y10"}),
     {"PART.iso:1: warning: the head ends at a setup line (G10 L2 P1 X-250. ...), not at a move: "
      "the bore blocks follow it directly, right after offset data (G10), and the first of them "
      "plunges to its Z-300. [head-setup]"}},
    {"HeadEndsAtADrillingCycle",
     crlfLines({"G0 X10 Y10", "G99 G81 Z-3 R2 F100", "X30", "X50", "G80"}),
     {"PART.iso:2: warning: the head ends at a drilling cycle's line (G99 G81 Z-3 R2 F100), not "
      "at a move: the bore blocks follow it directly, in the drilling cycle G81, and the first "
      "of them plunges to its Z-3 [head-setup]"}},
    {"XInCommentWord",
     crlfLines({"G0 Z5", "G1 X10 Y10", "(EXPIRED)", "G1 X12 Y10"}),
     {"PART.iso:3: warning: the X of the comment word \"EXPIRED\" is read as this line's X, with "
      "the value 0: this line is measured as at X0, so a bore block is written at X10Y10 Z5, and "
      "the lines after it measure from there [comment-axis]"}},
    {"CommentWithoutAxisLetters",
     crlfLines({"G0 Z5", "G1 X10 Y10", "(DRILL 6MM, 1200 RPM)", "G1 X20 Y10 (HOLE 2)"}),
     {}},
    {"CommentLetterThatMovesNothing",
     crlfLines({"G0 Z5", "(MAX)", "G1 X10 Y0"}),
     {}},
    {"LowercaseInComments",
     crlfLines({"G0 Z5", "G1 X10 Y0 (then x10 y5 by hand)"}),
     {}},
    {"CommentedOutMoves",
     crlfLines({"G0 Z5", "G1 X10 Y10", "(G1 X62.5 Y42.5)", "; G1 X70"}),
     {"PART.iso:3: warning: the axis words X62.5 Y42.5 inside a comment are read as this line's: "
      "a bore block is written at X62.5Y42.5 Z5 [commented-move]",
      "PART.iso:4: warning: the axis word X70 inside a comment is read as this line's: a bore "
      "block is written at X70Y42.5 Z5 [commented-move]"}},
    // On a line that writes no bore block, what a comment gave reaches the
    // bore blocks after it, unless a line gives the axis again first.
    {"CommentedOutMovesOnLinesWithoutABoreBlock",
     crlfLines({"G0 Z5", "G1 X10 Y10 Z-2", "; G0 X11 Y11", "(G1 Z-20)", "G1 Y20"}),
     {"PART.iso:5: warning: this bore block takes X11 from the comment of line 3 and Z-20 from "
      "the comment of line 4, read as those lines' own: it is written at X11Y20 Z-20 "
      "[commented-move]"}},
    // The bore block's own comment gives X again: that one is told.
    {"CommentedMoveGivenAgainByTheBoreBlocksComment",
     crlfLines({"G0 Z5", "G1 X10 Y10 Z-2", "; G0 X11 Y11", "G1 Y20 (X30)"}),
     {"PART.iso:4: warning: the axis word X30 inside a comment is read as this line's: a bore "
      "block is written at X30Y20 Z-2 [commented-move]"}},
    {"CommentedDepthGivenAgainBeforeTheBoreBlock",
     crlfLines({"G90 G0 X0 Y0", "G43 H1 Z25.", "G81 X10. Y10. Z-3. R2. F100.", "X30.", "G80",
                "(PECK DRILL TO Z-20.)", "G83 X50. Y10. Z-20. R2. Q3. F80.", "X70.", "G80"}),
     {}},
    // Without it, X1 Y2.9 would be no bore block: 1.9 from the last.
    {"XInCommentWordOnALineWithoutABoreBlock",
     crlfLines({"G0 X1 Y1 Z5", "(MAX)", "G1 Y2.9"}),
     {"PART.iso:3: warning: this bore block is measured as at X0: the X of the comment word "
      "\"MAX\" (line 2) is read as that line's X, with the value 0; it is written at X1Y2.9 Z5 "
      "[comment-axis]"}},
    {"XInCommentWordGivenAgainOnTheNextLine",
     crlfLines({"G90 G0 X0 Y0", "G0 Z5", "G1 X1 Y0 Z-1", "(MAX DEPTH)", "G1 X2 Y0", "G1 X20 Y0"}),
     {}},
    {"PlungeWithoutHeight",
     crlfLines({"G0 Z", "G1 X10 Y10"}),
     {"PART.iso:1: warning: \"Z\": Z is not followed by a number, so the plunge lines have no Z "
      "number [axis-not-number]",
      "PART.iso:2: warning: no line so far gave this bore block's axis a number: its plunge line "
      "reads \"ZF100\", a plunge without a height [empty-word]"}},
    {"PositionWithoutX",
     crlfLines({"G0 Z5", "G1 Y42.500"}),
     {"PART.iso:2: warning: no line so far gave this bore block's axis a number: its position "
      "line reads \"XY42.500\" [empty-word]"}},
    {"AxisLetterWithoutNumber",
     crlfLines({"G0 Z5", "G1 X10 Y10", "G1 X  16.339 Y10", "G1 X[#1*2] Y20", "G1 X#<x> Y30"}),
     {"PART.iso:3: warning: \"X  16.339\": X is not followed by a number, so the converter takes "
      "X as 0 on this line [axis-not-number]",
      "PART.iso:4: warning: \"X[#1*2]\": X is not followed by a number, so the converter takes X "
      "as 0 on this line [axis-not-number]",
      "PART.iso:5: warning: \"X#<x>\": X is not followed by a number, so the converter takes X as "
      "0 on this line [axis-not-number]"}},
    {"NumberTextsNotReadWhole",
     crlfLines({"G0 Z5", "G1 X- Y20", "G1 X. Y25", "G1 X+ Y30", "G1 X-.E5 Y40", "G1 X1-2 Y50",
                "G1 X10,5 Y60", "G0 Z1-2", "G1 X20 Y60"}),
     {"PART.iso:2: warning: X- (taken as 0) is not a number as written: its position line reads "
      "\"X-Y20\", which the machine may refuse or read otherwise [odd-number]",
      "PART.iso:3: warning: X. (taken as 0) is not a number as written: its position line reads "
      "\"X.Y25\", which the machine may refuse or read otherwise [odd-number]",
      "PART.iso:4: warning: X+ (taken as 0) is not a number as written: its position line reads "
      "\"X+Y30\", which the machine may refuse or read otherwise [odd-number]",
      "PART.iso:5: warning: X-. (taken as 0) is not a number as written: its position line reads "
      "\"X-.Y40\", which the machine may refuse or read otherwise [odd-number]",
      "PART.iso:6: warning: X1-2 (taken as 1) is not a number as written: its position line "
      "reads \"X1-2Y50\", which the machine may refuse or read otherwise [odd-number]",
      "PART.iso:7: warning: X10,5 (taken as 10) is not a number as written: its position line "
      "reads \"X10,5Y60\", which the machine may refuse or read otherwise [odd-number]",
      "PART.iso:9: warning: Z1-2 is not a number as written: its plunge line reads "
      "\"Z1-2F100\", which the machine may refuse or read otherwise [odd-number]"}},
    {"NumberTextsOfOneBlockNotReadWhole",
     crlfLines({"G0 Z.", "G1 X- Y10.5."}),
     {"PART.iso:2: warning: X- (taken as 0), Y10.5. (taken as 10.5), Z. are not numbers as "
      "written: its position line reads \"X-Y10.5.\" and its plunge line \"Z.F100\", which the machine may "
      "refuse or read otherwise [odd-number]"}},
    {"OrdinaryNumberTexts",
     crlfLines({"G0 Z-.5", "G1 X-1.5 Y10", "G1 X+2 Y20", "G1 X.5 Y30", "G1 X10. Y+40."}),
     {}},
    {"MachineCoordinatesAtTheEnd",
     crlfLines({"G0 Z5", "G1 X10 Y10", "G53 G0 Z0.", "G53 G0 X0. Y0.", "M30"}),
     {"PART.iso:4: warning: a move in machine coordinates (G53) is taken as a bore point in work "
      "coordinates, and the Z0. of line 3 (G53) as its plunge depth: a bore block is written at "
      "X0.Y0. Z0. [machine-move]"}},
    {"MachineMoveWithItsOwnZ",
     crlfLines({"G0 Z5", "G1 X10 Y10", "G53 G0 X0 Y0 Z0"}),
     {"PART.iso:3: warning: a move in machine coordinates (G53) is taken as a bore point in work "
      "coordinates, and its Z0 as the plunge depth: a bore block is written at X0Y0 Z0 "
      "[machine-move]"}},
    {"ReferencePointReturns",
     crlfLines({"G0 Z5", "G1 X10 Y10", "G28 X0 Y0", "G1 X10 Y10", "G30 X20 Y0"}),
     {"PART.iso:3: warning: a return to the reference point (G28) is taken as a bore point in "
      "work coordinates: a bore block is written at X0Y0 Z5 [machine-move]",
      "PART.iso:5: warning: a return to the second reference point (G30) is taken as a bore "
      "point in work coordinates: a bore block is written at X20Y0 Z5 [machine-move]"}},
    // The closing return with G91 is no incremental position, and a later
    // one still is.
    {"IncrementalReturnToTheReferencePoint",
     crlfLines({"G0 Z5", "G1 X10 Y10", "G91 G28 X0 Y0 Z0", "G1 X5"}),
     {"PART.iso:3: warning: a return to the reference point (G28) is taken as a bore point in "
      "work coordinates, and its Z0 as the plunge depth: a bore block is written at X0Y0 Z0 "
      "[machine-move]",
      "PART.iso:4: warning: the Z0 of line 3, a return to the reference point (G28), is taken as "
      "a plunge depth in work coordinates: a bore block is written at X5Y0 Z0 [machine-move]",
      "PART.iso:4: warning: this bore block's position X5Y0 comes from incremental positions "
      "(G91 at line 3), taken as absolute [incremental]"}},
    // A comment's word moved this bore block, not an increment.
    {"IncrementalModeAndACommentsWord",
     crlfLines({"G0 Z5", "G1 X10 Y10", "G91 G0 Z0", "(DRILL X1.25)", "G90 G0 X50 Y50"}),
     {"PART.iso:4: warning: the axis word X1.25 inside a comment is read as this line's: a bore "
      "block is written at X1.25Y10 Z0 [commented-move]"}},
    {"MachineHeightBeforeTheNextMove",
     crlfLines({"G0 Z5", "G1 X10 Y10", "G91 G28 Z0", "G90", "T2 M6", "G0 X20 Y10",
                "G43 H2 Z5.", "G0 X30 Y10"}),
     {"PART.iso:5: warning: the tool change (T2 M6) after the head does not reach the bore "
      "program: the bore blocks after it are drilled with the tool the head leaves in the "
      "spindle [tool-change]",
      "PART.iso:6: warning: the Z0 of line 3, a return to the reference point (G28), is taken as "
      "a plunge depth in work coordinates: a bore block is written at X20Y10 Z0 [machine-move]"}},
    {"ToolChangeInMachineCoordinates",
     crlfLines({"G53 G0 X0 Y0", "T1 M6", "G0 Z5", "G1 X10 Y10", "G53 G0 Z0.", "T2 M6",
                "G43 H2 Z5.", "G0 X20 Y10"}),
     {"PART.iso:6: warning: the tool change (T2 M6) after the head does not reach the bore "
      "program: the bore blocks after it are drilled with the tool the head leaves in the "
      "spindle [tool-change]"}},
    {"LowercaseAxisWords",
     crlfLines({"g0 z5", "G0 Z5", "x10 y5"}),
     {"PART.iso:1: warning: the small z5 does not end the head: only a capital Z does "
      "[lowercase-axis]",
      "PART.iso:3: warning: the small axis words x10 y5 are not read: only capital X, Y and Z "
      "count [lowercase-axis]"}},
    {"NoCapitalZ",
     crlfLines({"G0 X1", "G1 X5", "M30"}),
     {"PART.iso: warning: no line holds a capital Z: all 3 lines are copied as the head, and the "
      "closing block follows the program's own end [no-z]"}},
    {"FullCircle",
     crlfLines({"G0 Z5", "G2 X0 Y0 I5 J0"}),
     {"PART.iso:2: warning: the arc (G2) to X0Y0 is 31.4159 long but counts only by its end "
      "point: no bore point lies along it [arc]"}},
    {"ArcInTheHead",
     crlfLines({"G0 X0 Y0", "G2 X0 Y0 I5 J0", "G0 Z5"}),
     {}},
    {"ArcsTheLongWayRound",
     crlfLines({"G0 Z5", "G1 X2 Y0", "G2 X0 Y2 I-2 J0", "G3 X2 Y0 I0 J-2", "G2 X0 Y2 R-2"}),
     {"PART.iso:3: warning: the arc (G2) to X0Y2 is 9.42478 long but counts only by its end "
      "point: no bore point lies along it [arc]",
      "PART.iso:4: warning: the arc (G3) to X2Y0 is 9.42478 long but counts only by its end "
      "point: no bore point lies along it [arc]",
      "PART.iso:5: warning: the arc (G2) to X0Y2 is 9.42478 long but counts only by its end "
      "point: no bore point lies along it [arc]"}},
    // Without a centre or a radius an arc counts by its chord; one twice as
    // long as the step is not longer than that.
    {"ArcMeasuredByItsChord",
     crlfLines({"G0 Z5", "G1 X0 Y0", "G2 X0 Y1 I0 J0.5", "X0 Y3", "X0 Y7.5", "X0 Y11.5"}),
     {"PART.iso:5: warning: the arc (G2) to X0Y7.5 is 4.5 long but counts only by its end point: "
      "no bore point lies along it [arc]"}},
    // After G91 an arc's words are its move: a half circle of radius 0.5,
    // then one of radius 2.
    {"ArcsInIncrementalMode",
     crlfLines({"G0 Z5", "G0 X20 Y0", "G91 G2 X1 Y0 I0.5 J0", "G2 X4 Y0 I2 J0", "G90"}),
     {"PART.iso:3: warning: this bore block's position X1Y0 comes from incremental positions "
      "(G91 at line 3), taken as absolute [incremental]",
      "PART.iso:4: warning: the arc (G2) to X4Y0 is 6.28319 long but counts only by its end "
      "point: no bore point lies along it [arc]"}},
    // After G90.1 an arc's centre is a position: a corner of radius 0.5,
    // then a half circle of radius 10; after G91.1 it is measured from the
    // start again.
    {"ArcCentresAsPositions",
     crlfLines({"G0 Z5", "G90.1", "G0 X10 Y9.5", "G1 X49.5 Y9.5", "G3 X50 Y10 I49.5 J10",
                "G3 X50 Y-10 I50 J0", "G91.1", "G2 X50 Y10 I0 J10"}),
     {"PART.iso:6: warning: the arc (G3) to X50Y-10 is 31.4159 long but counts only by its end "
      "point: no bore point lies along it [arc]",
      "PART.iso:8: warning: the arc (G2) to X50Y10 is 31.4159 long but counts only by its end "
      "point: no bore point lies along it [arc]"}},
    // In the planes with Z an arc goes straight in X and Y, as a line does.
    {"ArcsInThePlanesWithZ",
     crlfLines({"G0 Z5", "G0 X0 Y0", "G18 G2 X20 Z5 I10 K0", "G19", "G3 Y20 Z5 J10 K0", "G17",
                "G2 X40 Y20 I10 J0"}),
     {"PART.iso:7: warning: the arc (G2) to X40Y20 is 31.4159 long but counts only by its end "
      "point: no bore point lies along it [arc]"}},
    // Corner fillets longer than the step but shorter than two, and whole
    // circles within the step of their start.
    {"ArcsThatFollowedWouldGiveNoBorePointAlongThem",
     crlfLines({"G0 Z5", "G1 X1 Y0", "G3 X0 Y1 R1", "G2 X1 Y0 I0 J-1", "G1 X4 Y0",
                "G3 X5.5 Y1.5 R1.5", "G1 X20 Y20", "G2 X20 Y20 I-0.9 J0", "G3 X20 Y20 R1"}),
     {}},
    {"DrillingCycle",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G81 Z-8 R2 F80", "X30 Y10", "G80", "G0 Z50",
                "G81 X50 Y10 R2 F80"}),
     {"PART.iso:3: warning: the drilling cycle G81 drills X10Y10 to Z-8, but the bore block there "
      "(line 2) plunges to Z5: the hole is not drilled to depth [drill-cycle]",
      "PART.iso:7: warning: the bore block plunges to Z50, the last Z before it, not to the depth "
      "Z-8 of the drilling cycle G81 [drill-cycle]"}},
    // K0 and L0 keep the cycle's data and drill nothing; a peck cycle's K
    // may be a peck's depth.
    {"DrillingCycleThatOnlyTakesItsData",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G81 Z-8 R2 L0 F80", "G81 X30 Y10 Z-8 R2 K0 F80",
                "X50 Y10", "G83 X70 Y10 Z-8 R2 Q2 K0 F80", "G80"}),
     {"PART.iso:4: warning: K0 makes the drilling cycle G81 take its data here without drilling, "
      "but the bore block drills X30Y10 Z-8 [drill-cycle]"}},
    {"IncrementalCycleRepeats",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G91 G81 X20 Z-8 R2 K4 F80", "G83 X20 Z-8 R2 Q2 K3 F80",
                "G81 Z-8 R2 K3", "X0 K3", "G80 G90", "G81 X30 Y10 Z-8 R2 K3", "G80"}),
     {"PART.iso:3: warning: this bore block's position X20Y10 comes from incremental positions "
      "(G91 at line 3), taken as absolute [incremental]",
      "PART.iso:3: warning: K4 repeats the drilling cycle G81 4 times, each hole the line's X and "
      "Y on from the one before in incremental mode (G91), but the bore program drills one hole "
      "for the line [drill-cycle]"}},
    // A hole that no bore block drills: positioned in the head, or within
    // the step of the last bore block.
    {"DrillingCycleHolePositionedInTheHead",
     crlfLines({"G0 X10 Y10", "G43 H1 Z25.", "G81 Z-8 R2 F80", "X30", "G80"}),
     {"PART.iso:3: warning: the drilling cycle G81 drills X10Y10 to Z-8, but no bore block stands "
      "there (it is within the step of the head's last position): the hole is not drilled "
      "[drill-cycle]"}},
    {"DrillingCycleHoleWithinTheStep",
     crlfLines({"G0 Z25", "G0 X10 Y10", "G0 X11 Y10", "G81 Z-8 R2 F80", "X30", "G80"}),
     {"PART.iso:4: warning: the drilling cycle G81 drills X11Y10 to Z-8, but no bore block stands "
      "there (it is within the step of the bore block of line 2): the hole is not drilled "
      "[drill-cycle]"}},
    {"FineBoringCycle",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G76 Z-8 R2 Q0.1 F80", "X30 Y10", "G80"}),
     {"PART.iso:3: warning: the drilling cycle G76 drills X10Y10 to Z-8, but the bore block there "
      "(line 2) plunges to Z5: the hole is not drilled to depth [drill-cycle]"}},
    // After G80 a move without a Z keeps the cycle's depth.
    {"MoveAfterACycleAtItsDepth",
     crlfLines({"G0 Z5", "G81 X10 Y10 Z-8 R2 F80", "X30 Y10", "G80", "G0 X100 Y100", "G0 Z25.",
                "G0 X0 Y0"}),
     {"PART.iso:5: warning: this bore block plunges to Z-8, the depth of the drilling cycle G81 "
      "that line 4 ended: no line since gave Z, and the program only moves here [drill-cycle]"}},
    // Drilled already, as deep ("-3." is "-3.0") or deeper.
    {"DrillingCycleAtAHoleDrilledAsDeepOrDeeper",
     crlfLines({"G0 Z5", "G0 X10 Y10 Z-15", "G82 Z-1.5 R2 P100", "G80", "G0 X30 Y10 Z-3.",
                "G81 Z-3.0 R2 F80", "G80"}),
     {}},
    // A program that drills with Z moves of its own: each position is
    // taken at the height it moved at.
    {"HolesDrilledByZMovesOfTheProgramsOwn",
     crlfLines({"G90 G0 X0 Y0", "G0 Z60", "G0 X10 Y10", "G1 Z-4 F100", "G0 Z60", "G0 X30 Y10",
                "G1 Z-2", "G0 Z1", "G1 Z-6", "G4 P500", "G0 Z60", "G0 X50 Y10", "G1 Z-4",
                "G1 X53 Y10", "G0 Z60"}),
     {"PART.iso:3: warning: this bore block plunges to Z60, the last Z before it, but the program "
      "drills here with Z moves of its own, down to Z-4 (line 4): the hole is not drilled to "
      "that depth [drill-moves]",
      "PART.iso:6: warning: this bore block plunges to Z60, the last Z before it, but the program "
      "drills here with Z moves of its own, down to Z-6 (line 9): the hole is not drilled to "
      "that depth [drill-moves]"}},
    // A hole within the step of the last bore block, and a slot that stays
    // within the step of its plunge.
    {"HolesDrilledWhereNoBoreBlockStands",
     crlfLines({"G0 Z5", "G0 X0 Y0", "G0 X20 Y0", "G1 Z-4 F60", "G0 Z2", "G0 X21.5 Y0",
                "G1 Z-4", "G0 Z2", "G0 X50 Y0", "G1 Z-3", "G1 X51.5", "G0 Z1", "G0 X90 Y0"}),
     {"PART.iso:3: warning: this bore block plunges to Z5, the last Z before it, but the program "
      "drills here with Z moves of its own, down to Z-4 (line 4): the hole is not drilled to "
      "that depth [drill-moves]",
      "PART.iso:7: warning: the program drills X21.5Y0 (within the step of the bore block of line "
      "3) "
      "with Z moves of its own, down to Z-4, but no bore block stands there: the hole is not "
      "drilled [drill-moves]",
      "PART.iso:9: warning: this bore block plunges to Z2, the last Z before it, but the program "
      "drills here with Z moves of its own, down to Z-3 (line 10): the hole is not drilled to "
      "that depth [drill-moves]"}},
    // A rapid move down to an approach height and a helix down drill no
    // hole.
    {"HelicalEntryIsNoHole",
     crlfLines({"G0 Z10", "G0 X5 Y0", "G0 Z1", "G3 X5 Y0 Z-1 I-0.9 J0 F300",
                "G3 X5 Y0 Z-2 I-0.9 J0", "G1 X6", "G0 Z10", "G0 X40 Y0", "M30"}),
     {}},
    // A bore milled by a circle at depth, a feed down to an approach
    // height before a helix, a plunge that backs off and cuts on.
    {"PlungesThatMillOrCutOn",
     crlfLines({"G0 X100 Y0", "G0 Z2", "G0 X0 Y0", "G1 Z-3 F100", "G2 X0 Y0 I0.9 J0 F600",
                "G0 Z2", "G0 X53 Y50", "G0 Z5", "G1 Z1 F300", "G3 X53 Y50 I-0.9 J0 Z-1",
                "G1 X50 Y50", "G0 Z15", "G0 X100 Y50", "G1 Z-5.2 F100", "G1 Z-5", "G1 X200 F500",
                "G0 Z2", "M30"}),
     {}},
    {"HoleDrilledAtTheHeadsLastPosition",
     crlfLines({"G0 X10 Y10", "G0 Z5", "G1 Z-4", "G0 Z5", "G0 X30 Y10", "G1 Z-4", "G0 Z5"}),
     {"PART.iso:3: warning: the program drills the head's last position X10Y10 with Z moves of "
      "its own, down to Z-4, but no bore block stands there: the hole is not drilled "
      "[drill-moves]",
      "PART.iso:5: warning: this bore block plunges to Z5, the last Z before it, but the program "
      "drills here with Z moves of its own, down to Z-4 (line 6): the hole is not drilled to "
      "that depth [drill-moves]"}},
    {"HoleTheHeadDrillsPartway",
     crlfLines({"G0 X10 Y10", "G1 Z-2 F100", "G1 Z-5", "G0 Z5", "G0 X30 Y10"}),
     {"PART.iso:3: warning: the program drills the head's last position X10Y10 with Z moves of "
      "its own, down to Z-5, but no bore block stands there: the hole is drilled only to Z-2, "
      "where the head leaves the tool [drill-moves]"}},
    // Drilled by incremental Z moves, which the converter reads as heights.
    {"NoBoreBlockPlungesBelowTheSafetyHeight",
     crlfLines({"G90 G0 X0 Y0", "G0 Z60", "G0 X10 Y10", "G91 G1 Z-64 F100", "G0 Z64", "G90",
                "G0 X30 Y10", "G91 G1 Z-64", "G0 Z64", "G90"}),
     {"PART.iso:3: warning: no bore block plunges below the safety height Z50: each plunges to the "
      "last Z before it, this first one to Z60, so the bore program drills nothing "
      "[plunge-height]"}},
    // A park move after a cycle that the next cycle, or a plunge of the
    // program's own, drills as deep; a hole drilled by hand deeper.
    // Parked at the last cycle's depth where the program drills shallower.
    {"MovesAfterACycleThatDrillThereShallower",
     crlfLines({"G0 Z20", "G81 X10 Y10 Z-8 R2 F100", "X30", "G80", "G0 X70 Y40",
                "G81 X70 Y40 Z-3 R2 F100", "X90", "G80", "G0 X10 Y50", "G1 Z-2 F80", "G0 Z20"}),
     {"PART.iso:5: warning: this bore block plunges to Z-8, the depth of the drilling cycle G81 "
      "that line 4 ended, but the cycle G81 of line 6 drills here to Z-3: the hole is drilled "
      "too deep [drill-cycle]",
      "PART.iso:9: warning: this bore block plunges to Z-3, the depth of the drilling cycle G81 "
      "that line 8 ended: no line since gave Z, and the program drills here only to Z-2 (line "
      "10) [drill-cycle]"}},
    // Told once, though two cycle lines drill there; a feed move up at a
    // park move's place drills nothing.
    {"MovesAfterACycleDrilledTooDeepOnceAndMovedUpFrom",
     crlfLines({"G0 Z20", "G81 X10 Y0 Z-5 R2 F100", "X20", "G80", "G0 X40 Y0",
                "G81 X40 Y0 Z-3 R2", "G81 X40 Y0 R2", "G80", "G0 X60 Y0", "G1 Z10 F100", "G0 Z50",
                "G0 X90 Y0"}),
     {"PART.iso:5: warning: this bore block plunges to Z-5, the depth of the drilling cycle G81 "
      "that line 4 ended, but the cycle G81 of line 6 drills here to Z-3: the hole is drilled "
      "too deep [drill-cycle]",
      "PART.iso:9: warning: this bore block plunges to Z-3, the depth of the drilling cycle G81 "
      "that line 8 ended: no line since gave Z, and the program only moves here [drill-cycle]"}},
    {"MovesAfterACycleThatDrillThere",
     crlfLines({"G0 Z25", "G99 G81 X10 Y10 Z-5 R2 F100", "X20 Y10", "G80", "G0 X50 Y50",
                "G99 G81 X50 Y50 Z-5 R2 F100", "X60 Y50", "G80", "G0 X70 Y10", "G1 Z-5 F80",
                "G0 Z5", "G0 X90 Y10", "G1 Z-5", "G0 Z5", "M30"}),
     {"PART.iso:12: warning: this bore block plunges to Z5, the last Z before it, but the program "
      "drills here with Z moves of its own, down to Z-5 (line 13): the hole is not drilled to "
      "that depth [drill-moves]"}},
    {"OneBoreBlockPlungesBelowTheSafetyHeight",
     crlfLines({"G90 G0 X0 Y0", "G0 Z60", "G0 X10 Y10", "G1 Z-4 F100", "G1 X40 Y10", "G0 Z60"}),
     {}},
    // A dwell's X is a time; a position setting's words name no place to go.
    {"WordsOfGCodesThatAreNoMove",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G1 Z-2", "G4 X1.5", "G0 Z5", "G0 X20 Y10", "G4 X21",
                "G1 Y20", "G92 X0 Y0"}),
     {"PART.iso:4: warning: a dwell (G4) is no move, but its X1.5 is read as a position: a bore "
      "block is written at X1.5Y10 Z-2 [not-a-move]",
      "PART.iso:8: warning: this bore block takes X21 from line 7, a dwell (G4), which is no "
      "move: it is written at X21Y20 Z5 [not-a-move]",
      "PART.iso:9: warning: a position setting (G92) is no move, but its X0 Y0 are read as a "
      "position: a bore block is written at X0Y0 Z5 [not-a-move]"}},
    // A dwell's X that the axis had already moves nothing.
    {"DwellWithoutAxisWordsOrGivenAgain",
     crlfLines({"G0 Z5", "G1 X10 Y10 Z-2", "G4 P500", "G1 X20", "G4 X21", "G1 X30 Y20", "G4 X30",
                "G1 Y40"}),
     {}},
    // A rotation's X and Y are its centre.
    {"RotationAfterTheHead",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G68 X0 Y0 R45", "G0 X20 Y10", "G69", "G0 X40 Y10"}),
     {"PART.iso:3: warning: a rotation (G68) is no move, but its X0 Y0 are read as a position: a "
      "bore block is written at X0Y0 Z5 [not-a-move]",
      "PART.iso:3: warning: G68 after the head does not reach the bore program: the positions "
      "after it are meant rotated, and the machine drills them unrotated, as the head leaves it "
      "[transform]"}},
    // A mirror image's X is its axis; the usual cancel names the axis
    // again. One that holds for the whole program stands in the head.
    {"MirrorImageAfterTheHead",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G51.1 X0", "G0 X20 Y10", "G50.1 X0", "G0 X40 Y10"}),
     {"PART.iso:3: warning: a mirror image (G51.1) is no move, but its X0 is read as a position: "
      "a bore block is written at X0Y10 Z5 [not-a-move]",
      "PART.iso:3: warning: G51.1 after the head does not reach the bore program: the positions "
      "after it are meant mirrored in X, and the machine drills them unmirrored, as the head "
      "leaves it [transform]",
      "PART.iso:5: warning: the end of a mirror image (G50.1) is no move, but its X0 is read as a "
      "position: a bore block is written at X0Y10 Z5 [not-a-move]"}},
    {"MirrorImageInTheHead",
     crlfLines({"G51.1 X0", "G0 Z5", "G0 X10 Y10", "G0 X20 Y10"}),
     {}},
    // Mirrored axis by axis: G51.1 adds the axes it names, G50.1 ends the
    // mirror of those it names, of all where it names none.
    {"MirrorImageOfTheHeadWithAnAxisAdded",
     crlfLines({"G51.1 X0", "G0 Z5", "G0 X10 Y0", "G51.1 Y0", "G1 X20"}),
     {"PART.iso:4: warning: G51.1 after the head does not reach the bore program: the positions "
      "after it are meant mirrored in X and Y, and the machine drills them mirrored in X, as the "
      "head leaves it [transform]"}},
    {"MirrorImageOfTheHeadEndedAxisByAxis",
     crlfLines({"G51.1 X0 Y0", "G0 Z5", "G0 X10 Y0", "G50.1 Y0", "G1 X20"}),
     {"PART.iso:4: warning: G50.1 after the head does not reach the bore program: the positions "
      "after it are meant mirrored in X, and the machine drills them mirrored in X and Y, as the "
      "head leaves it [transform]"}},
    // Ended on a line of its own after the last hole, it moves no
    // position but its own line's, which is none.
    {"MirrorImageOfTheHeadEndedAtTheEnd",
     crlfLines({"G51.1 X0", "G0 Z5", "G0 X10 Y10", "G0 X30 Y10", "G50.1 X0", "M30"}),
     {"PART.iso:5: warning: the end of a mirror image (G50.1) is no move, but its X0 is read as a "
      "position: a bore block is written at X0Y10 Z5 [not-a-move]"}},
    {"MirrorImageOfTheHeadEndedWhole",
     crlfLines({"G51.1 X0", "G0 Z5", "G0 X10 Y0", "G50.1 Y0", "G1 X20", "G50.1", "G1 X30"}),
     {"PART.iso:6: warning: G50.1 after the head does not reach the bore program: the positions "
      "after it are meant unmirrored, and the machine drills them mirrored in X, as the head "
      "leaves it [transform]"}},
    {"ScalingOfTheHeadEndedAfterIt",
     crlfLines({"G51 X0 Y0 P2", "G0 Z5", "G0 X10 Y10", "G50", "M5", "G0 X30 Y10"}),
     {"PART.iso:4: warning: G50 after the head does not reach the bore program: the positions "
      "after it are meant unscaled, and the machine drills them scaled, as the head leaves it "
      "[transform]"}},
    // In the head's polar coordinates the step is told where it measures
    // otherwise than the machine moves: 1.5 degrees at a radius of 100.
    {"PolarCoordinatesInTheHead",
     crlfLines({"G16", "G0 Z5", "G0 X50 Y0", "G0 X50 Y90", "G0 X100 Y0", "G0 X100 Y1.5", "G15",
                "G0 X0 Y0"}),
     {"PART.iso:6: warning: the head's G16 makes the machine read each X as a radius and each Y "
      "as an angle, but the step measures between the numbers: this line goes 2.61792 from the "
      "last bore point on the machine, but its numbers lie 1.5 apart, within the step: no bore "
      "block is written here [transform]",
      "PART.iso:7: warning: G15 after the head does not reach the bore program: the positions "
      "after it are meant as plain X and Y, and the machine drills them as a radius (X) and an "
      "angle (Y), as the head leaves it [transform]"}},
    // The cancels of a safety line, a mode on and off on one line, and a
    // switch that no bore block follows.
    {"TransformsThatMoveNoBoreBlock",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G40 G49 G69 G80 G15 G50", "G16 G15", "G0 X30 Y10",
                "G68 R30", "M30"}),
     {}},
    // G16 on the head's last line holds for the lines after it.
    {"PolarCoordinatesOnTheHeadsLastLine",
     crlfLines({"G16 G0 X10 Y0 Z5", "G0 X100 Y0", "G0 X100 Y1.5"}),
     {"PART.iso:3: warning: the head's G16 makes the machine read each X as a radius and each Y "
      "as an angle, but the step measures between the numbers: this line goes 2.61792 from the "
      "last bore point on the machine, but its numbers lie 1.5 apart, within the step: no bore "
      "block is written here [transform]"}},
    {"WorkOffsetAfterTheHead",
     crlfLines({"G54 G0 X0 Y0", "G0 Z5", "G0 X10 Y10", "G55", "G0 X30 Y10", "G54", "G55"}),
     {"PART.iso:4: warning: G55 after the head does not reach the bore program: the positions "
      "after it are meant in its work offset, and the machine drills them in G54's, as the head "
      "leaves it [transform]"}},
    // The further work offsets of some controls go by their P.
    {"FurtherWorkOffsetsAfterTheHead",
     crlfLines({"G54.1 P1 G0 X0 Y0", "G0 Z5", "G0 X10 Y10", "G54.1", "G0 X30 Y10", "G54 P1",
                "G54 P2", "G0 X50 Y10"}),
     {"PART.iso:7: warning: G54 P2 after the head does not reach the bore program: the "
      "positions after it are meant in its work offset, and the machine drills them in G54.1 "
      "P1's, as the head leaves it [transform]"}},
    {"NumberedWorkOffsetAfterTheHead",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G154 P12", "G0 X30 Y10"}),
     {"PART.iso:3: warning: G154 P12 after the head does not reach the bore program: the "
      "positions after it are meant in its work offset, and the machine drills them in G54's, as "
      "the head leaves it [transform]"}},
    {"WorkOffsetWithAPointAfterTheHead",
     crlfLines({"G59.2", "G0 Z5", "G0 X10 Y10", "G59.2", "G59.3 G0 X30 Y10"}),
     {"PART.iso:5: warning: G59.3 after the head does not reach the bore program: the positions "
      "after it are meant in its work offset, and the machine drills them in G59.2's, as the "
      "head leaves it [transform]"}},
    {"CutterRadiusOffsetInTheHeadAndAfterIt",
     crlfLines({"G41 D1 G0 X0 Y0", "G0 Z5", "G1 X10 Y10", "G40", "G1 X30 Y10", "G42 D1",
                "G1 X50 Y10"}),
     {"PART.iso:1: warning: the head's G41 leaves the machine offsetting each bore block by the "
      "cutter's radius, to a side of its path: the holes stand off the positions written "
      "[transform]",
      "PART.iso:4: warning: G40 after the head does not reach the bore program: the positions "
      "after it are meant as the tool's centre, and the machine drills them as the wall the "
      "cutter's side follows, as the head leaves it [transform]"}},
    // The first tool change after the head; one the head was meant to hold
    // is told as lost with it.
    {"ToolChangesAfterTheHead",
     crlfLines({"(TOOL Z OFFSET)", "T1 M6", "G43 H1 Z5", "G1 X10 Y10", "M6 T2", "G1 X30 Y10",
                "T3 M06"}),
     {"PART.iso:1: warning: the head ends at a Z inside a comment; lines 2-3 (T1 M6, G43 H1 Z5) "
      "are not copied [head-end]",
      "PART.iso:5: warning: the tool change (M6 T2) after the head does not reach the bore "
      "program: the bore blocks after it are drilled with the tool the head leaves in the "
      "spindle [tool-change]"}},
    // The head readies its tool on a line of its own; a later call of the
    // same tool changes nothing.
    {"ToolOfTheHeadReadiedBeforeItsChange",
     crlfLines({"T1", "M6", "G43 H1 Z5", "G1 X10 Y10", "T1 M6", "G1 X30 Y10", "T2 M6",
                "G1 X50 Y10"}),
     {"PART.iso:7: warning: the tool change (T2 M6) after the head does not reach the bore "
      "program: the bore blocks after it are drilled with the tool the head leaves in the "
      "spindle [tool-change]"}},
    // After the head too a T on its own line readies the tool that M6
    // changes to: the head's own again is none, another one is told.
    {"ToolsReadiedAfterTheHead",
     crlfLines({"T1 M6", "G43 H1 Z5", "G1 X10 Y10", "T1", "M6", "G1 X30 Y10", "M6 (AGAIN)",
                "G1 X50 Y10", "T2", "G1 X70 Y10", "M6", "G1 X90 Y10"}),
     {"PART.iso:11: warning: the tool change (M6, to T2) after the head does not reach the bore "
      "program: the bore blocks after it are drilled with the tool the head leaves in the "
      "spindle [tool-change]"}},
    // A tool change that the head lost is told with it, on the line that
    // moves to a Z too.
    {"ToolChangeOnTheLostHeadsLastLine",
     crlfLines({"G91 G28 Z0", "G90 G54", "T2 M6 Z5", "G0 X10 Y10"}),
     {"PART.iso:1: warning: the head ends at a setup line (G91 G28 Z0), not at a move: lines 2-3 "
      "(G90 G54, T2 M6 Z5) are not copied, and the bore blocks follow it directly, in "
      "incremental mode (G91) [head-setup]"}},
    // A post that calls the tool again for each operation changes nothing.
    {"TheHeadsToolCalledAgain",
     crlfLines({"T05 M6", "G43 H5 Z5", "G1 X10 Y10", "T5 M06", "G1 X30 Y10"}),
     {}},
    {"ToolChangesAfterTheHeadNamedInTheHead",
     crlfLines({"T1 M6", "G43 H1 Z5", "G1 X10 Y10", "M6 T2", "G1 X30 Y10"}),
     {"PART.iso:4: warning: the tool change (M6 T2) after the head does not reach the bore "
      "program: the bore blocks after it are drilled with the tool the head leaves in the "
      "spindle [tool-change]"}},
    // What follows M30 is a subprogram that runs in its caller's modes.
    {"LinesAfterTheProgramsEnd",
     crlfLines({"G90 G0 Z5", "G0 X10 Y10", "M97 P100", "G91 G28 Z0", "M30", "N100 G90",
                "G81 X40 Y40 Z-5 R2", "G80", "M99"}),
     {"PART.iso:3: warning: M97 calls a subprogram, which the converter does not follow: it reads "
      "this file's lines in their order, so the subprogram's holes are drilled only where its "
      "lines stand in this file, if at all, and not at each call [subprogram]",
      "PART.iso:7: warning: this bore block comes after the program's end (line 5): the "
      "converter reads on, but the machine runs these lines only where a call reaches them "
      "[past-end]"}},
    // The first bore block of a line the switch may skip; the line's own
    // slash only, not one in its code.
    {"BlockDelete",
     crlfLines({"G0 Z5", "G0 X10 Y10", "X20 Y10 (A/B)", "/G0 X30 Y10", "/G0 X40 Y10"}),
     {"PART.iso:4: warning: this bore block comes from a line that the block delete switch "
      "skips when it is on (/): the bore program drills it always [block-delete]"}},
    {"BlockDeleteAfterBlanks",
     crlfLines({"G0 Z5", "  G0 X10 Y10", "N30 G0 X20 Y10", " \t/G0 X30 Y10"}),
     {"PART.iso:4: warning: this bore block comes from a line that the block delete switch "
      "skips when it is on (/): the bore program drills it always [block-delete]"}},
    {"BlockDeleteAfterTheSequenceNumber",
     crlfLines({"N10 G0 Z5", "N20 G0 X10 Y10", "N30 /G0 X30 Y10", "N40/X50Y10"}),
     {"PART.iso:3: warning: this bore block comes from a line that the block delete switch "
      "skips when it is on (/): the bore program drills it always [block-delete]"}},
    {"RigidTappingCycle",
     crlfLines({"G0 Z30", "G0 X0 Y0", "G99 G84.2 X25 Y25 Z-18 R5 F450", "X75", "G80"}),
     {"PART.iso:3: warning: the tapping cycle G84.2 turns the spindle back at the bottom of each "
      "hole, at a feed that follows the thread's pitch, but the bore blocks plunge at the "
      "working feed F100 and come out again with the spindle turning on: a tap would break "
      "[tapping]"}},
    {"TappingCycle",
     crlfLines({"G0 Z25", "G0 X0 Y0", "G99 G84 X10 Y10 Z-12 R3 F500", "X30 Y10", "G80"}),
     {"PART.iso:3: warning: the tapping cycle G84 turns the spindle back at the bottom of each "
      "hole, at a feed that follows the thread's pitch, but the bore blocks plunge at the "
      "working feed F100 and come out again with the spindle turning on: a tap would break "
      "[tapping]"}},
    {"SubprogramCalls",
     crlfLines({"G0 Z5", "(M98 P1 IN A COMMENT) M980", "G0 X10 Y10", "M5 M98 P1000 L4",
                "G0 X30 Y10", "M98 P2000"}),
     {"PART.iso:4: warning: M98 calls a subprogram, which the converter does not follow: it reads "
      "this file's lines in their order, so the subprogram's holes are drilled only where its "
      "lines stand in this file, if at all, and not at each call [subprogram]"}},
    {"MacroCallOnALongLine",
     crlfLines({"G0 Z5", "G0 X10 Y10",
                "G65 P9810 X30 Y10 F1000 (A PROBE MOVE TO THE NEXT FEATURE, GUARDED)"}),
     {"PART.iso:3: warning: a macro call (G65) is no move, but its X30 is read as a position: a "
      "bore block is written at X30Y10 Z5 [not-a-move]",
      "PART.iso:3: warning: G65 calls a macro program, which the converter does not follow: it "
      "reads this file's lines in their order, so the macro program's holes are drilled only "
      "where its lines stand in this file, if at all, and not at each call [subprogram]"}},
    {"ModalMacroCall",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G66 P9100 Z-5 R2", "G0 X30 Y10", "G0 X50 Y10", "G67",
                "G65 P9200 X70 Y10 Z-8", "G0 X90 Y10"}),
     {"PART.iso:3: warning: G66 calls a macro program after each move until G67, which the "
      "converter does not follow: the bore blocks plunge at each move to the last Z before it, "
      "at the working feed, in place of what the macro program's lines do there [subprogram]",
      "PART.iso:7: warning: a macro call (G65) is no move, but its X70 is read as a position: a "
      "bore block is written at X70Y10 Z-8 [not-a-move]"}},
    // One in the head stays on for every bore block; one the head ends
    // again is none.
    {"ModalMacroCallInTheHead",
     crlfLines({"G0 X10 Y10", "G66 P9100 Z-5 R2 F100", "G0 X30 Y10", "G0 X50 Y10", "G67"}),
     {"PART.iso:2: warning: the head's G66 leaves a modal macro call on, which the bore program "
      "never ends: the machine runs the macro program after each move of every bore block, its "
      "retract, position and plunge alike [subprogram]"}},
    {"ModalMacroCallEndedBeforeAnyMove",
     crlfLines({"G0 Z5", "G0 X10 Y10", "G66 P9081 R2 Z-10 F100", "G67", "G0 X30 Y10"}),
     {}},
    {"ModalMacroCallTheHeadEnds",
     crlfLines({"G66 P9100 R2", "G67", "G0 X10 Y10 Z5", "G0 X30 Y10"}),
     {}},
    {"SubprogramCallOnALongLine",
     crlfLines({"G0 Z5", "G0 X10 Y10",
                "M98 P1000 (THE POCKET ROUTINE, CALLED ONCE FOR EACH OF THE FOUR CORNERS)"}),
     {"PART.iso:3: warning: M98 calls a subprogram, which the converter does not follow: it reads "
      "this file's lines in their order, so the subprogram's holes are drilled only where its "
      "lines stand in this file, if at all, and not at each call [subprogram]"}},
    {"IncrementalPositions",
     crlfLines({"G90 G0 Z5", "G0 X10 Y10", "G91", "G1 X5", "G1 X5", "G90", "G1 X30"}),
     {"PART.iso:4: warning: this bore block's position X5Y10 comes from incremental positions "
      "(G91 at line 3), taken as absolute [incremental]"}},
    {"IncrementalHead",
     crlfLines({"G91", "G0 Z5", "G1 X5"}),
     {"PART.iso:3: warning: no line so far gave this bore block's axis a number: its position line "
      "reads \"X5Y\" [empty-word]",
      "PART.iso:3: warning: this bore block's position X5Y comes from incremental positions (G91 "
      "at line 1), taken as absolute; the copied head also leaves the machine in G91, so it moves "
      "by every bore block's numbers [incremental]"}},
    {"ArcCentreModeIsNotIncremental",
     crlfLines({"G90 G91.1 G0 Z5", "G1 X10 Y10"}),
     {}},
    {"Inches",
     crlfLines({"G20", "G0 Z.2", "G1 X1 Y1"}),
     {"PART.iso:1: warning: G20 selects inches: the step 2, the safety height Z50 and the feeds "
      "of the bore blocks then count in inches, not millimetres"
      "; the working feed F100 and the rapid feed F1000 are left at the default, "
      "meant in millimetres [inches]"}},
    {"InchesTakenBackInTheHead",
     crlfLines({"G20", "G21", "G0 Z5", "G0 X10 Y10"}),
     {}},
    // Only the head's units reach the machine.
    {"MillimetresAfterAnInchHead",
     crlfLines({"G20 G90", "G0 Z.2", "G1 X1 Y1", "G21", "G1 X40 Y40"}),
     {"PART.iso:1: warning: G20 selects inches: the step 2, the safety height Z50 and the feeds "
      "of the bore blocks then count in inches, not millimetres"
      "; the working feed F100 and the rapid feed F1000 are left at the default, "
      "meant in millimetres [inches]",
      "PART.iso:4: warning: G21 after the head does not reach the bore program: the positions "
      "after it are in millimetres, and the machine reads them in inches, as the head leaves it "
      "[inches]"}},
    {"InchesAfterAMillimetreHead",
     crlfLines({"G21 G90", "G0 Z5", "G20", "G1 X1 Y1 Z-.1", "G1 X4 Y4"}),
     {"PART.iso:3: warning: G20 after the head does not reach the bore program: the positions "
      "after it are in inches, and the machine reads them in millimetres, as the head leaves it "
      "[inches]"}},
    {"LongLine",
     crlfLines({"G0 Z5", "; " + std::string(298, 'C'), "G1 X10 Y0"}),
     {"PART.iso:2: warning: a line of 300 bytes is longer than 255: it is read as lines 2-3, each "
      "piece after the first as a program line of its own [long-line]"}},
    {"LineOfTheLongestLength",
     crlfLines({"G0 Z5", "; " + std::string(253, 'C'), "G1 X10 Y0"}),
     {}},
    {"LongLineInAnLfFile",
     "G0 Z5\n; " + std::string(298, 'C') + "\nG1 X10 Y0\n",
     {"PART.iso:2: warning: a line of 300 bytes is longer than 255: it is read as lines 2-3, each "
      "piece after the first as a program line of its own [long-line]"}},
    {"LfOnlyLinesInACrFile",
     "G0 Z5\r\nG1 X1\nG1 X2\nG1 X3\r\nM30\r\n",
     {"PART.iso:2: warning: 2 line ends of LF alone in a file whose lines end in CR: the lines "
      "around them are read as one [lf-only]"}},
    {"LfOnlyFile",
     "G0 Z5\nG1 X10 Y0\nM30\n",
     {}},
    {"LfBeforeCr",
     "G0 Z5\r\nG1 X1\n\rG1 X20\r\nM30\r\n",
     {"PART.iso:2: warning: an LF directly before a CR makes that CR data: the program lines on "
      "both sides of it are read as one line [lf-before-cr]"}},
    {"DataAfterCtrlZ",
     "G0 Z5\r\nG1 X10 Y0\r\n\x1aG1 X20\r\n",
     {"PART.iso:2: warning: a Ctrl-Z byte ends the readable data here: the 8 bytes after it are "
      "not read [ctrl-z]"}},
    {"CtrlZInsideALine",
     "G0 Z5\r\nG1 X10 Y0\x1a(REST)\r\nG1 X20\r\n",
     {"PART.iso:2: warning: a Ctrl-Z byte ends the readable data here: the 16 bytes after it are "
      "not read [ctrl-z]"}},
    {"CtrlZAtTheEnd",
     "G0 Z5\r\nG1 X10 Y0\r\n\x1a\x1a\x1a\r\n",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Sources, CheckerTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample programs are what a careful author writes: nothing to say,
// whatever the step.
TEST(CheckerExamplesTest, FindNothingInTheSamplePrograms) {
  for (const char* name : {"plate.iso", "pocket.iso", "worked.iso"}) {
    const std::string source = readFile(std::filesystem::path(ISO2TLV_EXAMPLES) / name);
    ASSERT_FALSE(source.empty()) << name;
    for (const float step : {0.5f, 2.0f, 5.0f})
      EXPECT_EQ(diagnostics(source, settingsWith(step)), std::vector<std::string>{})
          << name << " with step " << step;
    EXPECT_EQ(diagnostics(source, settingsWith(0), false), std::vector<std::string>{})
        << name << " without a step";
  }
}

// A step longer than the spacing of the holes drops every second one of
// the plate's ten; the others are silent at that step as well.
TEST(CheckerExamplesTest, TellOfTheHolesAStepTooLongDrops) {
  std::vector<std::string> expected;
  for (const auto& [line, hole, within] :
       {std::tuple{6, "X10Y10", "the head's last position"},
        {8, "X50Y10", "the bore block of line 7"}, {10, "X90Y10", "the bore block of line 9"},
        {12, "X70Y50", "the bore block of line 11"}, {14, "X30Y50", "the bore block of line 13"}})
    expected.push_back("PART.iso:" + std::to_string(line) + ": warning: the drilling cycle G81 drills " +
                       hole + " to Z-8, but no bore block stands there (it is within the step of " +
                       within + "): the hole is not drilled [drill-cycle]");
  const auto examples = std::filesystem::path(ISO2TLV_EXAMPLES);
  EXPECT_EQ(diagnostics(readFile(examples / "plate.iso"), settingsWith(30)), expected);
  for (const char* name : {"pocket.iso", "worked.iso"})
    EXPECT_EQ(diagnostics(readFile(examples / name), settingsWith(30)), std::vector<std::string>{})
        << name;
}

// Without a step no line becomes a bore block: the checks of the bore
// blocks and of the arcs are left out, the others are made as with one.
TEST(CheckerWithoutStepTest, MakesTheChecksThatNeedNoStep) {
  const std::string source = crlfLines(
      {"(Z MIN: -20.0)", "G20", "G0 Z5", "(G1 X62.5 Y42.5)", "G2 X0 Y0 I5 J0", "x10"});
  EXPECT_EQ(diagnostics(source, settingsWith(2)),
            (std::vector<std::string>{
                "PART.iso:1: warning: the head ends at a Z inside a comment; lines 2-3 (G20, G0 "
                "Z5) are not copied [head-end]",
                "PART.iso:2: warning: G20 after the head does not reach the bore program: the "
                "positions after it are in inches, and the machine reads them in millimetres, as "
                "the head leaves it [inches]",
                "PART.iso:4: warning: the axis words X62.5 Y42.5 inside a comment are read as "
                "this line's: a bore block is written at X62.5Y42.5 Z5 [commented-move]",
                "PART.iso:5: warning: the arc (G2) to X0Y0 is 28.6063 long but counts only by its "
                "end point: no bore point lies along it [arc]",
                "PART.iso:6: warning: the small axis word x10 is not read: only capital X, Y and "
                "Z count [lowercase-axis]"}));
  EXPECT_EQ(diagnostics(source, settingsWith(0), false),
            (std::vector<std::string>{
                "PART.iso:1: warning: the head ends at a Z inside a comment; lines 2-3 (G20, G0 "
                "Z5) are not copied [head-end]",
                "PART.iso:2: warning: G20 after the head does not reach the bore program: the "
                "positions after it are in inches, and the machine reads them in millimetres, as "
                "the head leaves it [inches]",
                "PART.iso:6: warning: the small axis word x10 is not read: only capital X, Y and "
                "Z count [lowercase-axis]"}));
  EXPECT_EQ(diagnostics(crlfLines({"G20", "G0 Z.2", "G1 X1 Y1"}), settingsWith(0), false),
            std::vector<std::string>{
                "PART.iso:1: warning: G20 selects inches: the safety height Z50 and the feeds of "
                "the bore blocks then count in inches, not millimetres"
                "; the working feed F100 and the rapid feed F1000 are left at the default, "
                "meant in millimetres [inches]"});
}

// A finding that many lines share is shown on the first few of them, then
// counted once.
TEST(CheckerFloodTest, ShowsTheFirstLinesOfAFindingAndCountsTheRest) {
  std::vector<std::string> lines{"G0 Z5"};
  for (int i = 1; i <= 25; ++i) lines.push_back("x" + std::to_string(i));
  std::string source;
  for (const std::string& line : lines) source += line + "\r\n";
  const Findings findings = findingsOf(source, settingsWith(2));
  EXPECT_EQ(findings.count(), 25);
  const std::vector<Finding> shown = findings.inOrder();
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(Findings::shownPerName + 1));
  EXPECT_EQ(shown[0].line, 2);
  EXPECT_EQ(diagnosticLine("PART.iso", shown.back()),
            "PART.iso:26: warning: 15 more lines with this finding, up to this one "
            "[lowercase-axis]");
}

// The arcs past those shown are counted at once at the end, with the other
// findings of their lines in order around them.
TEST(CheckerFloodTest, CountsTheArcsPastThoseShownAtTheEnd) {
  std::string source = "G0 Z5\r\n";
  for (int i = 1; i <= 25; ++i) source += "G2 X0 Y0 I5 J0 x" + std::to_string(i) + "\r\n";
  const Findings findings = findingsOf(source, settingsWith(2));
  EXPECT_EQ(findings.count(), 50);
  const std::vector<Finding> shown = findings.inOrder();
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(2 * (Findings::shownPerName + 1)));
  EXPECT_EQ(diagnosticLine("PART.iso", shown[shown.size() - 2]),
            "PART.iso:26: warning: 15 more lines with this finding, up to this one [arc]");
  EXPECT_EQ(diagnosticLine("PART.iso", shown.back()),
            "PART.iso:26: warning: 15 more lines with this finding, up to this one "
            "[lowercase-axis]");
}

// The line-end scan keeps what it finds in a file of LF lines until the end
// shows that no CR follows; handed on then, the count stays whole.
TEST(CheckerFloodTest, LongLinesOfAnLfFileAreAllCounted) {
  std::string source = "G0 Z5\n";
  for (int i = 0; i < 12; ++i) source += std::string(300, 'C') + "\n";
  const Findings findings = findingsOf(source, settingsWith(2));
  EXPECT_EQ(findings.count(), 12);
  const std::vector<Finding> shown = findings.inOrder();
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(Findings::shownPerName + 1));
  EXPECT_EQ(diagnosticLine("PART.iso", shown.back()),
            "PART.iso:24: warning: 2 more lines with this finding, up to this one [long-line]");
}

// The lines of an arc that hold no other letter than X and Y, measured by
// their chord at once, give what the same moves give with their G2 on
// every line, which the general measure takes: over chords short, long and
// of the step's very length.
TEST(CheckerArcTest, ChordsAtOnceAsInTheGeneralMeasure) {
  std::mt19937 random(12);
  std::uniform_int_distribution<int> coordinate(-6, 6);
  std::string bare = "G0 Z5\r\nG2 X0 Y0\r\n", marked = bare;
  for (int line = 0; line < 400; ++line) {
    // Whole numbers and halves, so that chords of 5 (3, 4), twice a step
    // of 2.5, come up.
    const std::string move = "X" + std::to_string(coordinate(random)) +
                             (line % 2 == 0 ? ".5" : "") + " Y" +
                             std::to_string(coordinate(random)) + "\r\n";
    bare += move;
    marked += "G2 " + move;
  }
  for (const float step : {5.0f, 2.5f, 0.5f, 6.0f}) {
    const std::vector<std::string> general = diagnostics(marked, settingsWith(step));
    EXPECT_EQ(diagnostics(bare, settingsWith(step)), general) << step;
    EXPECT_GT(general.size(), 1u) << step;
  }
}

// Inside a conversion pass the checker sees the lines as the pass hands
// them over, with what the pass wrote for each.
TEST(CheckerObserverTest, FollowsThePassItIsFed) {
  Findings findings;
  Checker checker(settingsWith(2), true, findings);
  Conversion pass;
  fillAxisLetters(pass.axes);
  const struct {
    std::string_view line;
    LineDecision decision;
  } lines[] = {{"(Z MIN: -20.0)", LineDecision::copiedAsHead},
               {"G21 G90", LineDecision::nothing},
               {"G0 Z5", LineDecision::nothing},
               {"G1 X10 Y10", LineDecision::boreBlock}};
  for (const auto& line : lines) {
    const ReadLine read(line.line);
    pass.currentLine = read;
    scanLine(pass.axes, read);
    ++pass.runningLineCount;
    checker.observe(pass, line.decision);
  }
  checker.finish();
  ASSERT_EQ(findings.count(), 1);
  EXPECT_EQ(diagnosticLine("PART.iso", findings.inOrder()[0]),
            "PART.iso:1: warning: the head ends at a Z inside a comment; lines 2-3 (G21 G90, "
            "G0 Z5) are not copied [head-end]");
}

// Entries that all differ from the defaults (millimetres) were given in
// inches for a program in inches; one left at its default was not.
TEST(CheckerUnitsTest, AHeadInInchesIsToldWhileAnEntryIsLeftAtItsDefault) {
  const std::string source = crlfLines({"G20", "G0 Z.2", "G1 X1 Y1", "G1 X2 Y1"});
  EXPECT_EQ(diagnostics(source, {"", 0.05f, "0.5", "4", "40", ""}), std::vector<std::string>{});
  EXPECT_EQ(diagnostics(source, {"", 0.05f, "0.5", "4", "1000", ""}),
            std::vector<std::string>{
                "PART.iso:1: warning: G20 selects inches: the step 0.05, the safety height Z0.5 "
                "and the feeds of the bore blocks then count in inches, not millimetres"
                "; the rapid feed F1000 is left at the default, meant in millimetres [inches]"});
}

// Every name a diagnostic carries has its paragraph in the manual page.
TEST(CheckerManualTest, DescribesEveryFinding) {
  const std::string page = readFile(std::filesystem::path(ISO2TLV_SOURCE) / "app/iso2tlv.1");
  ASSERT_FALSE(page.empty());
  std::vector<std::string> all;
  for (const Case& c : cases) all.insert(all.end(), c.expected.begin(), c.expected.end());
  Findings entries;
  checkEntries({"", 0, "abc", "-1", "0", ""}, true, entries);
  for (const Finding& finding : entries.inOrder()) all.push_back(diagnosticLine("", finding));
  // The tag lines of the page's paragraphs, each behind a .TP line.
  std::string tags;
  for (std::size_t at = page.find(".TP\n"); at != std::string::npos;
       at = page.find(".TP\n", at + 1)) {
    const std::size_t tag = at + 4;
    tags += page.substr(tag, page.find('\n', tag) - tag) + " ";
  }
  for (const std::string& diagnostic : all) {
    const std::size_t open = diagnostic.rfind('[');
    const std::string name = diagnostic.substr(open + 1, diagnostic.size() - open - 2);
    std::string escaped;
    for (const char byte : name) escaped += byte == '-' ? std::string("\\-") : std::string(1, byte);
    EXPECT_NE(tags.find(" " + escaped + " "), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace iso2tlv
