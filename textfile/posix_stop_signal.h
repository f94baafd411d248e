#pragma once

namespace iso2tlv {

// A stop also writes a byte to this descriptor, the non-blocking write end of
// a pipe whose read end a poll waits on beside the keyboard: the key read
// then returns at once. -1 for none; the end of a StopHandlers sets none.
void wakeOnStop(int pipeWriteEnd);

}  // namespace iso2tlv
