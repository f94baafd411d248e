#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/finding.h"
#include "check/line_words.h"
#include "convert/axis_scanner.h"
#include "convert/bore_points.h"
#include "convert/conversion.h"
#include "convert/conversion_settings.h"
#include "convert/number_text.h"

namespace iso2tlv {

// A work offset: the name that tells it from the others, and its code as
// the line writes it.
struct WorkOffset {
  std::string key;
  std::string written;
};

// Watches a conversion pass line by line and notes where the bore program
// will not be what the source's author meant: the head ending early or on
// a setup line, axis words read from comments or not read at all, moves
// the bore points do not follow (arcs, drilling cycles, incremental
// positions, inches). Reads the pass; changes nothing in it.
class Checker {
 public:
  // Checks the entries at once. Without a step the pass makes no bore
  // block, and what depends on the step is not checked.
  Checker(const ConversionSettings& settings, bool stepGiven, FindingSink& findings);

  // For every line of the pass, in order, the pass as it stands after the
  // line's scan (its line number, the line as the reader hands it out, with
  // lineSlack readable bytes behind its end, and the axis states) and its
  // decision for the line.
  void observe(const Conversion& decided, LineDecision decision);
  // After the last line.
  void finish();

 private:
  enum class Motion { linear, clockwise, counterclockwise, cycle };
  // The lines after a head that ended early, up to the one whose code
  // holds a Z: what the head was meant to hold. It ended at a Z in a
  // comment, or at a setup or cycle line, where the first bore block ends
  // them too.
  struct LostHead {
    bool open = false;
    std::int64_t headEnd = 0;
    std::int64_t lastLine = 0;
    std::vector<std::string> texts;
    std::int64_t moreTexts = 0;
    bool commentZ = false;
    // The head's last line as quoted, where the block delete switch skips
    // it: with the switch on, the machine runs the head without it.
    std::string blockDeleteCode;
    // For a setup or cycle line: its kind and code as quoted, the modes it
    // leaves the machine in (", in incremental mode (G91)"), its Z, and
    // whether the first bore block plunges to that.
    std::string setupKind;
    std::string setupCode;
    std::string setupModes;
    bool leavesMode = false;  // G91 or a cycle, which the bore blocks run in
    std::string setupZ;
    bool plungesToSetupZ = false;
    bool boreBlockSeen = false;
  };
  struct LastBore {
    std::int64_t line = 0;  // 0 before the first
    float x = 0;
    float y = 0;
    NumberText z;
  };

  // Whether the copied line ends the head, the line with a Z; its checks.
  bool endsTheHead(std::int64_t number, std::string_view line, const AxisStates& axes);
  void checkHeadEnd(std::int64_t number, std::string_view line, const AxisStates& axes);
  void checkCommentDepth(std::int64_t number, const AxisStates& axes);
  void followLostHead(std::int64_t number, LineDecision decision, const AxisStates& axes);
  void followHeadMachine();
  void readyTool();
  void closeLostHead();
  void followModes(std::int64_t number, LineDecision decision);
  void takeCycleDepth();
  bool headInchesDue() const;
  bool unitsSwitchDue() const;
  void tellUnits();
  void tellHeadInches();
  void tellUnitsSwitch();
  void followMWords(std::int64_t number);
  void followTransforms(std::int64_t number, bool copied);
  bool modesDue() const;
  void tellModes(std::int64_t number);
  void checkLowercase(std::int64_t number, bool inHead);
  static bool axisWordsRead(std::string_view line, const AxisStates& axes);
  void checkAxisWords(std::int64_t number, std::string_view line, const AxisStates& axes);
  // An axis letter not followed by a number; `position` for X and Y.
  void reportAxisWord(std::int64_t number, std::string_view line, const AxisState& axis,
                      bool position);
  bool commentLetterTaken(std::string_view line, const AxisStates& axes) const;
  void forgetAxesGivenAgain(const AxisStates& axes);
  void reportWordsTaken(std::int64_t number, const AxisStates& axes);
  void checkNonMove(std::int64_t number, std::string_view line, const AxisStates& axes,
                    LineDecision decision);
  struct CommentWord {
    std::size_t axis;
    std::string word;
    bool cleared;
  };
  std::vector<CommentWord> commentWords(std::string_view line, const AxisStates& axes);
  void checkCommentLetters(std::int64_t number, std::string_view line, const AxisStates& axes);
  void keepCommentWords(std::int64_t number, std::string_view line, const AxisStates& axes);
  bool plainBoreBlock(std::string_view line, const AxisStates& axes);
  void checkBoreBlock(std::int64_t number, std::string_view line, const AxisStates& axes);
  void checkOddNumbers(std::int64_t number, const AxisStates& axes);
  void followMachineHeight(std::int64_t number, std::string_view line, const AxisStates& axes);
  void checkMachineMove(std::int64_t number, const AxisStates& axes);
  struct CycleRepeats {
    char letter = 0;  // of the word that gives the count, 0 for none
    double count = 0;
  };
  CycleRepeats cycleRepeats() const;
  void checkCycle(std::int64_t number, const AxisStates& axes, LineDecision decision);
  bool hasWordOf(const AxisState& axis) const;
  // Where an arc starts and ends, as far as its length goes.
  struct ArcEnds {
    double sx, sy, ex, ey;
  };
  ArcEnds arcEnds(const AxisStates& axes) const;
  ArcEnds incrementalArcEnds(const AxisStates& axes) const;
  void checkArc(std::int64_t number, const AxisStates& axes);
  void checkChord(std::int64_t number, const AxisStates& axes);
  // An arc longer than the step: counted here once the sink counts them,
  // reportArc's before.
  void countArc(std::int64_t number, const AxisStates& axes, const ArcWords& words,
                bool clockwise);
  void reportArc(std::int64_t number, const AxisStates& axes, const ArcWords& words,
                 bool clockwise);

  ConversionSettings settings_;
  bool stepGiven_;
  FindingSink& findings_;
  LineMarks marks_;        // of the current line
  std::string_view code_;  // the current line, its comments blanked
  std::string blanked_;    // what code_ shows when the line has a comment
  GCodes gCodes_;     // and its G words
  // The number texts before the current line, and the values of X and Y
  // (not the positions, nor the value of Z, which no check reads).
  AxisStates before_;
  bool headEnded_ = false;
  std::int64_t lines_ = 0;
  LostHead lostHead_;
  bool depthFromComment_ = false;  // comment-depth told of a plunge without a height
  // The line after the head whose Z the plunge lines now take, when it
  // moved in machine coordinates or to the reference point; 0 otherwise.
  std::int64_t machineHeightLine_ = 0;
  double machineHeightCode_ = 0;
  Motion motion_ = Motion::linear;
  // G17, where arcs turn in X and Y; after G18 or G19 they turn in a plane
  // with Z, and their path in X and Y is a straight line.
  bool xyPlane_ = true;
  bool rapid_ = false;  // G0 the motion of the lines now, not G1 to G3
  bool absoluteCentres_ = false;  // G90.1: I and J are positions, not from the start
  bool cycleLine_ = false;  // the current line calls the cycle itself
  std::string cycleName_;
  std::string cycleDepth_;  // empty while no cycle line gave a Z
  // The line that ended a cycle with a depth, until a line gives Z.
  std::int64_t cycleEndLine_ = 0;
  bool incremental_ = false;
  std::int64_t incrementalLine_ = 0;
  bool incrementalInHead_ = false;
  bool incrementalReported_ = false;
  enum class Units { none, millimetres, inches };
  Units headUnits_ = Units::none;  // as the copied head leaves the machine
  std::int64_t headUnitsLine_ = 0;
  Units units_ = Units::none;  // of the positions now
  std::int64_t unitsLine_ = 0;
  bool headInchesTold_ = false;
  bool unitsSwitchTold_ = false;
  bool unitsToTell_ = false;  // headInchesDue() or unitsSwitchDue()
  // Polar coordinates, scaling, rotation and the cutter's radius offset,
  // in the order of their modes: whether each is on as the copied head
  // leaves the machine and as the lines mean it now, the head's line and G
  // code (in tenths) that last set it, and the line and G code after the
  // head that last turned it on or off; whether such a switch was told,
  // and what the head's mode does.
  struct Transform {
    bool inHead = false;
    bool now = false;
    std::int64_t headLine = 0;
    unsigned headCode = 0;
    std::int64_t line = 0;
    unsigned code = 0;
    bool switchTold = false;
    bool headTold = false;
  };
  std::array<Transform, 4> transforms_;
  // The axes a mirror image mirrors, as the head leaves the machine and as
  // the lines mean it now, and the line and G code (in tenths) after the
  // head that last changed them.
  struct MirroredAxes {
    bool x = false;
    bool y = false;
    bool operator==(const MirroredAxes&) const = default;
  };
  struct {
    MirroredAxes inHead;
    MirroredAxes now;
    std::int64_t line = 0;
    unsigned code = 0;
    bool told = false;
  } mirror_;
  // The work offset the head leaves the machine in, G54 when it sets none,
  // and the one the lines mean now: the name they are compared by, and the
  // code as written ("G54.1 P2", "G54 P2").
  struct {
    WorkOffset inHead{"G54", "G54"};
    WorkOffset now{"G54", "G54"};
    std::int64_t line = 0;
    bool told = false;
  } workOffset_;
  // The first tool change after the head, and the program's end (M30, M2).
  struct {
    std::int64_t line = 0;
    std::string code;
    bool told = false;
  } toolChange_;
  double headTool_ = -1;    // the T of the head's tool change; -1 for none named
  double stagedTool_ = -1;  // the last T so far, which an M6 changes to
  std::int64_t headMacroLine_ = 0;  // the head's G66 left on, 0 for none
  std::int64_t programEndLine_ = 0;
  bool pastEndTold_ = false;
  // A change of the modes, a tool change or the program's end, told at the
  // next bore block.
  bool modesToTell_ = false;
  bool subprogramCallTold_ = false;
  // A G66 after the head not yet told, until a move or G67; 0 for none.
  std::int64_t modalMacroLine_ = 0;
  void followModalMacro(const AxisStates& axes);
  // Whether the head's polar coordinates hold after the head, with a step,
  // until the step is told; the radius and angle of the last bore point
  // (the head's last position before the first).
  void checkPolarStep(std::int64_t number, const AxisStates& axes, LineDecision decision);
  bool polarSteps_ = false;
  std::pair<double, double> polarFrom_;
  bool tappingTold_ = false;
  bool blockDeleteTold_ = false;
  LastBore lastBore_;
  // What the program does at a place until it leaves it: the last bore
  // block's place, the head's last position before the first, or a place
  // within the step of the last bore point where a Z move goes down. A
  // park move is a bore block that plunges to the depth of a cycle that
  // ended, no line since giving Z, unless a cycle or the program's own Z
  // moves drill there too; Z moves that drill deeper than a bore block
  // plunges, or where none stands, drill a hole it does not.
  struct BoreWatch {
    // The bore block's; -1 for the head's last position, -2 for a place
    // within the step, 0 while none is watched.
    std::int64_t line = 0;
    float x = 0, y = 0;
    NumberText placeX, placeY;  // as the source has them
    NumberText from;  // the Z text the tool stood at there: the bore block's plunge
    double plunge = 0;  // its number, where it reads as one
    bool plungeRead = false;
    bool park = false;
    std::string parkCycle;
    std::int64_t parkCycleEnd = 0;
    bool drilledHere = false;  // by a cycle
    std::int64_t lowLine = 0;  // the lowest a feed move took the tool there
    NumberText lowZ;
    double lowValue = 0;
    bool retracted = false;  // up from there again, before leaving
  };
  void followBoreWatch(const AxisStates& axes, std::int64_t number);
  void closeBoreWatch();
  BoreWatch watch_;
  void watchPlace(std::int64_t line, const AxisStates& axes, const NumberText& from);
  LastBore headPlace_;  // the head's last position and Z, line -1
  bool drillMovesTold_ = false;
  // Whether a bore block drills, its plunge below the safety height; until
  // one does, the first that does not.
  void notePlunge(std::int64_t number, const NumberText& depth);
  double safetyHeight_ = 0;
  bool anyDrills_ = false;  // also when the safety height is no number
  struct {
    std::int64_t line = 0;
    NumberText z;
  } firstShallow_;
  // What a line without a bore block gave an axis from a comment or from
  // the words of a G code that is no move, kept until a line gives the axis
  // in its code or a bore block takes it: the line, and the word (the move,
  // or the comment word whose letter cleared X or Y).
  struct WordTaken {
    std::int64_t line = 0;
    std::string word;
    bool cleared = false;
    unsigned nonMove = 0;  // the G code, 0 for a comment
  };
  std::array<WordTaken, 3> wordsTaken_;
  bool wordsTakenAny_ = false;
  // The last Z text of a bore block that read whole; at first one that no
  // scan gives.
  NumberText wholeZ_{"?"};
  // The arcs past those shown, counted here until the end where the sink
  // keeps counting them.
  struct CountedRun {
    bool open = false;
    std::int64_t count = 0;
    std::int64_t lastLine = 0;
  };
  CountedRun arcs_;
};

}  // namespace iso2tlv
