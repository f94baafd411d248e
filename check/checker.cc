#include "check/checker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "check/angle_bounds.h"
#include "check/entries.h"
#include "check/line_words.h"
#include "check/whole_numbers.h"
#include "textfile/byte_masks.h"
#include "textfile/number.h"

namespace iso2tlv {

namespace {

constexpr std::size_t lostHeadTexts = 6;
constexpr std::size_t excerptLength = 20;
constexpr char axisLetters[] = {'X', 'Y', 'Z'};

std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string lineRange(std::int64_t first, std::int64_t last) {
  return first == last ? "line " + std::to_string(first)
                       : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string all;
  for (const std::string& text : texts) {
    if (!all.empty()) all += separator;
    all += text;
  }
  return all;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& texts) {
  std::string all;
  for (std::size_t i = 0; i < texts.size(); ++i)
    all += (i == 0 ? "" : i + 1 == texts.size() ? " and " : ", ") + texts[i];
  return all;
}

// The code of a line without the blanks around it.
std::string_view trimmed(std::string_view code) {
  const std::size_t begin = code.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return code.substr(begin, code.find_last_not_of(" \t") - begin + 1);
}

// A line's code as a message quotes it: whole up to excerptLength bytes,
// else up to its last word that fits, and " ..." for the rest.
std::string quotedCode(std::string_view code) {
  if (code.size() <= excerptLength) return std::string(code);
  std::size_t cut = code.find_last_of(" \t", excerptLength);
  if (cut == std::string_view::npos || cut == 0) cut = excerptLength;  // one long word
  return excerpt(code, 0, cut) + " ...";
}

// Where the scanner took the axis letter: inside a comment when the code
// has a blank there.
bool letterInComment(const AxisState& axis, std::string_view line, std::string_view code) {
  const auto at = static_cast<std::size_t>(axis.position - 1);
  return axis.position > 0 && line[at] != code[at];
}

bool followedByNumber(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && isNumberByte(text[at + 1]);
}

bool slashAfterBlanksOrNumber(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at != std::string_view::npos && line[at] == 'N') {
    at = line.find_first_not_of("0123456789", at + 1);
    if (at != std::string_view::npos) at = line.find_first_not_of(" \t", at);
  }
  return at != std::string_view::npos && line[at] == '/';
}
// Whether the block delete switch skips the line's moves: a "/" first,
// after the blanks that the machine passes over, or after the line's
// sequence number, from where the switch skips the rest of the line.
// Every line the reader hands out has a byte to read at its start;
// blanks and control bytes are those below "!", told apart by one compare.
[[gnu::always_inline]] inline bool startsWithBlockDelete(std::string_view line) {
  return line[0] == '/' || ((static_cast<unsigned char>(line[0]) < '!' || line[0] == 'N') &&
                            slashAfterBlanksOrNumber(line));
}

// Whether the code holds the capital letter with a number behind it.
bool hasAxisWord(std::string_view code, char letter) {
  for (std::size_t at = code.find(letter); at != std::string_view::npos;
       at = code.find(letter, at + 1))
    if (followedByNumber(code, at)) return true;
  return false;
}

// A plunge's depth against a drilling cycle's, by their numbers where both
// texts read as one ("-3." is "-3.0"), else by the texts: -1 where the
// plunge ends deeper, 0 at the same depth, 1 above it or where the texts
// differ and either reads as no number.
int plungeAgainstDepth(std::string_view plunge, std::string_view depth) {
  double p = 0, d = 0;
  if (!plunge.empty() && !depth.empty() && wordNumber(plunge, p) && wordNumber(depth, d))
    return p < d ? -1 : p == d ? 0 : 1;
  return plunge == depth ? 0 : 1;
}

std::string positionLine(const AxisStates& axes) {
  return "X" + axes[0].numberText + "Y" + axes[1].numberText;
}

// Where a bore block of these axes stands: "X10Y10 Z-2".
std::string boreBlockAt(const AxisStates& axes) {
  return positionLine(axes) + " Z" + axes[2].numberText;
}

// Whether the axis differs from what it was: its number text, or for X and
// Y (index below 2) its value, which a letter without a number clears.
bool changedFrom(const AxisState& axis, const AxisState& was, std::size_t index) {
  return axis.numberText != was.numberText || (index < 2 && axis.value != was.value);
}

// G words in the set GCodes keeps.
constexpr std::uint64_t plainMotions = 0b1111;  // G0 to G3
constexpr std::uint64_t machineMoves =
    std::uint64_t{1} << 53 | std::uint64_t{1} << 28 | std::uint64_t{1} << 30;

// Whether a code only moves: its G words (in gCodes) from G0 to G3, its
// other words X, Y, Z, a feed or a line number.
bool onlyMotion(std::string_view code, const GCodes& gCodes) {
  if ((gCodes.low & ~plainMotions) != 0 || gCodes.high != 0) return false;
  for (const char byte : code)
    if (isLetter(byte) && std::string_view("XYZFNG").find(byte) == std::string_view::npos)
      return false;
  return true;
}

// The G word of a line that moves elsewhere than in work coordinates: 53,
// 28 or 30; 0 for none.
double machineMoveCode(const GCodes& gCodes) {
  if ((gCodes.low & machineMoves) == 0) return 0;
  return gCodes.has(53) ? 53 : gCodes.has(28) ? 28 : 30;
}

// The line's drilling cycle: the highest of G81 to G89, else G76 (fine
// boring), G74 (tapping the other way) or G73; 0 for none.
unsigned drillingCycle(const GCodes& gCodes) {
  const std::uint64_t cycles = (gCodes.high >> (81 - 64)) & 0x1ff;
  return cycles != 0       ? 80 + static_cast<unsigned>(std::bit_width(cycles))
         : gCodes.has(76) ? 76
         : gCodes.has(74) ? 74
         : gCodes.has(73) ? 73
                          : 0;
}

constexpr void addTo(GCodes& set, unsigned code) {
  (code < 64 ? set.low : set.high) |= std::uint64_t{1} << (code % 64);
}

// The G codes of the tables below go by their number in tenths, so that
// those with a point have one too: 680 for G68, 511 for G51.1. Those
// outside GCodes' set are its rare ones.
constexpr std::uint16_t rareCodeOf(unsigned tenths) {
  for (const RareCode& rare : rareCodeTable)
    if (rare.tenths == tenths) return rare.bit;
  return 0;
}
constexpr bool inTheSet(unsigned tenths) { return tenths % 10 == 0 && tenths < 1280; }
constexpr void addTenthsTo(GCodes& set, unsigned tenths) {
  if (inTheSet(tenths))
    addTo(set, tenths / 10);
  else
    set.rareCodes |= rareCodeOf(tenths);
}
bool holdsCode(const GCodes& gCodes, unsigned tenths) {
  return inTheSet(tenths) ? gCodes.has(tenths / 10) : (gCodes.rareCodes & rareCodeOf(tenths)) != 0;
}
std::string codeName(unsigned tenths) {
  return "G" + std::to_string(tenths / 10) +
         (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : std::string());
}

bool holdsAny(const GCodes& gCodes, const GCodes& set) {
  return ((gCodes.low & set.low) | (gCodes.high & set.high)) != 0 ||
         (gCodes.rareCodes & set.rareCodes) != 0;
}

// The G codes whose X, Y and Z words are no position, which the converter
// reads as one all the same (a scaling's and a rotation's give its
// centre, a mirror image's its axis, a macro call's are the macro's
// arguments), and the set GCodes keeps of them.
constexpr unsigned nonMoves[] = {40, 100, 510, 511, 501, 520, 650, 660, 680, 920};
constexpr GCodes nonMoveSet = [] {
  GCodes set;
  for (const unsigned code : nonMoves) addTenthsTo(set, code);
  return set;
}();

// The line's first such code; 0 for none.
unsigned nonMoveCode(const GCodes& gCodes) {
  for (const unsigned code : nonMoves)
    if (holdsCode(gCodes, code)) return code;
  return 0;
}

// The G codes of a line that sets up rather than moves.
constexpr GCodes setupSet = [] {
  GCodes set;
  for (const unsigned code : {10, 28, 30, 53, 91, 92}) addTo(set, code);
  return set;
}();

constexpr unsigned macroCall = 65;       // G65 P9000: a macro program run once
constexpr unsigned modalMacroCall = 66;  // G66 P9000: run after each move, until G67
constexpr unsigned modalMacroEnd = 67;
constexpr double noTool = -1;  // no T named yet

// The modes that change where the machine takes the positions after them
// to: polar coordinates, scaling, rotation and the cutter's radius offset,
// each with the G codes (in tenths) that turn it on and the one that turns
// it off, how they make a position read, and what the mode in the head
// does to the bore blocks that the machine then drills in it (null for
// nothing). A mirror image, which goes axis by axis, is followed apart.
struct TransformMode {
  unsigned on;
  unsigned otherOn;  // 0 for none
  unsigned off;
  const char* onReading;
  const char* offReading;
  const char* inHead;
};
constexpr TransformMode transformModes[] = {
    // The head's polar coordinates: checkPolarStep.
    {160, 0, 150, "as a radius (X) and an angle (Y)", "as plain X and Y", nullptr},
    {510, 0, 500, "scaled", "unscaled", nullptr},
    {680, 0, 690, "rotated", "unrotated", nullptr},
    {410, 420, 400, "as the wall the cutter's side follows", "as the tool's centre",
     "leaves the machine offsetting each bore block by the cutter's radius, to a side of its "
     "path: the holes stand off the positions written"},
};
constexpr std::size_t polarMode = 0;
constexpr unsigned mirrorOn = 511, mirrorOff = 501;
// G54 to G59, and the further ones of some controls: G54.1 P1 to P48,
// G154 P1 to P99, G59.1 to G59.3.
constexpr unsigned workOffsets[] = {540, 550, 560, 570, 580, 590, 541, 1540, 591, 592, 593};
constexpr GCodes transformSet = [] {
  GCodes set;
  for (const TransformMode& mode : transformModes) {
    addTenthsTo(set, mode.on);
    if (mode.otherOn != 0) addTenthsTo(set, mode.otherOn);
    addTenthsTo(set, mode.off);
  }
  for (const unsigned code : workOffsets) addTenthsTo(set, code);
  addTenthsTo(set, mirrorOn);
  addTenthsTo(set, mirrorOff);
  return set;
}();

// The work offset a code selects ("G55", "G54.1 P2"), as the code names
// it; empty for none. G54 with a P is G54.1's further offset too, and
// G54.1 without one its first.
WorkOffset workOffsetOf(std::string_view code, const GCodes& gCodes) {
  for (const unsigned offset : workOffsets) {
    if (!holdsCode(gCodes, offset)) continue;
    double number = 0;
    const bool numbered = (offset == 540 || offset == 541 || offset == 1540) &&
                          wordValue(code, 'P', number);
    const std::string written = codeName(offset) + (numbered ? " P" + shown(number) : "");
    if (numbered && offset == 540) return {"G54.1 P" + shown(number), written};
    if (!numbered && offset == 541) return {"G54.1 P1", written};
    return {written, written};
  }
  return {};
}

// A mode switched after the head, where the bore blocks stay in the
// head's: how the positions after it are meant, and how they are drilled.
std::string switchNotReached(const std::string& code, std::string_view meant,
                             std::string_view drilled) {
  return code +
         " after the head does not reach the bore program: the positions after it are meant " +
         std::string(meant) + ", and the machine drills them " + std::string(drilled) +
         ", as the head leaves it";
}

std::string nonMove(unsigned code) {
  switch (code) {
    case 40: return "a dwell (G4)";
    case 100: return "offset data (G10)";
    case 510: return "a scaling (G51)";
    case 511: return "a mirror image (G51.1)";
    case 501: return "the end of a mirror image (G50.1)";
    case 520: return "a local coordinate shift (G52)";
    case 650: return "a macro call (G65)";
    case 660: return "a modal macro call (G66)";
    case 680: return "a rotation (G68)";
    default: return "a position setting (G92)";
  }
}

std::string machineMove(double code) {
  if (code == 53) return "a move in machine coordinates (G53)";
  return code == 28 ? "a return to the reference point (G28)"
                    : "a return to the second reference point (G30)";
}

// The length of an arc from (sx, sy) to (ex, ey) as the code gives its
// centre (I, J) or radius (R); the chord when it gives neither. 0 when a
// whole circle of its radius is not longer than `step`: the arc is not
// either, and its angle is not worked out.
double arcLength(const ArcWords& words, bool clockwise, double sx, double sy, double ex,
                 double ey, double step) {
  constexpr double turn = 2 * std::numbers::pi;
  const double i = words.i, j = words.j, r = words.r;
  if (words.hasI || words.hasJ) {
    const double radius = std::hypot(i, j);
    if (!(radius * turn > step)) return 0;
    // The angle from the start to the end around the centre, counterclockwise.
    const double ax = -i, ay = -j, bx = ex - sx - i, by = ey - sy - j;
    double sweep = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    if (clockwise) sweep = -sweep;
    if (sweep <= 0) sweep += turn;
    return radius * sweep;
  }
  const double chord = std::hypot(ex - sx, ey - sy);
  if (words.hasR && r != 0) {
    const double radius = std::fabs(r);
    if (!(radius * turn > step)) return 0;
    double sweep = 2 * std::asin(std::min(1.0, chord / (2 * radius)));
    if (r < 0) sweep = turn - sweep;
    return radius * sweep;
  }
  return chord;
}

// How many steps long an arc is at least where a bore point would lie
// along it.
constexpr double alongTheArc = 2;

// How an arc around the centre (I, J) compares with a length above 0 (a
// number of steps), where bounds of its angle settle it: the arc the
// short way round is that angle long on its circle, the long way round a
// whole circle less it.
enum class Measure { notLonger, longer, near };
Measure compareAroundCentre(double i, double j, bool clockwise, double sx, double sy, double ex,
                            double ey, double length) {
  constexpr double turn = 2 * std::numbers::pi;
  constexpr double margin = 1e-12;
  if (!(length > 0)) return Measure::near;
  // The radius by a root of the squares, as exact as std::hypot but for
  // the last bits: it too only where they cannot matter.
  const double radius = std::sqrt(i * i + j * j);
  // A circle no wider than a step stays within the step of the start.
  if (!(alongTheArc * 2 * radius > length)) return Measure::notLonger;
  const double ax = -i, ay = -j, bx = ex - sx - i, by = ey - sy - j;
  const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
  if (cross == 0) return Measure::near;
  const bool longWay = clockwise ? cross > 0 : cross < 0;
  const auto compare = [&](AngleBounds angle) {
    const double low = longWay ? turn - angle.high : angle.low;
    const double high = longWay ? turn - angle.low : angle.high;
    if (radius * (high + margin) * (1 + margin) < length) return Measure::notLonger;
    if (radius * (low - margin) * (1 - margin) > length) return Measure::longer;
    return Measure::near;
  };
  const Measure rough = compare(sineBounds(std::fabs(cross), dot));
  return rough != Measure::near ? rough : compare(angleBounds(std::fabs(cross), dot));
}

}  // namespace

Checker::Checker(const ConversionSettings& settings, bool stepGiven, FindingSink& findings)
    : settings_(settings), stepGiven_(stepGiven), findings_(findings) {
  for (std::size_t i = 0; i < before_.size(); ++i) before_[i].letter.assign(1, axisLetters[i]);
  checkEntries(settings_, stepGiven_, findings_);
  const std::string& safety = settings_.safetyHeightText;
  // A safety height that is no plain number has its own finding.
  if (safety.empty() || !isNumberByte(safety[0]) || !wordNumber(safety, safetyHeight_))
    anyDrills_ = true;
}

void Checker::observe(const Conversion& decided, LineDecision decision) {
  const std::int64_t number = decided.runningLineCount;
  const std::string_view line = decided.currentLine;
  const AxisStates& axes = decided.axes;
  lines_ = number;
  marks_ = markLine(line);
  code_ = marks_.comment ? blankComments(line, blanked_) : line;
  if (marks_.letterPlaces != 0)
    collectGCodes(code_, marks_.letterPlaces, gCodes_);
  else
    gCodes_ = {};
  if (lostHead_.open) followLostHead(number, decision, axes);
  const bool copied = decision == LineDecision::copiedAsHead;
  // The line's modes first: the head's end and the polar step read them.
  if (!gCodes_.any && motion_ != Motion::cycle) {
    cycleLine_ = false;
  } else if (motion_ != Motion::cycle && (gCodes_.low & ~plainMotions) == 0 &&
             gCodes_.high == 0 && gCodes_.rareCodes == 0) {
    // Only G0 to G3: the motion alone.
    cycleLine_ = false;
    if ((gCodes_.low & 0b11) != 0) motion_ = Motion::linear;
    rapid_ = (gCodes_.low & plainMotions) == 1 || (rapid_ && (gCodes_.low & plainMotions) == 0);
    if (gCodes_.has(2)) motion_ = Motion::clockwise;
    if (gCodes_.has(3)) motion_ = Motion::counterclockwise;
  } else {
    followModes(number, decision);
  }
  bool endsHead = false;
  if (copied) {
    endsHead = endsTheHead(number, line, axes);
    if (stepGiven_) followHeadMachine();
  }
  if (polarSteps_) checkPolarStep(number, axes, decision);
  if ((!copied || endsHead) && !axisWordsRead(line, axes)) checkAxisWords(number, line, axes);
  if (!copied && axes[2].position > 0) {
    // Most lines move in work coordinates, their Z in the code.
    if (!marks_.comment && (gCodes_.low & machineMoves) == 0) {
      if (followedByNumber(line, static_cast<std::size_t>(axes[2].position - 1)))
        machineHeightLine_ = 0;
    } else {
      followMachineHeight(number, line, axes);
    }
    // The Z moves at a place; a cycle's line only where one is watched.
    if (decision != LineDecision::boreBlock && headEnded_ && (!cycleLine_ || watch_.line != 0))
      followBoreWatch(axes, number);
  } else if (watch_.line != 0 && decision != LineDecision::boreBlock) {
    // A move that leaves the place watched (a bore block leaves it too).
    followBoreWatch(axes, number);
  }
  if (marks_.lowercaseAxis && (!copied || !endsHead)) checkLowercase(number, copied);
  if (wordsTakenAny_) forgetAxesGivenAgain(axes);
  if (cycleEndLine_ != 0 && axes[2].position > 0 && !letterInComment(axes[2], line, code_) &&
      followedByNumber(line, static_cast<std::size_t>(axes[2].position - 1)))
    cycleEndLine_ = 0;
  if (decision == LineDecision::boreBlock && !plainBoreBlock(line, axes))
    checkBoreBlock(number, line, axes);
  else if (decision == LineDecision::nothing && marks_.comment && stepGiven_ &&
           commentLetterTaken(line, axes))
    keepCommentWords(number, line, axes);
  // The letter places first, in a register: most lines hold no G word.
  if (marks_.letterPlaces != 0 && stepGiven_ && !copied) {
    if (gCodes_.tLetter) readyTool();
    if (holdsAny(gCodes_, nonMoveSet)) checkNonMove(number, line, axes, decision);
    if (gCodes_.mLetter || gCodes_.has(macroCall) || gCodes_.has(modalMacroCall))
      followMWords(number);
  }
  if (modalMacroLine_ != 0 && modalMacroLine_ != number) followModalMacro(axes);
  if (motion_ == Motion::cycle && !copied && stepGiven_) checkCycle(number, axes, decision);
  if (!copied && stepGiven_ &&
      (motion_ == Motion::clockwise || motion_ == Motion::counterclockwise) && xyPlane_) {
    if (marks_.letterPlaces == 0 && !marks_.comment && !incremental_ && settings_.step > 0)
      checkChord(number, axes);
    else
      checkArc(number, axes);
  }
  if (decision == LineDecision::boreBlock) {
    lastBore_ = {number, axes[0].value, axes[1].value, axes[2].numberText};
    if (!anyDrills_) notePlunge(number, axes[2].numberText);
  }
  // What the checks take from the line before: the scan of a code starts
  // from its number texts, an arc from its X and Y.
  before_[0].numberText = axes[0].numberText;
  before_[0].value = axes[0].value;
  before_[1].numberText = axes[1].numberText;
  before_[1].value = axes[1].value;
  before_[2].numberText = axes[2].numberText;
}

// The tool a later M6 changes to: named on its line, or readied before it.
void Checker::readyTool() {
  double tool = 0;
  if (wordValue(code_, 'T', tool)) stagedTool_ = tool;
}

// What the head leaves the machine with that no finding of the line
// tells at once: the tool in the spindle, where its change names it, and
// a modal macro call left on.
void Checker::followHeadMachine() {
  if (gCodes_.tLetter) readyTool();
  if (gCodes_.mLetter && holdsWord(code_, 'M', 6)) headTool_ = stagedTool_;
  if (gCodes_.has(modalMacroCall) != gCodes_.has(modalMacroEnd))
    headMacroLine_ = gCodes_.has(modalMacroCall) ? lines_ : 0;
}

// Until one bore block plunges below the safety height: the first that
// does not, for a program none of whose bore blocks drills.
void Checker::notePlunge(std::int64_t number, const NumberText& depth) {
  double value = 0;
  if (depth.empty() || !wordNumber(depth, value)) return;
  if (value < safetyHeight_) {
    anyDrills_ = true;
  } else if (firstShallow_.line == 0) {
    firstShallow_.line = number;
    firstShallow_.z = depth;
  }
}

void Checker::finish() {
  if (watch_.line != 0) closeBoreWatch();
  // The bore program holds no G67.
  if (headMacroLine_ != 0 && lastBore_.line != 0)
    findings_.add(headMacroLine_, "subprogram",
                  "the head's G66 leaves a modal macro call on, which the bore program never "
                  "ends: the machine runs the macro program after each move of every bore "
                  "block, its retract, position and plunge alike");
  if (!anyDrills_ && firstShallow_.line != 0 && !drillMovesTold_)
    findings_.add(firstShallow_.line, "plunge-height",
                  "no bore block plunges below the safety height Z" + settings_.safetyHeightText +
                      ": each plunges to the last Z before it, this first one to Z" +
                      firstShallow_.z + ", so the bore program drills nothing");
  // The head's inches count for the closing block too; a switch after the
  // head only where bore blocks would show it, which without a step none
  // does.
  if (headInchesDue()) tellHeadInches();
  if (!stepGiven_ && unitsSwitchDue()) tellUnitsSwitch();
  if (arcs_.count > 0) findings_.countMore("arc", arcs_.count, arcs_.lastLine);
  if (lostHead_.open) closeLostHead();
  if (!headEnded_ && lines_ > 0)
    findings_.add(0, "no-z",
                  "no line holds a capital Z: all " + std::to_string(lines_) +
                      (lines_ == 1 ? " line is" : " lines are") +
                      " copied as the head, and the closing block follows the program's own "
                      "end");
}

bool Checker::endsTheHead(std::int64_t number, std::string_view line, const AxisStates& axes) {
  if (line.find('Z') == std::string_view::npos) return false;
  headEnded_ = true;
  checkHeadEnd(number, line, axes);
  return true;
}

void Checker::checkHeadEnd(std::int64_t number, std::string_view line, const AxisStates& axes) {
  // A Z in a comment first: when the code holds none, the head ends
  // earlier than its author meant; when it does, the head ends here all
  // the same, but with the comment's Z.
  const std::size_t z = line.find('Z');
  const bool commentZ = code_[z] != line[z] && code_.find('Z') == std::string_view::npos;
  if (code_[z] != line[z] && !commentZ) checkCommentDepth(number, axes);
  lostHead_ = {};
  lostHead_.headEnd = lostHead_.lastLine = number;
  lostHead_.commentZ = commentZ;

  // Where the pass measures the first bore point from.
  polarFrom_ = {axes[0].value, axes[1].value};
  polarSteps_ = stepGiven_ && transforms_[polarMode].inHead && transforms_[polarMode].now;
  headPlace_ = {-1, axes[0].value, axes[1].value,
                letterInComment(axes[2], line, code_) ? NumberText{} : axes[2].numberText};
  const bool setup = holdsAny(gCodes_, setupSet);
  const unsigned cycle = drillingCycle(gCodes_);
  if (setup || cycle != 0) {
    lostHead_.setupKind = setup ? "setup line" : "drilling cycle's line";
    lostHead_.setupCode = quotedCode(trimmed(code_));
    lostHead_.leavesMode = gCodes_.has(91) || cycle != 0;
    if (gCodes_.has(91)) lostHead_.setupModes += ", in incremental mode (G91)";
    // The copied head leaves the cycle on, and the machine runs the bore
    // blocks' own lines in it.
    if (cycle != 0) lostHead_.setupModes += ", in the drilling cycle G" + std::to_string(cycle);
    if (gCodes_.has(10)) lostHead_.setupModes += ", right after offset data (G10)";
    if (!letterInComment(axes[2], line, code_)) lostHead_.setupZ = axes[2].numberText;
  }
  if (!commentZ && lostHead_.setupKind.empty() && startsWithBlockDelete(line))
    lostHead_.blockDeleteCode = quotedCode(trimmed(code_));
  lostHead_.open = commentZ || !lostHead_.setupKind.empty() || !lostHead_.blockDeleteCode.empty();
}

// The plunge lines take the number text of the first Z of the head's last
// line, not the one its code gives.
void Checker::checkCommentDepth(std::int64_t number, const AxisStates& axes) {
  AxisStates withoutComments = before_;
  scanLine(withoutComments, code_);
  const std::string& taken = axes[2].numberText;
  const std::string& own = withoutComments[2].numberText;
  if (taken == own) return;
  const std::string plunge = "\"Z" + taken + "F" + settings_.workingFeedText + "\"";
  depthFromComment_ = taken.empty();
  findings_.add(number, "comment-depth",
                "this line's Z is read from its comment" +
                    (taken.empty() ? ", where no number follows it,"
                                   : "'s Z" + taken + ",") +
                    " not from its code's Z" + own + ": the bore blocks plunge with " + plunge +
                    (taken.empty() ? ", a plunge without a height," : "") +
                    " until a later line gives Z a number");
}

void Checker::followLostHead(std::int64_t number, LineDecision decision, const AxisStates& axes) {
  // After a setup line the program has begun at its first bore block
  // that only moves; one that also sets up (G54 G0 X10 Y10) loses that.
  const std::string_view text = trimmed(code_);
  if (!lostHead_.commentZ && decision == LineDecision::boreBlock) {
    if (!lostHead_.boreBlockSeen)
      lostHead_.plungesToSetupZ =
          !lostHead_.setupZ.empty() && axes[2].numberText == lostHead_.setupZ;
    lostHead_.boreBlockSeen = true;
    if (onlyMotion(text, gCodes_)) return closeLostHead();
  }
  lostHead_.lastLine = number;
  // After a setup line only what sets up is lost: moves make bore blocks.
  const bool setsUp = !text.empty() && !onlyMotion(text, gCodes_);
  if (!text.empty() && (lostHead_.commentZ || setsUp)) {
    if (lostHead_.texts.size() < lostHeadTexts)
      lostHead_.texts.push_back(quotedCode(text));
    else
      ++lostHead_.moreTexts;
  }

  if (code_.find('Z') != std::string::npos) closeLostHead();
}

void Checker::closeLostHead() {
  lostHead_.open = false;
  std::string lost;
  if (!lostHead_.texts.empty()) {
    std::string texts = joined(lostHead_.texts, ", ");
    if (lostHead_.moreTexts > 0) texts += ", ...";
    const bool one = lostHead_.lastLine == lostHead_.headEnd + 1;
    lost = lineRange(lostHead_.headEnd + 1, lostHead_.lastLine) + " (" + texts +
           (one ? ") is" : ") are") + " not copied";
  }
  // Only comments and empty lines followed it: nothing was lost.
  if (lostHead_.commentZ && !lost.empty())
    findings_.add(lostHead_.headEnd, "head-end", "the head ends at a Z inside a comment; " + lost);
  // What follows a skipped last line stands in for it in the program, and
  // is lost too.
  if (!lostHead_.blockDeleteCode.empty() && !lost.empty())
    findings_.add(lostHead_.headEnd, "head-end",
                  "the head ends at a line that the block delete switch skips when it is on (" +
                      lostHead_.blockDeleteCode + "): " + lost +
                      ", so with the switch on the machine runs neither");
  if (lostHead_.setupKind.empty()) return;
  // Moves alone lose nothing: the bore blocks come from them, and are not
  // listed.
  const bool setupLost = !lostHead_.commentZ && !lostHead_.texts.empty();
  if (!setupLost && !lostHead_.leavesMode && !lostHead_.plungesToSetupZ) return;
  findings_.add(lostHead_.headEnd, "head-setup",
                "the head ends at a " + lostHead_.setupKind + " (" + lostHead_.setupCode +
                    "), not at a move: " + (setupLost ? lost + ", and " : "") +
                    "the bore blocks follow it directly" + lostHead_.setupModes +
                    (lostHead_.plungesToSetupZ
                         ? ", and the first of them plunges to its Z" + lostHead_.setupZ
                         : ""));
}

void Checker::followModes(std::int64_t number, LineDecision decision) {
  cycleLine_ = false;
  if (!gCodes_.any) {
    if (motion_ == Motion::cycle && hasAxisWord(code_, 'Z')) takeCycleDepth();
    return;
  }
  // The line's motion words, taken in this order whatever their order.
  const bool inCycle = motion_ == Motion::cycle;
  if (gCodes_.has(0) || gCodes_.has(1) || gCodes_.has(80)) motion_ = Motion::linear;
  if ((gCodes_.low & plainMotions) != 0) rapid_ = (gCodes_.low & plainMotions) == 1;
  if (gCodes_.has(2)) motion_ = Motion::clockwise;
  if (gCodes_.has(3)) motion_ = Motion::counterclockwise;
  if (gCodes_.has(17)) xyPlane_ = true;
  if (gCodes_.has(18) || gCodes_.has(19)) xyPlane_ = false;
  if ((gCodes_.rareCodes & GCodes::absoluteCentres) != 0) absoluteCentres_ = true;
  if ((gCodes_.rareCodes & GCodes::incrementalCentres) != 0) absoluteCentres_ = false;
  const unsigned cycle = drillingCycle(gCodes_);
  if (cycle != 0) {
    motion_ = Motion::cycle;
    cycleLine_ = true;
    cycleName_ = "G" + std::to_string(cycle);
  } else if ((gCodes_.rareCodes & (GCodes::rigidTapping | GCodes::rigidTappingBack)) != 0) {
    motion_ = Motion::cycle;
    cycleLine_ = true;
    cycleName_ = (gCodes_.rareCodes & GCodes::rigidTapping) != 0 ? "G84.2" : "G84.3";
  }
  if (motion_ == Motion::cycle && hasAxisWord(code_, 'Z')) takeCycleDepth();
  if (inCycle && motion_ != Motion::cycle && !cycleDepth_.empty()) cycleEndLine_ = number;

  if (gCodes_.has(90)) incremental_ = false;
  if (gCodes_.has(91)) {
    if (!incremental_) {
      incrementalLine_ = number;
      incrementalInHead_ = decision == LineDecision::copiedAsHead;
      incrementalReported_ = false;
    }
    incremental_ = true;
  }
  if (holdsAny(gCodes_, transformSet))
    followTransforms(number, decision == LineDecision::copiedAsHead);
  // Only the head's units reach the machine; a switch after it changes
  // what the positions mean, not what the machine reads them as.
  if (gCodes_.has(20) != gCodes_.has(21)) {
    units_ = gCodes_.has(20) ? Units::inches : Units::millimetres;
    unitsLine_ = number;
    if (decision == LineDecision::copiedAsHead) {
      headUnits_ = units_;
      headUnitsLine_ = number;
    }
    unitsToTell_ = headInchesDue() || unitsSwitchDue();
  }
}

// The machine works in the units the copied head leaves it in, millimetres
// when it sets none. The entries' defaults are millimetres; entries that
// all differ from them were given in the units their giver meant.
bool Checker::headInchesDue() const {
  return headUnits_ == Units::inches && !headInchesTold_ &&
         (settings_.safetyHeightText == defaultSafetyHeight ||
          settings_.workingFeedText == defaultWorkingFeed ||
          settings_.rapidFeedText == defaultRapidFeed);
}
bool Checker::unitsSwitchDue() const {
  const Units machine = headUnits_ == Units::inches ? Units::inches : Units::millimetres;
  return !unitsSwitchTold_ && units_ != Units::none && units_ != machine;
}

// Told at the first bore block, or at the end: the head's inches, and a
// switch after the head.
void Checker::tellUnits() {
  if (headInchesDue()) tellHeadInches();
  if (unitsSwitchDue()) tellUnitsSwitch();
  unitsToTell_ = false;
}

void Checker::tellHeadInches() {
  headInchesTold_ = true;
  std::vector<std::string> defaults;
  if (settings_.safetyHeightText == defaultSafetyHeight)
    defaults.push_back("the safety height Z" + settings_.safetyHeightText);
  if (settings_.workingFeedText == defaultWorkingFeed)
    defaults.push_back("the working feed F" + settings_.workingFeedText);
  if (settings_.rapidFeedText == defaultRapidFeed)
    defaults.push_back("the rapid feed F" + settings_.rapidFeedText);
  findings_.add(headUnitsLine_, "inches",
                "G20 selects inches: " +
                    (stepGiven_ ? "the step " + shown(settings_.step) + ", " : std::string()) +
                    "the safety height Z" + settings_.safetyHeightText +
                    " and the feeds of the bore blocks then count in inches, not millimetres; " +
                    listed(defaults) + (defaults.size() == 1 ? " is" : " are") +
                    " left at the default, meant in millimetres");
}

void Checker::tellUnitsSwitch() {
  unitsSwitchTold_ = true;
  const bool inches = units_ == Units::inches;
  findings_.add(unitsLine_, "inches",
                std::string(inches ? "G20" : "G21") +
                    " after the head does not reach the bore program: the positions after it "
                    "are in " +
                    (inches ? "inches" : "millimetres") + ", and the machine reads them in " +
                    (inches ? "millimetres" : "inches") + ", as the head leaves it");
}

// The M words after the head: a subprogram call, whose program moves and
// drills where its own lines say, at each call (the converter knows
// nothing of it); a tool change; the program's end.
void Checker::followMWords(std::int64_t number) {
  const bool macro = gCodes_.has(macroCall);
  if (!subprogramCallTold_ && gCodes_.has(modalMacroCall)) modalMacroLine_ = number;
  if (!subprogramCallTold_) {
    const unsigned call = macro                        ? macroCall
                          : !gCodes_.mLetter           ? 0
                          : holdsWord(code_, 'M', 98)  ? 98
                          : holdsWord(code_, 'M', 97)  ? 97
                          : holdsWord(code_, 'M', 198) ? 198
                                                       : 0;
    if (call != 0) {
      subprogramCallTold_ = true;
      const std::string called = macro ? "macro program" : "subprogram";
      findings_.add(number, "subprogram",
                    std::string(macro ? "G" : "M") + std::to_string(call) + " calls a " + called +
                        ", which the converter does not follow: it reads this file's lines in "
                        "their order, so the " + called + "'s holes are drilled only where its "
                        "lines stand in this file, if at all, and not at each call");
    }
  }
  if (!gCodes_.mLetter) return;
  // One the head was meant to hold is told with the lines it lost; one
  // to the head's own tool again changes nothing. A change to a tool that
  // no T named is one.
  const bool lostLine = lostHead_.open || (lostHead_.headEnd != 0 && lostHead_.lastLine == number);
  if (toolChange_.line == 0 && !lostLine && holdsWord(code_, 'M', 6) &&
      (stagedTool_ == noTool || stagedTool_ != headTool_)) {
    std::string code = quotedCode(trimmed(code_));
    double named = 0;
    if (!(gCodes_.tLetter && wordValue(code_, 'T', named)) && stagedTool_ != noTool)
      code += ", to T" + shown(stagedTool_);
    toolChange_ = {number, std::move(code), false};
    modesToTell_ = true;
  }
  // What follows the end runs where a call reaches it, in the caller's
  // modes, not this program's: of those, G91 is the one the check reads
  // the positions in.
  if (programEndLine_ == 0 && (holdsWord(code_, 'M', 30) || holdsWord(code_, 'M', 2))) {
    if (watch_.line != 0) closeBoreWatch();
    programEndLine_ = number;
    incremental_ = false;
    modesToTell_ = true;
  }
}

// A modal macro call after the head runs at the moves after its line,
// until G67: told at the first of them, not where G67 comes first.
void Checker::followModalMacro(const AxisStates& axes) {
  if (gCodes_.has(modalMacroEnd)) {
    modalMacroLine_ = 0;
    return;
  }
  if (!hasWordOf(axes[0]) && !hasWordOf(axes[1])) return;
  subprogramCallTold_ = true;
  findings_.add(std::exchange(modalMacroLine_, 0), "subprogram",
                "G66 calls a macro program after each move until G67, which the converter does "
                "not follow: the bore blocks plunge at each move to the last Z before it, at the "
                "working feed, in place of what the macro program's lines do there");
}

// A mode turned on and off on one line stays as it was.
void Checker::followTransforms(std::int64_t number, bool copied) {
  for (std::size_t i = 0; i < transforms_.size(); ++i) {
    Transform& transform = transforms_[i];
    const TransformMode& mode = transformModes[i];
    const unsigned turnsOn = holdsCode(gCodes_, mode.on) ? mode.on
                             : mode.otherOn != 0 && holdsCode(gCodes_, mode.otherOn)
                                 ? mode.otherOn
                                 : 0;
    if ((turnsOn != 0) == holdsCode(gCodes_, mode.off)) continue;
    const unsigned code = turnsOn != 0 ? turnsOn : mode.off;
    if (copied) {
      transform.inHead = turnsOn != 0;
      transform.headLine = number;
      transform.headCode = code;
    } else if ((turnsOn != 0) != transform.now) {
      transform.line = number;
      transform.code = code;
    }
    transform.now = turnsOn != 0;
  }
  polarSteps_ = polarSteps_ && transforms_[polarMode].now;
  // G51.1 mirrors the axes it names, G50.1 ends the mirror of those it
  // names, of all where it names none.
  if (holdsCode(gCodes_, mirrorOn) != holdsCode(gCodes_, mirrorOff)) {
    const bool on = holdsCode(gCodes_, mirrorOn);
    const bool x = hasAxisWord(code_, 'X'), y = hasAxisWord(code_, 'Y');
    MirroredAxes axes = mirror_.now;
    if (on) {
      axes = {axes.x || x, axes.y || y};
    } else if (x || y) {
      axes = {axes.x && !x, axes.y && !y};
    } else {
      axes = {};
    }
    if (copied) {
      mirror_.inHead = axes;
    } else if (axes != mirror_.now) {
      mirror_.line = number;
      mirror_.code = on ? mirrorOn : mirrorOff;
    }
    mirror_.now = axes;
  }
  if (WorkOffset offset = workOffsetOf(code_, gCodes_); !offset.key.empty()) {
    if (copied) workOffset_.inHead = offset;
    else if (offset.key != workOffset_.now.key) workOffset_.line = number;
    workOffset_.now = std::move(offset);
  }
  modesToTell_ = modesDue();
}

bool Checker::modesDue() const {
  for (std::size_t i = 0; i < transforms_.size(); ++i) {
    const Transform& transform = transforms_[i];
    if ((transform.now != transform.inHead && !transform.switchTold) ||
        (transformModes[i].inHead != nullptr && transform.inHead && transform.now &&
         !transform.headTold))
      return true;
  }
  return (mirror_.now != mirror_.inHead && !mirror_.told) ||
         (workOffset_.now.key != workOffset_.inHead.key && !workOffset_.told) ||
         (toolChange_.line != 0 && !toolChange_.told) || (programEndLine_ != 0 && !pastEndTold_);
}

// Told at the first bore block they move: what the machine is left in
// differs from what the lines after the head mean.
void Checker::tellModes(std::int64_t number) {
  // A switch whose line's words are no position (G68 X0 Y0 R30, G50.1 X0)
  // moves none of its own line's bore block: it waits for the next.
  const bool ownLineWaits = nonMoveCode(gCodes_) != 0;
  for (std::size_t i = 0; i < transforms_.size(); ++i) {
    Transform& transform = transforms_[i];
    const TransformMode& mode = transformModes[i];
    if (transform.now != transform.inHead && !transform.switchTold &&
        !(ownLineWaits && transform.line == number)) {
      transform.switchTold = true;
      const auto reading = [&mode](bool on) { return on ? mode.onReading : mode.offReading; };
      findings_.add(transform.line, "transform",
                    switchNotReached(codeName(transform.code), reading(transform.now),
                                     reading(transform.inHead)));
    } else if (mode.inHead != nullptr && transform.inHead && transform.now &&
               !transform.headTold) {
      transform.headTold = true;
      findings_.add(transform.headLine, "transform",
                    "the head's " + codeName(transform.headCode) + " " + mode.inHead);
    }
  }
  if (mirror_.now != mirror_.inHead && !mirror_.told && !(ownLineWaits && mirror_.line == number)) {
    mirror_.told = true;
    const auto reading = [](MirroredAxes axes) {
      return axes.x && axes.y ? "mirrored in X and Y"
             : axes.x         ? "mirrored in X"
             : axes.y         ? "mirrored in Y"
                              : "unmirrored";
    };
    findings_.add(mirror_.line, "transform",
                  switchNotReached(codeName(mirror_.code), reading(mirror_.now),
                                   reading(mirror_.inHead)));
  }
  if (workOffset_.now.key != workOffset_.inHead.key && !workOffset_.told) {
    workOffset_.told = true;
    findings_.add(workOffset_.line, "transform",
                  switchNotReached(workOffset_.now.written, "in its work offset",
                                   "in " + workOffset_.inHead.written + "'s"));
  }
  if (toolChange_.line != 0 && !toolChange_.told) {
    toolChange_.told = true;
    findings_.add(toolChange_.line, "tool-change",
                  "the tool change (" + toolChange_.code +
                      ") after the head does not reach the bore program: the bore blocks after "
                      "it are drilled with the tool the head leaves in the spindle");
  }
  if (programEndLine_ != 0 && !pastEndTold_) {
    pastEndTold_ = true;
    findings_.add(number, "past-end",
                  "this bore block comes after the program's end (line " +
                      std::to_string(programEndLine_) +
                      "): the converter reads on, but the machine runs these lines only where a "
                      "call reaches them");
  }
  modesToTell_ = modesDue();
}

// In the head's polar coordinates the machine goes to each X as a radius
// and Y as an angle in degrees, where the converter measures the step
// between the numbers as they stand: told at the first line where the two
// fall on different sides of the step.
void Checker::checkPolarStep(std::int64_t number, const AxisStates& axes, LineDecision decision) {
  const bool boreBlock = decision == LineDecision::boreBlock;
  if (!boreBlock && !hasWordOf(axes[0]) && !hasWordOf(axes[1])) return;
  constexpr double degree = std::numbers::pi / 180;
  const auto [r0, a0] = polarFrom_;
  const double r = axes[0].value, a = axes[1].value;
  const double dx = r * std::cos(a * degree) - r0 * std::cos(a0 * degree);
  const double dy = r * std::sin(a * degree) - r0 * std::sin(a0 * degree);
  const double onMachine = std::hypot(dx, dy), asNumbers = std::hypot(r - r0, a - a0);
  if ((onMachine > settings_.step) != boreBlock) {
    polarSteps_ = false;
    findings_.add(number, "transform",
                  "the head's G16 makes the machine read each X as a radius and each Y as an "
                  "angle, but the step measures between the numbers: " +
                      (boreBlock ? "this bore block stands " + shown(onMachine) +
                                       " from the last bore point on the machine, within the "
                                       "step, but its numbers lie " + shown(asNumbers) + " apart"
                                 : "this line goes " + shown(onMachine) +
                                       " from the last bore point on the machine, but its "
                                       "numbers lie " + shown(asNumbers) +
                                       " apart, within the step: no bore block is written "
                                       "here"));
  }
  if (boreBlock) polarFrom_ = {r, a};
}

// The first Z word of a line in a drilling cycle, which has one: the depth
// the cycle drills to.
void Checker::takeCycleDepth() {
  std::size_t z = code_.find('Z');
  while (!followedByNumber(code_, z)) z = code_.find('Z', z + 1);
  std::size_t end = z + 1;
  while (end < code_.size() && end - z <= 9 && isNumberByte(code_[end])) ++end;
  cycleDepth_ = code_.substr(z + 1, end - z - 1);
}

void Checker::checkLowercase(std::int64_t number, bool inHead) {
  const auto holds = [this](char letter) { return code_.find(letter) != std::string::npos; };
  if (!holds('z') && (inHead || (!holds('x') && !holds('y')))) return;
  std::vector<std::string> words;
  for (std::size_t at = 0; at < code_.size(); ++at) {
    const char letter = code_[at];
    // x, y and z are neighbours in ASCII.
    const bool axis = inHead ? letter == 'z' : static_cast<unsigned char>(letter - 'x') < 3;
    if (!axis || (at > 0 && isLetter(code_[at - 1])) || !followedByNumber(code_, at)) continue;
    std::size_t end = at + 1;
    while (end < code_.size() && isNumberByte(code_[end])) ++end;
    words.emplace_back(code_.substr(at, end - at));
  }
  if (words.empty()) return;
  if (inHead)
    findings_.report(number, "lowercase-axis", [&] {
      return "the small " + words.front() + " does not end the head: only a capital Z does";
    });
  else
    findings_.report(number, "lowercase-axis", [&] {
      return "the small axis word" + std::string(words.size() == 1 ? " " : "s ") +
             joined(words, " ") + (words.size() == 1 ? " is" : " are") +
             " not read: only capital X, Y and Z count";
    });
}

// Each axis letter of the line followed by a number, as on most lines. An
// X or Y without one leaves its value 0, so one with another value has it;
// Z keeps no value, so its letter is looked behind.
[[gnu::always_inline]] inline bool Checker::axisWordsRead(std::string_view line,
                                                           const AxisStates& axes) {
  const auto numbered = [line](const AxisState& axis) {
    return axis.position == 0 ||
           followedByNumber(line, static_cast<std::size_t>(axis.position - 1));
  };
  const auto read = [&numbered](const AxisState& axis) {
    // A value of 0 or -0: all bits but the sign 0.
    return (std::bit_cast<std::uint32_t>(axis.value) << 1) != 0 || numbered(axis);
  };
  return read(axes[0]) && read(axes[1]) && numbered(axes[2]);
}

// A bore block of numbers that read whole, in work coordinates, with no
// comment and no incremental mode to tell of: most of them.
[[gnu::always_inline]] inline bool Checker::plainBoreBlock(std::string_view line,
                                                            const AxisStates& axes) {
  if (marks_.comment || (!blockDeleteTold_ && startsWithBlockDelete(line)) ||
      (gCodes_.low & machineMoves) != 0 || machineHeightLine_ != 0 ||
      (incremental_ && !incrementalReported_) || unitsToTell_ || modesToTell_ ||
      wordsTakenAny_ || cycleEndLine_ != 0 || watch_.line != 0 ||
      !wholeNumbers(axes[0].numberText, axes[1].numberText))
    return false;
  // The plunge depth mostly stays from block to block.
  if (!(axes[2].numberText == wholeZ_)) {
    if (!wholeNumber(axes[2].numberText)) return false;
    wholeZ_ = axes[2].numberText;
  }
  return true;
}

void Checker::checkAxisWords(std::int64_t number, std::string_view line, const AxisStates& axes) {
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const AxisState& axis = axes[i];
    if (axis.position == 0) continue;
    const auto at = static_cast<std::size_t>(axis.position - 1);
    if (followedByNumber(line, at) || (marks_.comment && letterInComment(axis, line, code_)))
      continue;
    reportAxisWord(number, line, axis, i < 2);
  }
}

void Checker::reportAxisWord(std::int64_t number, std::string_view line, const AxisState& axis,
                             bool position) {
  // The letter and what stands for its number: "X  16.339", "X[#1*2]".
  const auto at = static_cast<std::size_t>(axis.position - 1);
  std::size_t end = at + 1;
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  const std::string word = excerpt(line, at, std::min(end - at, excerptLength));
  const std::string effect =
      position ? "the converter takes " + axis.letter + " as 0 on this line"
      : axis.numberText.empty()
          ? "the plunge lines have no Z number"
          : "the plunge lines keep the earlier Z" + axis.numberText;
  findings_.report(number, "axis-not-number", [&] {
    return "\"" + word + "\": " + axis.letter + " is not followed by a number, so " + effect;
  });
}

// The axis words a comment gave the line, as its code alone does not: what
// the line gives without its comments beside what it gives. `word` is the
// move ("X62.5"), or for a letter without a number (cleared) the comment
// word it stands in ("EXPIRED").
std::vector<Checker::CommentWord> Checker::commentWords(std::string_view line,
                                                        const AxisStates& axes) {
  AxisStates withoutComments = before_;
  scanLine(withoutComments, code_);
  std::vector<CommentWord> words;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const AxisState& axis = axes[i];
    if (!letterInComment(axis, line, code_)) continue;
    if (!changedFrom(axis, withoutComments[i], i)) continue;
    const auto at = static_cast<std::size_t>(axis.position - 1);
    if (followedByNumber(line, at))
      words.push_back({i, axis.letter + axis.numberText, false});
    else if (i < 2)
      words.push_back({i, wordAround(line, at), true});
  }
  return words;
}

// A bore block that a comment's words changed.
void Checker::checkCommentLetters(std::int64_t number, std::string_view line,
                                  const AxisStates& axes) {
  std::vector<std::string> moves, words, zeroed;  // zeroed: "X0" for each cleared axis
  for (const CommentWord& word : commentWords(line, axes)) {
    const std::string& letter = axes[word.axis].letter;
    if (!word.cleared) {
      moves.push_back(word.word);
      continue;
    }
    words.push_back("the " + letter + " of the comment word \"" + word.word +
                    "\" is read as this line's " + letter + ", with the value 0");
    zeroed.push_back(letter + "0");
  }
  const std::string written = boreBlockAt(axes);
  if (!moves.empty())
    findings_.report(number, "commented-move", [&] {
      const bool one = moves.size() == 1;
      return "the axis word" + std::string(one ? " " : "s ") + joined(moves, " ") +
             " inside a comment " + (one ? "is" : "are") +
             " read as this line's: a bore block is written at " + written;
    });
  // The number text stays, so a bore block stands where the program is;
  // it is the distance to the last bore point that goes wrong.
  if (!words.empty())
    findings_.report(number, "comment-axis", [&] {
      return joined(words, "; ") + ": this line is measured as at " + joined(zeroed, " ") +
             ", so a bore block is written at " + written +
             ", and the lines after it measure from there";
    });
}

// On a line without a bore block the comment's words are kept for the bore
// block that takes them.
void Checker::keepCommentWords(std::int64_t number, std::string_view line,
                               const AxisStates& axes) {
  for (CommentWord& word : commentWords(line, axes)) {
    wordsTaken_[word.axis] = {number, std::move(word.word), word.cleared};
    wordsTakenAny_ = true;
  }
}

void Checker::forgetAxesGivenAgain(const AxisStates& axes) {
  wordsTakenAny_ = false;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    WordTaken& taken = wordsTaken_[i];
    if (taken.line == 0) continue;
    // The line's own letter, in its code or its comment, stands for the
    // axis now, and is checked as this line's.
    if (axes[i].position > 0)
      taken.line = 0;
    else
      wordsTakenAny_ = true;
  }
}

// The words of a G code that is no move, read as a position: the bore block
// they make, or the next one that takes them.
void Checker::checkNonMove(std::int64_t number, std::string_view line, const AxisStates& axes,
                           LineDecision decision) {
  const unsigned code = nonMoveCode(gCodes_);
  if (code == 0) return;
  std::vector<std::string> words;
  // A macro call's Z is mostly the depth or height the macro goes to,
  // where the bore blocks after it then plunge, as meant.
  const bool macro = code == 650 || code == 660;
  for (std::size_t i = 0; i < (macro ? 2 : axes.size()); ++i) {
    const AxisState& axis = axes[i];
    // A word that leaves the axis as it was moves nothing either way.
    if (axis.position == 0 || letterInComment(axis, line, code_) ||
        !followedByNumber(line, static_cast<std::size_t>(axis.position - 1)) ||
        !changedFrom(axis, before_[i], i))
      continue;
    words.push_back(axis.letter + axis.numberText);
    if (decision != LineDecision::boreBlock) {
      wordsTaken_[i] = {number, words.back(), false, code};
      wordsTakenAny_ = true;
    }
  }
  if (words.empty() || decision != LineDecision::boreBlock) return;
  findings_.report(number, "not-a-move", [&] {
    return nonMove(code) + " is no move, but its " + joined(words, " ") +
           (words.size() == 1 ? " is" : " are") + " read as a position: a bore block is written at " +
           boreBlockAt(axes);
  });
}

// A bore block whose axis a comment, or a G code that is no move, on an
// earlier line gave, and no line since.
void Checker::reportWordsTaken(std::int64_t number, const AxisStates& axes) {
  const std::string written = boreBlockAt(axes);
  // The moves by the comment lines they came from, in axis order.
  std::vector<std::string> moves, words, zeroed;
  std::string group;
  std::int64_t groupLine = 0;
  const auto closeGroup = [&] {
    if (!group.empty()) moves.push_back(group + " from the comment of line " + std::to_string(groupLine));
    group.clear();
  };
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const WordTaken& taken = wordsTaken_[i];
    if (taken.line == 0) continue;
    if (taken.nonMove != 0) {
      findings_.report(number, "not-a-move", [&] {
        return "this bore block takes " + taken.word + " from line " + std::to_string(taken.line) +
               ", " + nonMove(taken.nonMove) + ", which is no move: it is written at " + written;
      });
      continue;
    }
    if (taken.cleared) {
      words.push_back("the " + axes[i].letter + " of the comment word \"" + taken.word +
                      "\" (line " + std::to_string(taken.line) + ") is read as that line's " +
                      axes[i].letter + ", with the value 0");
      zeroed.push_back(axes[i].letter + "0");
      continue;
    }
    if (taken.line != groupLine) closeGroup();
    group += (group.empty() ? "" : " ") + taken.word;
    groupLine = taken.line;
  }
  closeGroup();
  if (!moves.empty())
    findings_.report(number, "commented-move", [&] {
      return "this bore block takes " + joined(moves, " and ") + ", read as " +
             (moves.size() == 1 ? "that line's" : "those lines'") + " own: it is written at " +
             written;
    });
  if (!words.empty())
    findings_.report(number, "comment-axis", [&] {
      return "this bore block is measured as at " + joined(zeroed, " ") + ": " +
             joined(words, "; ") + "; it is written at " + written;
    });
  wordsTaken_ = {};
  wordsTakenAny_ = false;
}

bool Checker::commentLetterTaken(std::string_view line, const AxisStates& axes) const {
  return letterInComment(axes[0], line, code_) || letterInComment(axes[1], line, code_) ||
         letterInComment(axes[2], line, code_);
}

void Checker::checkBoreBlock(std::int64_t number, std::string_view line, const AxisStates& axes) {
  if (watch_.line != 0) closeBoreWatch();
  if (!blockDeleteTold_ && startsWithBlockDelete(line)) {
    blockDeleteTold_ = true;
    findings_.add(number, "block-delete",
                  "this bore block comes from a line that the block delete switch skips when it "
                  "is on (/): the bore program drills it always");
  }
  if (wordsTakenAny_) reportWordsTaken(number, axes);
  if (marks_.comment && commentLetterTaken(line, axes)) checkCommentLetters(number, line, axes);
  if (unitsToTell_) tellUnits();
  if (modesToTell_) tellModes(number);
  // After the cycle the plunge lines keep its depth, until a line gives Z:
  // a move away at the height the cycle returned to becomes a hole, unless
  // the next cycle starts there. A G code that is no move has a finding of
  // its own.
  if (cycleEndLine_ != 0 && plungeAgainstDepth(axes[2].numberText, cycleDepth_) == 0 &&
      !holdsAny(gCodes_, nonMoveSet)) {
    watchPlace(number, axes, axes[2].numberText);
    watch_.park = true;
    watch_.parkCycle = cycleName_;
    watch_.parkCycleEnd = cycleEndLine_;
  }

  const bool noPosition = axes[0].numberText.empty() || axes[1].numberText.empty();
  // A plunge without a height that comment-depth told of already.
  const bool noHeight = axes[2].numberText.empty() && !depthFromComment_;
  if (noPosition || noHeight)
    findings_.report(number, "empty-word", [&] {
      std::vector<std::string> empty;
      if (noPosition) empty.push_back("its position line reads \"" + positionLine(axes) + "\"");
      if (noHeight)
        empty.push_back("its plunge line reads \"ZF" + settings_.workingFeedText +
                        "\", a plunge without a height");
      return "no line so far gave this bore block's axis a number: " + joined(empty, "; ");
    });

  checkOddNumbers(number, axes);
  checkMachineMove(number, axes);

  // A return's G91 (G91 G28 Z0.) says where it passes, not where it goes,
  // and machine-move tells of its bore block; one whose code gives no X or
  // Y (a comment's word moved it) moves by no increment.
  if (incremental_ && !incrementalReported_ && (gCodes_.low & machineMoves) == 0 &&
      (hasWordOf(axes[0]) || hasWordOf(axes[1]))) {
    incrementalReported_ = true;
    findings_.add(number, "incremental",
                  "this bore block's position " + positionLine(axes) +
                      " comes from incremental positions (G91 at line " +
                      std::to_string(incrementalLine_) + "), taken as absolute" +
                      (incrementalInHead_
                           ? "; the copied head also leaves the machine in G91, so it moves "
                             "by every bore block's numbers"
                           : ""));
  }
}

void Checker::checkOddNumbers(std::int64_t number, const AxisStates& axes) {
  const bool odd[3] = {!readWhole(axes[0].numberText), !readWhole(axes[1].numberText),
                       !readWhole(axes[2].numberText)};
  if (!odd[0] && !odd[1] && !odd[2]) return;
  findings_.report(number, "odd-number", [&] {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < axes.size(); ++i)
      if (odd[i])
        words.push_back(axes[i].letter + axes[i].numberText +
                        (i < 2 ? " (taken as " + shown(axes[i].value) + ")" : ""));
    std::string lines;
    if (odd[0] || odd[1]) lines = "its position line reads \"" + positionLine(axes) + "\"";
    if (odd[2])
      lines += (lines.empty() ? "its plunge line reads \"" : " and its plunge line \"") +
               ("Z" + axes[2].numberText + "F" + settings_.workingFeedText + "\"");
    return joined(words, ", ") + (words.size() == 1 ? " is not a number" : " are not numbers") +
           " as written: " + lines + ", which the machine may refuse or read otherwise";
  });
}

// Where the plunge lines' Z comes from: a line after the head that gives Z
// a number, in machine coordinates or not.
void Checker::followMachineHeight(std::int64_t number, std::string_view line,
                                  const AxisStates& axes) {
  const AxisState& z = axes[2];
  if (z.position == 0 || !followedByNumber(line, static_cast<std::size_t>(z.position - 1)))
    return;
  const double code = letterInComment(z, line, code_) ? 0 : machineMoveCode(gCodes_);
  machineHeightLine_ = code == 0 ? 0 : number;
  machineHeightCode_ = code;
}

void Checker::checkMachineMove(std::int64_t number, const AxisStates& axes) {
  const double code = machineMoveCode(gCodes_);
  if (code == 0 && machineHeightLine_ == 0) return;
  findings_.report(number, "machine-move", [&] {
    const std::string height = "Z" + axes[2].numberText;
    std::string message;
    if (code == 0)
      message = "the " + height + " of line " + std::to_string(machineHeightLine_) + ", " +
                machineMove(machineHeightCode_) + ", is taken as a plunge depth in work "
                "coordinates";
    else {
      message = machineMove(code) + " is taken as a bore point in work coordinates";
      if (machineHeightLine_ == number)
        message += ", and its " + height + " as the plunge depth";
      else if (machineHeightLine_ != 0)
        message += ", and the " + height + " of line " + std::to_string(machineHeightLine_) +
                   " (G" + shown(machineHeightCode_) + ") as its plunge depth";
    }
    return message + ": a bore block is written at " + positionLine(axes) + " " + height;
  });
}

void Checker::watchPlace(std::int64_t line, const AxisStates& axes, const NumberText& from) {
  watch_ = {};
  watch_.line = line;
  watch_.x = axes[0].value;
  watch_.y = axes[1].value;
  watch_.placeX = axes[0].numberText;
  watch_.placeY = axes[1].numberText;
  watch_.from = from;
  watch_.plungeRead = !from.empty() && wordNumber(from, watch_.plunge);
}

// A line after the head that is no bore block: the moves at the place
// watched, or a Z move that starts watching one.
void Checker::followBoreWatch(const AxisStates& axes, std::int64_t number) {
  // An arc at the place travels round its circle, a helix down too: no
  // hole of the program's own.
  if (watch_.line != 0 && !rapid_ &&
      (motion_ == Motion::clockwise || motion_ == Motion::counterclockwise)) {
    closeBoreWatch();
    return;
  }
  const float x = axes[0].value, y = axes[1].value;
  if (watch_.line != 0 && (x != watch_.x || y != watch_.y)) {
    // Moving on at depth within the step stays at the place: a slot no
    // longer than a hole is wide is drilled as one. Come up, the next
    // plunge is another hole.
    const double dx = double{x} - watch_.x, dy = double{y} - watch_.y;
    if (watch_.retracted || dx * dx + dy * dy > double{settings_.step} * settings_.step)
      closeBoreWatch();
  }
  if (watch_.line == 0) {
    // Before the first bore block the pass measures from the head's last
    // position, where no bore block stands; a Z move down elsewhere within
    // the step of the last bore point has none either. After the program's
    // end past-end tells what the lines there do.
    if (programEndLine_ != 0) return;
    const LastBore& place = lastBore_.line != 0 ? lastBore_ : headPlace_;
    if (x == place.x && y == place.y)
      watchPlace(place.line, axes, place.z);
    else if (x == before_[0].value && y == before_[1].value && hasWordOf(axes[2]))
      watchPlace(-2, axes, before_[2].numberText);
    else
      return;
  }
  if (cycleLine_) {
    // A cycle here drills the hole; deeper than the park move plunges it
    // tells itself, shallower the park move drills too deep.
    watch_.drilledHere = true;
    if (watch_.park && !cycleDepth_.empty() && plungeAgainstDepth(watch_.from, cycleDepth_) < 0)
      findings_.report(watch_.line, "drill-cycle", [&] {
        return "this bore block plunges to Z" + watch_.from + ", the depth of the drilling cycle " +
               watch_.parkCycle + " that line " + std::to_string(watch_.parkCycleEnd) +
               " ended, but the cycle " + cycleName_ + " of line " + std::to_string(number) +
               " drills here to Z" + cycleDepth_ + ": the hole is drilled too deep";
      });
    watch_.park = false;  // told once; the cycle drills the rest
    return;
  }
  // Only a straight Z move in work coordinates goes up or down from the
  // plunge: a helix down is no drilling, nor, for the plunge, a rapid move
  // down to an approach height.
  double z = 0;
  if (motion_ != Motion::linear || incremental_ || (gCodes_.low & machineMoves) != 0 ||
      holdsAny(gCodes_, nonMoveSet) || !watch_.plungeRead || !hasWordOf(axes[2]) ||
      axes[2].numberText.empty() || !wordNumber(axes[2].numberText, z))
    return;
  const double plunge = watch_.plunge;
  // The lowest a feed move takes the tool there, and whether it came up
  // from there again: out of the hole, to the height it plunged from or
  // above the work's top (Z0) where that lies lower. Backing off in the
  // hole and cutting on from there is no hole.
  if (!rapid_ && (watch_.lowLine == 0 || z < watch_.lowValue)) {
    watch_.lowLine = number;
    watch_.lowZ = axes[2].numberText;
    watch_.lowValue = z;
    watch_.retracted = false;
  } else if (watch_.lowLine != 0 && z > watch_.lowValue && z >= std::min(plunge, 0.0)) {
    watch_.retracted = true;
  }
}

// When the program leaves the place watched.
void Checker::closeBoreWatch() {
  const BoreWatch watched = std::exchange(watch_, {});
  const bool drilled = watched.lowLine != 0 && watched.retracted;
  // Of a park move's place, only a plunge below the work's top is drilling.
  const bool parkDrilled = drilled && watched.lowValue < 0;
  // A park move where the program drills as deep itself is its hole.
  if (watched.park && !watched.drilledHere &&
      !(watched.lowLine != 0 && watched.lowValue <= watched.plunge))
    findings_.report(watched.line, "drill-cycle", [&] {
      return "this bore block plunges to Z" + watched.from + ", the depth of the drilling cycle " +
             watched.parkCycle + " that line " + std::to_string(watched.parkCycleEnd) +
             " ended: no line since gave Z, and the program " +
             (parkDrilled ? "drills here only to Z" + watched.lowZ + " (line " +
                                std::to_string(watched.lowLine) + ")"
                          : std::string("only moves here"));
    });
  // A plunge that goes on to cut elsewhere is no hole of its own.
  if (!drilled || !(watched.lowValue < watched.plunge)) return;
  drillMovesTold_ = true;
  const std::string place = "X" + std::string(watched.placeX) + "Y" + std::string(watched.placeY);
  if (watched.line < 0)
    findings_.report(watched.lowLine, "drill-moves", [&] {
      return "the program drills " +
             (watched.line == -1 ? "the head's last position " + place
                                 : place + " (within the step of " +
                                       (lastBore_.line != 0
                                            ? "the bore block of line " +
                                                  std::to_string(lastBore_.line)
                                            : std::string("the head's last position")) +
                                       ")") +
             " with Z moves of its own, down to Z" + watched.lowZ +
             ", but no bore block stands there: the hole is " +
             // The copied head may have gone down into it.
             (watched.line == -1 && watched.plungeRead && watched.plunge < 0
                  ? "drilled only to Z" + watched.from + ", where the head leaves the tool"
                  : std::string("not drilled"));
    });
  else
    findings_.report(watched.line, "drill-moves", [&] {
      return "this bore block plunges to Z" + watched.from +
             ", the last Z before it, but the program drills here with Z moves of its own, down "
             "to Z" + watched.lowZ + " (line " + std::to_string(watched.lowLine) +
             "): the hole is not drilled to that depth";
    });
}

// The count of holes a line in a drilling cycle asks for: its L, or its K
// except in a peck cycle, where some controls take K for a peck's depth.
Checker::CycleRepeats Checker::cycleRepeats() const {
  CycleRepeats repeats;
  if (marks_.letterPlaces == 0) return repeats;
  if (wordValue(code_, 'L', repeats.count)) {
    repeats.letter = 'L';
  } else if (cycleName_ != "G73" && cycleName_ != "G83" && wordValue(code_, 'K', repeats.count)) {
    repeats.letter = 'K';
  }
  return repeats;
}

void Checker::checkCycle(std::int64_t number, const AxisStates& axes, LineDecision decision) {
  if (const CycleRepeats repeats = cycleRepeats(); repeats.letter != 0) {
    const double count = repeats.count;
    const std::string word = repeats.letter + shown(count);
    // K0 keeps the cycle's data and drills nothing: the line's place is no hole.
    if (count == 0) {
      if (decision == LineDecision::boreBlock)
        findings_.report(number, "drill-cycle", [&] {
          return word + " makes the drilling cycle " + cycleName_ +
                 " take its data here without drilling, but the bore block drills " +
                 boreBlockAt(axes);
        });
      return;
    }
    // In incremental mode each repeat moves on by the line's X and Y; with
    // neither it drills the same place again.
    const bool movesOn = (hasWordOf(axes[0]) && axes[0].value != 0) ||
                         (hasWordOf(axes[1]) && axes[1].value != 0);
    if (incremental_ && movesOn && count >= 2 && count == std::floor(count))
      findings_.report(number, "drill-cycle", [&] {
        return word + " repeats the drilling cycle " + cycleName_ + " " + shown(count) +
               " times, each hole the line's X and Y on from the one before in incremental "
               "mode (G91), but the bore program drills " +
               (decision == LineDecision::boreBlock ? "one hole" : "no hole") + " for the line";
      });
  }
  if (cycleDepth_.empty()) return;
  const std::string depth = "Z" + cycleDepth_;
  if (decision == LineDecision::boreBlock && !tappingTold_ &&
      (cycleName_ == "G84" || cycleName_ == "G74" || cycleName_.starts_with("G84."))) {
    tappingTold_ = true;
    findings_.add(number, "tapping",
                  "the tapping cycle " + cycleName_ +
                      " turns the spindle back at the bottom of each hole, at a feed that follows "
                      "the thread's pitch, but the bore blocks plunge at the working feed F" +
                      settings_.workingFeedText +
                      " and come out again with the spindle turning on: a tap would break");
  }
  if (decision == LineDecision::boreBlock) {
    if (plungeAgainstDepth(axes[2].numberText, cycleDepth_) != 0)
      findings_.report(number, "drill-cycle", [&] {
        return "the bore block plunges to Z" + axes[2].numberText +
               ", the last Z before it, not to the depth " + depth + " of the drilling cycle " +
               cycleName_;
      });
    return;
  }
  // No bore block here: the hole's drilled by the one before, if that one
  // stands at this very place and goes as deep. Else none drills it: the
  // line is within the step of the last bore block, or no bore block has
  // been written yet (the hole was positioned in the head).
  const bool drillsHere = cycleLine_ || hasAxisWord(code_, 'X') || hasAxisWord(code_, 'Y');
  if (!drillsHere) return;
  const bool boreBlockHere =
      lastBore_.line != 0 && lastBore_.x == axes[0].value && lastBore_.y == axes[1].value;
  if (boreBlockHere && plungeAgainstDepth(lastBore_.z, cycleDepth_) > 0)
    findings_.report(number, "drill-cycle", [&] {
      return "the drilling cycle " + cycleName_ + " drills " + positionLine(axes) + " to " + depth +
             ", but the bore block there (line " + std::to_string(lastBore_.line) +
             ") plunges to Z" + lastBore_.z + ": the hole is not drilled to depth";
    });
  else if (!boreBlockHere)
    findings_.report(number, "drill-cycle", [&] {
      return "the drilling cycle " + cycleName_ + " drills " + positionLine(axes) + " to " + depth +
             ", but no bore block stands there" +
             (lastBore_.line != 0 ? " (it is within the step of the bore block of line " +
                                        std::to_string(lastBore_.line) + ")"
                                  : " (it is within the step of the head's last position)") +
             ": the hole is not drilled";
    });
}

// Whether the code holds the axis letter with a number behind it, most
// often seen at the letter the scanner took.
inline bool Checker::hasWordOf(const AxisState& axis) const {
  if (axis.position == 0) return false;  // the letter stands nowhere in the line
  if (!marks_.comment && followedByNumber(code_, static_cast<std::size_t>(axis.position - 1)))
    return true;
  return hasAxisWord(code_, axis.letter[0]);
}

[[gnu::always_inline]] inline Checker::ArcEnds Checker::arcEnds(const AxisStates& axes) const {
  if (!incremental_) return {before_[0].value, before_[1].value, axes[0].value, axes[1].value};
  return incrementalArcEnds(axes);
}

// After G91 the arc's X and Y words are its move, from where the tool
// stands; an axis without a word does not move.
Checker::ArcEnds Checker::incrementalArcEnds(const AxisStates& axes) const {
  return {0, 0, hasWordOf(axes[0]) ? axes[0].value : 0.0, hasWordOf(axes[1]) ? axes[1].value : 0.0};
}

void Checker::checkArc(std::int64_t number, const AxisStates& axes) {
  // An arc with no word of X, Y, I or J moves nowhere; an I or J word has
  // the letter with a number behind it.
  ArcWords words = arcWords(code_, marks_.letterPlaces);
  if (!words.hasI && !words.hasJ && !hasWordOf(axes[0]) && !hasWordOf(axes[1]) &&
      !hasAxisWord(code_, 'I') && !hasAxisWord(code_, 'J'))
    return;
  const bool clockwise = motion_ == Motion::clockwise;
  const auto [sx, sy, ex, ey] = arcEnds(axes);
  // After G90.1 the centre is a position: from here on it is measured
  // from the arc's start, as after G91.1.
  if (absoluteCentres_) {
    words.i -= words.hasI ? sx : 0;
    words.j -= words.hasJ ? sy : 0;
  }
  // Followed in short moves, an arc within the step of its start all
  // round, or shorter than two steps, would give no bore point along it
  // either: at most one, less than a step before its end.
  const double step = alongTheArc * settings_.step;
  bool longer;
  if (words.hasI || words.hasJ) {
    const Measure measure = compareAroundCentre(words.i, words.j, clockwise, sx, sy, ex, ey, step);
    if (measure == Measure::notLonger) return;
    longer = measure == Measure::longer || arcLength(words, clockwise, sx, sy, ex, ey, step) > step;
  } else if (!(words.hasR && words.r != 0) && step > 0) {
    // Measured by its chord, whose square settles the comparison with the
    // step but near it: the root only for the message.
    constexpr double margin = 1e-9;
    const double dx = ex - sx, dy = ey - sy, square = dx * dx + dy * dy;
    if (square < step * step * (1 - margin)) return;
    longer = square > step * step * (1 + margin) ||
             arcLength(words, clockwise, sx, sy, ex, ey, step) > step;
  } else {
    longer = 2 * std::fabs(words.r) > settings_.step &&
             arcLength(words, clockwise, sx, sy, ex, ey, step) > step;
  }
  if (longer) countArc(number, axes, words, clockwise);
}

// A line of an arc without a letter from G to R and without a comment, as
// most are, the step above 0: what checkArc makes of it, without looking
// for words the line cannot hold.
[[gnu::always_inline]] inline void Checker::checkChord(std::int64_t number,
                                                       const AxisStates& axes) {
  if (!hasWordOf(axes[0]) && !hasWordOf(axes[1])) return;
  const bool clockwise = motion_ == Motion::clockwise;
  const double sx = before_[0].value, sy = before_[1].value;
  const double ex = axes[0].value, ey = axes[1].value;
  const double step = alongTheArc * settings_.step;
  constexpr double margin = 1e-9;
  const double dx = ex - sx, dy = ey - sy, square = dx * dx + dy * dy;
  if (square < step * step * (1 - margin)) return;
  if (square > step * step * (1 + margin) || arcLength({}, clockwise, sx, sy, ex, ey, step) > step)
    countArc(number, axes, {}, clockwise);
}

inline void Checker::countArc(std::int64_t number, const AxisStates& axes, const ArcWords& words,
                              bool clockwise) {
  if (arcs_.open) {
    ++arcs_.count;
    arcs_.lastLine = number;
    return;
  }
  reportArc(number, axes, words, clockwise);
}

void Checker::reportArc(std::int64_t number, const AxisStates& axes, const ArcWords& words,
                        bool clockwise) {
  arcs_.open = findings_.report(number, "arc", [&] {
    const auto [sx, sy, ex, ey] = arcEnds(axes);
    const double length = arcLength(words, clockwise, sx, sy, ex, ey, settings_.step);
    return std::string("the arc (") + (clockwise ? "G2" : "G3") + ") to " + positionLine(axes) +
           " is " + shown(length) +
           " long but counts only by its end point: no bore point lies along it";
  }) && findings_.keepsCounting();
}

}  // namespace iso2tlv
