#pragma once

#include <cstdint>

#include "convert/conversion.h"
#include "convert/conversion_settings.h"

namespace iso2tlv {

class Console;
class TextFileTable;

// Whether a raised failure goes to the error report, and whether one runs.
enum class TrapState { disarmed, armed, handling };

// Everything the dialogue keeps for one run, owned by its caller so that
// each run (and each test) starts from a fresh one.
struct ConverterState {
  ConversionSettings settings;
  Conversion conversion;
  TrapState trap = TrapState::disarmed;
  std::int16_t errorCode = 0;
};

// Back to the start state: files closed, every number 0, every text empty,
// the axis letter table empty, trap disarmed, no break pending. The screen
// and the cursor stay as they are.
void fullReset(Console& console, TextFileTable& files, ConverterState& state);

// The interactive converter: banner, five entries, both passes and the final
// report, starting again after every failure. Returns the exit code, 0; a
// break ends it by the BreakExit that Console::checkBreak throws.
int runDialogue(Console& console, TextFileTable& files, ConverterState& state);

}  // namespace iso2tlv
