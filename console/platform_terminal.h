#pragma once

#include <memory>

#include "console/terminal.h"

namespace iso2tlv {

// The user's terminal as the platform the program is built for offers it
// (the tty on POSIX, the console window on Windows), not yet open; nullptr
// when standard input and output are not one.
std::unique_ptr<Terminal> platformTerminal();

}  // namespace iso2tlv
