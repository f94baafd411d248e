#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "textfile/posix_stop_signal.h"
#include "textfile/stop_signal.h"

namespace iso2tlv {
namespace {

// Ctrl-C arrives as SIGINT, an end request as SIGTERM, a terminal gone as
// SIGHUP, and a pipe's reader gone as SIGPIPE at the next write.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What the handler reaches: it can reach nothing but namespace-scope state.
struct StopLink {
  std::atomic<bool> ownRequest{false};
  std::atomic<int> signal{0};  // the latest stop signal, 0 before any
  std::atomic<int> wakeDescriptor{-1};
};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");
StopLink stopLink;

}  // namespace

constinit std::atomic<std::atomic<bool>*> stopRequestLink{&stopLink.ownRequest};

namespace {

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  stopLink.signal.store(signal);
  stopRequestLink.load()->store(true);
  const int wake = stopLink.wakeDescriptor.load();
  if (wake >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);  // a full pipe is awake already
  }
  errno = savedErrno;
}

}  // namespace

// The handling found for each of kStopSignals, and whether it was replaced.
struct StopHandlers::Found {
  struct sigaction actions[std::size(kStopSignals)] = {};
  bool caught[std::size(kStopSignals)] = {};
};

StopHandlers::StopHandlers(StopsCaught caught) : found_(std::make_unique<Found>()) {
  stopLink.ownRequest.store(false);
  stopLink.signal.store(0);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a stop must end a wait at once
  action.sa_handler = onStopSignal;
  const bool callerDecides = caught == StopsCaught::allTheCallerLeft;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (kStopSignals[i] == SIGPIPE && !callerDecides) continue;
    // Ignored at the start, as nohup leaves a hangup, a shell's background
    // job Ctrl-C, or a caller that wants a closed pipe as a failed write.
    sigaction(kStopSignals[i], nullptr, &found_->actions[i]);
    const struct sigaction& was = found_->actions[i];
    const bool ignored = (was.sa_flags & SA_SIGINFO) == 0 && was.sa_handler == SIG_IGN;
    found_->caught[i] = !(ignored && callerDecides);
    if (found_->caught[i]) sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopHandlers::~StopHandlers() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (found_->caught[i]) sigaction(kStopSignals[i], &found_->actions[i], nullptr);
  }
  linkStopRequest(nullptr);
  stopLink.wakeDescriptor.store(-1);
}

void linkStopRequest(std::atomic<bool>* request) {
  stopRequestLink.store(request != nullptr ? request : &stopLink.ownRequest);
}

void wakeOnStop(int pipeWriteEnd) { stopLink.wakeDescriptor.store(pipeWriteEnd); }

[[noreturn]] void endByStop() {
  const int signal = stopLink.signal.load();
  struct sigaction byDefault {};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
  // Not ended by it (a signal whose default is to be ignored, or one that
  // is blocked): the exit code a shell gives for it.
  std::_Exit(128 + signal);
}

}  // namespace iso2tlv
