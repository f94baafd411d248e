#pragma once

#include <atomic>
#include <memory>

namespace iso2tlv {

// The requests to stop that reach the program from outside: the break key
// (Ctrl-C), an end request (kill, a shutdown), the terminal going away (a
// hangup, the window closed, a logoff), and for a program whose output may go
// down a pipe, the pipe's reader going away. A request only sets a flag (and
// wakes a waiting key read): the program acts on it where it looks. Blocking
// calls are not resumed after it, so a read that waits returns early.

// Which requests are caught. Where the output is the program's product and
// its caller (a shell, a script, nohup) may have set signals aside (batch
// mode): every one the caller left, standard output's reader going away
// among them; one it ignored stays ignored. Where an operator's break key
// must always work (the dialogue): the break key, an end request and a
// hangup, whatever the caller set, and a closed pipe left as found. The
// caller's ignoring is known where the platform tells it (POSIX).
enum class StopsCaught { allTheCallerLeft, breakEndAndHangup };

// The requests caught while it lives, from a start with the stop request
// cleared. One at a time, owned by the main flow (batch mode) or by the
// terminal (the dialogue), which keeps the handling found with it.
class StopHandlers {
 public:
  explicit StopHandlers(StopsCaught caught);
  StopHandlers(const StopHandlers&) = delete;
  StopHandlers& operator=(const StopHandlers&) = delete;
  // Gives back the handling found, and unlinks a linked request.
  ~StopHandlers();

 private:
  struct Found;  // as the platform tells it
  std::unique_ptr<Found> found_;
};

// While linked, a stop sets request instead of the module's own flag, and
// stopRequested reads it: the dialogue's break request, which the dialogue
// also clears. nullptr goes back to the module's own flag, as the terminal
// does before its request's owner goes away.
void linkStopRequest(std::atomic<bool>* request);

// Where the flag a stop sets is: the module's own or the request linked;
// never null, and changed by linkStopRequest alone. Here so that
// stopRequested, asked on every line of a conversion, is two loads in the
// pass's loop.
extern std::atomic<std::atomic<bool>*> stopRequestLink;

// True once a stop has been requested. Safe in a signal handler.
inline bool stopRequested() { return stopRequestLink.load()->load(); }

// Ends the process the way the latest request would have ended it without a
// handler, so that its caller sees how it ended (a shell reports 130 for the
// break key). Only after a stop was requested.
[[noreturn]] void endByStop();

}  // namespace iso2tlv
