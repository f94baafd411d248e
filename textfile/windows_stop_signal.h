#pragma once

#include <windows.h>

namespace iso2tlv {

// An event set at every stop, for a key read that waits on it beside the
// console's input: the read then returns at once. Auto-reset, so the wait
// that sees it takes it. Made by the first StopHandlers and kept for
// the life of the process, since the console's handler thread may set it at
// any moment.
HANDLE stopWakeEvent();

}  // namespace iso2tlv
