#include "textfile/windows_stop_signal.h"

#include <windows.h>

#include <memory>

#include "textfile/stop_signal.h"

namespace iso2tlv {
namespace {

// How long a close, a logoff or a shutdown waits for the run to end before
// it lets Windows end the process: Windows itself allows 5 s after a close,
// and as long or less at a logoff or shutdown.
constexpr DWORD kRunEndWaitMs = 4500;

// What the console's handler reaches: Windows runs it on a thread of its
// own, so it can reach nothing but namespace-scope state. The events are
// made once and never closed, as that thread may use them at any time.
struct StopLink {
  std::atomic<bool> ownRequest{false};
  std::atomic<int> handlersSetting{0};  // handlers between taking the link and setting its flag
  HANDLE wake = nullptr;       // auto-reset: set at every stop
  HANDLE runEnded = nullptr;   // manual-reset: set once the run has given back the handling
};
StopLink stopLink;

}  // namespace

constinit std::atomic<std::atomic<bool>*> stopRequestLink{&stopLink.ownRequest};

namespace {

// Ctrl-C and Ctrl-Break only ask for the stop. A close, a logoff or a
// shutdown asks for it too, but the process ends as soon as this returns:
// it waits for the run to act on the request, that is to close its files
// after the whole bore blocks and give the console back.
BOOL WINAPI onControlEvent(DWORD event) {
  ++stopLink.handlersSetting;
  stopRequestLink.load()->store(true);
  --stopLink.handlersSetting;
  SetEvent(stopLink.wake);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      WaitForSingleObject(stopLink.runEnded, kRunEndWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Whether the handler went in, in front of the handlers found.
struct StopHandlers::Found {
  bool installed = false;
};

// A reader of standard output that went away shows on Windows as a failed
// write, not as an event, and whether a caller set Ctrl-C aside (a new
// process group, or its own choice, which the process inherits) cannot be
// asked. Batch mode leaves it as it is; the dialogue turns Ctrl-C on, since
// the operator's break key must work, and leaves it on: the process ends
// after the dialogue.
StopHandlers::StopHandlers(StopsCaught caught) : found_(std::make_unique<Found>()) {
  if (caught == StopsCaught::breakEndAndHangup) SetConsoleCtrlHandler(nullptr, FALSE);
  if (stopLink.wake == nullptr) {
    stopLink.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stopLink.runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  stopLink.ownRequest.store(false);
  ResetEvent(stopLink.wake);
  ResetEvent(stopLink.runEnded);
  // Added in front of the handlers found, which it hides while installed.
  found_->installed = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
}

StopHandlers::~StopHandlers() {
  if (found_->installed) SetConsoleCtrlHandler(onControlEvent, FALSE);
  linkStopRequest(nullptr);
  // A close waiting in the handler may let the process end now.
  if (stopLink.runEnded != nullptr) SetEvent(stopLink.runEnded);
}

// A handler on its own thread may have taken the old link just before
// and not set its flag yet: it is waited out, so that the flag's owner may
// go once this returns. A handler that comes in later takes the new link.
void linkStopRequest(std::atomic<bool>* request) {
  stopRequestLink.store(request != nullptr ? request : &stopLink.ownRequest);
  while (stopLink.handlersSetting.load() != 0) SwitchToThread();
}

HANDLE stopWakeEvent() { return stopLink.wake; }

// A console program without a handler of its own is ended by Ctrl-C,
// Ctrl-Break and a close alike with STATUS_CONTROL_C_EXIT, which cmd shows
// as -1073741510: a caller that tests for it sees the break.
[[noreturn]] void endByStop() { ExitProcess(STATUS_CONTROL_C_EXIT); }

}  // namespace iso2tlv
