#include "console/tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "console/platform_terminal.h"
#include "textfile/failure.h"
#include "textfile/posix_stop_signal.h"
#include "textfile/stop_signal.h"

namespace iso2tlv {
namespace {

// Where the job-control handlers leave their news: a handler can reach
// nothing but namespace-scope state. Set before the handlers are installed
// and cleared after they are gone. The break, end and hangup signals are the
// stop module's; it sets the console's break request and writes to the same
// wake pipe.
struct SignalLink {
  std::atomic<int> wakeFd{-1};      // write end of the self-pipe that wakes readKey
  std::atomic<int> wakeReadFd{-1};  // and its read end, which a wait for the terminal watches too
  std::atomic<int> outputFd{-1};    // where the screen goes
  // Set by a SIGWINCH, and after a Ctrl-Z: the whole screen is drawn again.
  std::atomic<bool> resized{false};
  // True while the terminal is in the program's modes: from open until
  // close, except while a Ctrl-Z has it given back. A run that ends while
  // it is false leaves the terminal alone: it is the shell's then.
  std::atomic<bool> held{false};
  // For a Ctrl-Z: the modes the terminal was found in, and the raw ones to
  // take again on continuing (nullptr once the terminal is being closed).
  std::atomic<const termios*> foundModes{nullptr};
  std::atomic<const termios*> rawModes{nullptr};
  // Where the shell is to go on while the program is stopped, as the
  // composer's handBackRow tells it.
  std::atomic<int> handBackRow{0};
};
static_assert(std::atomic<const termios*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers need lock-free atomics");
SignalLink signalLink;

// Ctrl-Z (SIGTSTP) gives the terminal back while the program is stopped; a
// resize (SIGWINCH) has the screen drawn again, and so does a continue
// (SIGCONT) after a stop the program did not see coming (SIGSTOP).
constexpr int kJobSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// How long the rest of an escape sequence may take after its ESC before the
// ESC counts as the Esc key: far longer than a terminal needs to send one
// sequence, far shorter than a person needs to press the next key.
constexpr int kSequenceWaitMs = 50;

// How long a terminal may take nothing, once a stop came, before the run
// ends without the rest of its frames: a slow line (a serial terminal, a
// slow ssh session) takes something well within it, a frozen reader never.
constexpr int kStopWaitMs = 1000;

void wakeReader() {
  const int fd = signalLink.wakeFd.load();
  if (fd < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);  // a full pipe is awake already
}

void drainWakePipe() {
  char drained[16];
  while (::read(signalLink.wakeReadFd.load(), drained, sizeof drained) > 0) {
  }
}

// True unless another process group has the terminal's foreground: the
// shell, after a Ctrl-Z, or with the program started in the background. A
// terminal that is not the program's controlling one has no foreground.
bool inForeground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground == -1 || foreground == getpgrp();
}

// tcsetattr, again when a signal broke off its wait for the output to
// drain (a serial line can take long): the modes must not stay as they
// were. A stop ends that wait: the modes are set at once, or, in the
// background, where each try is stopped by SIGTTOU again, not at all: they
// are the shell's then. Safe in a signal handler.
int setModes(int when, const termios& modes) {
  for (;;) {
    if (tcsetattr(STDIN_FILENO, when, &modes) == 0) return 0;
    if (errno != EINTR) return -1;
    if (stopRequested()) return inForeground() ? tcsetattr(STDIN_FILENO, TCSANOW, &modes) : -1;
  }
}

enum class Sent { whole, stopped, failed };

// Writes bytes to the terminal whole, waiting while its reader is slow, but
// once a stop has been requested (or `stopping` says one came) only while
// it takes something now and then: a terminal whose reader is frozen (a
// hung ssh session) must not hold up the end of the run. Without waiting,
// it sends only what the terminal takes at once. Safe in a signal handler.
Sent sendToTerminal(std::string_view bytes, bool waiting, bool stopping = false) {
  const int fd = signalLink.outputFd.load();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0 || (errno != EINTR && errno != EAGAIN)) return Sent::failed;
    if (!waiting) return Sent::stopped;
    const bool ending = stopping || stopRequested();
    if (errno == EAGAIN || ending) {
      // The wake pipe ends the wait for a stop that comes after the look
      // at the request; readKey looks at the requests again before it
      // waits on the pipe itself.
      pollfd waits[2] = {{fd, POLLOUT, 0}, {signalLink.wakeReadFd.load(), POLLIN, 0}};
      const int ready = poll(waits, 2, ending ? kStopWaitMs : -1);
      if (ready == 0) return Sent::stopped;
      if (ready > 0 && waits[1].revents != 0) drainWakePipe();
    }
  }
  return Sent::whole;
}

void onResizeSignal(int) {
  const int savedErrno = errno;
  signalLink.resized.store(true);
  wakeReader();
  errno = savedErrno;
}

void onSuspendSignal(int);

void installSuspendHandler() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onSuspendSignal;
  sigaction(SIGTSTP, &action, nullptr);
}

// What close does, from a handler, which cannot ask the composer for its
// frame (it fills a string on the heap): the same hand-back, then the modes
// as found. Keys typed for the converter are not handed to the shell.
void handBackTerminal() {
  signalLink.held.store(false);
  sendToTerminal(ScreenComposer::handBackTo(signalLink.handBackRow.load()).text(), true);
  if (const termios* found = signalLink.foundModes.load()) setModes(TCSAFLUSH, *found);
}

// Stops the process the way SIGTSTP's default does, and returns once it
// has been continued.
void stopUntilContinued() {
  struct sigaction byDefault {};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &byDefault, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  installSuspendHandler();
}

// Ctrl-Z: the terminal is given back, then the process stops. Continued in
// the foreground (fg), it takes raw mode again and has the whole screen
// drawn anew, whatever the shell printed meanwhile; continued in the
// background (bg) it stops again at once, as it cannot run without its
// terminal. A break that came meanwhile ends the run with the terminal left
// as found.
void onSuspendSignal(int) {
  const int savedErrno = errno;
  handBackTerminal();
  // A stop that came meanwhile (the shell's kill sends SIGTERM and SIGCONT
  // to a stopped job) ends the run, with the terminal left to the shell.
  while (!stopRequested()) {
    stopUntilContinued();
    const termios* raw = signalLink.rawModes.load();
    if (raw == nullptr || stopRequested()) break;
    if (inForeground()) {
      if (setModes(TCSADRAIN, *raw) == 0) signalLink.held.store(true);
      signalLink.resized.store(true);
      break;
    }
  }
  wakeReader();
  errno = savedErrno;
}

// Continued after a stop that gave nothing back (kill -STOP): a job-control
// shell has set its own modes meanwhile and printed over the screen, so raw
// mode is taken again, without waiting for the output to drain, and the
// whole screen drawn anew. After a Ctrl-Z the terminal is not held here:
// the suspend handler takes it again itself.
void onContinueSignal(int) {
  const int savedErrno = errno;
  const termios* raw = signalLink.rawModes.load();
  if (signalLink.held.load() && raw != nullptr && inForeground()) {
    setModes(TCSANOW, *raw);
    signalLink.resized.store(true);
    wakeReader();
  }
  errno = savedErrno;
}

using SignalHandler = void (*)(int);
SignalHandler handlerFor(int signal) {
  switch (signal) {
    case SIGWINCH: return onResizeSignal;
    case SIGTSTP: return onSuspendSignal;
    default: return onContinueSignal;
  }
}

// The terminal's output on a file description of the program's own, which
// does not block, so that a wait for a frozen reader can be ended; standard
// output, whose description the shell shares, keeps its flags. Where the
// terminal cannot be opened again by name, standard output itself, whose
// writes a stop breaks off but for a moment's race.
int openOutput() {
  const char* name = ttyname(STDOUT_FILENO);
  const int fd = name == nullptr ? -1 : ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return fd >= 0 ? fd : STDOUT_FILENO;
}

}  // namespace

std::unique_ptr<Terminal> platformTerminal() {
  if (!TtyTerminal::available()) return nullptr;
  return std::make_unique<TtyTerminal>();
}

TtyTerminal::TtyTerminal() : composer_(GlyphTable::forUserLocale()) {}

TtyTerminal::~TtyTerminal() { close(); }

bool TtyTerminal::available() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

void TtyTerminal::open(std::atomic<bool>& breakRequest) {
  if (open_) return;
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) raiseError(error::platformFailure);
  raw_ = saved_;
  // ISIG stays on: Ctrl-C then raises SIGINT at any moment, also while no
  // key is being read (during a conversion pass), and the suspend key
  // (Ctrl-Z) raises SIGTSTP, whose handler gives the terminal back first.
  // Ctrl-\ is switched off: it would kill the program without giving the
  // terminal back.
  raw_.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  // Without NOFLSH the Ctrl-C would also throw away a frame still on its way
  // to the screen; the typeahead goes when the break is acted on.
  raw_.c_lflag |= NOFLSH;
  raw_.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw_.c_cc[VINTR] = 3;  // Ctrl-C, whatever the user's stty says
  raw_.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) raiseError(error::platformFailure);
  outputFd_ = openOutput();
  outputStalled_ = false;
  // The handlers come first: a Ctrl-C or SIGTERM that arrived between the
  // switch to raw mode and their installation would kill the program with
  // the terminal left raw.
  breakRequest_ = &breakRequest;
  installSignalHandlers();
  // Keys typed while the program starts stay for the first entry. Started
  // in the background (iso2tlv &), the program is stopped here until it is
  // brought to the foreground.
  if (setModes(TCSADRAIN, raw_) != 0) {
    const bool stopped = stopRequested();
    restoreSignalHandlers();
    breakRequest_ = nullptr;
    closeDescriptors();
    // Ended meanwhile (kill %1): nothing of the run has begun, and the
    // terminal is the shell's. The process ends as the stop ends any
    // program.
    if (stopped) endByStop();
    raiseError(error::platformFailure);
  }
  signalLink.held.store(true);
  open_ = true;

  decoder_.reset();
  inputLength_ = inputTaken_ = 0;
  takeNewSize();
  send(composer_.start());
}

void TtyTerminal::close() {
  if (!open_) return;
  open_ = false;
  // A stop that ends the run is heeded to the end, where the request it set
  // is no longer linked.
  const bool stopping = stopRequested();
  // From here a break only wakes: the request's owner may be gone already
  // when the destructor closes. A Ctrl-Z gives the terminal back and leaves
  // it so.
  linkStopRequest(nullptr);
  breakRequest_ = nullptr;
  signalLink.rawModes.store(nullptr);
  if (holdsTerminal()) {
    // A stop ended a wait for a frozen reader: the frames still queued for
    // it go, the hand-back is sent as far as it is taken at once. With a
    // stop the reader may have frozen since the last frame: the hand-back
    // waits for it as a stop lets it, and the modes are set without waiting
    // for the output to drain.
    if (outputStalled_) tcflush(STDIN_FILENO, TCOFLUSH);
    // The screen stays for the shell to go on below it.
    sendToTerminal(composer_.handBack(), !outputStalled_, stopping);
    // Keys typed into the converter are not handed on to the shell.
    const bool atOnce = outputStalled_ || stopping;
    setModes(atOnce ? TCSANOW : TCSAFLUSH, saved_);
    if (atOnce) tcflush(STDIN_FILENO, TCIFLUSH);
  }
  signalLink.held.store(false);
  restoreSignalHandlers();
  closeDescriptors();
}

bool TtyTerminal::holdsTerminal() const { return signalLink.held.load() && inForeground(); }

void TtyTerminal::closeDescriptors() {
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
  if (outputFd_ != STDOUT_FILENO) ::close(outputFd_);
  outputFd_ = -1;
}

void TtyTerminal::installSignalHandlers() {
  signalLink.resized.store(false);
  signalLink.held.store(false);
  signalLink.wakeFd.store(wakePipe_[1]);
  signalLink.wakeReadFd.store(wakePipe_[0]);
  signalLink.outputFd.store(outputFd_);
  signalLink.foundModes.store(&saved_);
  signalLink.rawModes.store(&raw_);
  signalLink.handBackRow.store(composer_.handBackRow());
  // Ctrl-C, SIGTERM and SIGHUP set the break request and wake readKey.
  linkStopRequest(breakRequest_);
  wakeOnStop(wakePipe_[1]);
  stopHandlers_.emplace(StopsCaught::breakEndAndHangup);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal must end a wait at once
  for (std::size_t i = 0; i < std::size(kJobSignals); ++i) {
    action.sa_handler = handlerFor(kJobSignals[i]);
    // A Ctrl-Z between the continue handler's look at the terminal and its
    // taking it would have it take a terminal handed back meanwhile.
    sigemptyset(&action.sa_mask);
    if (kJobSignals[i] == SIGCONT) sigaddset(&action.sa_mask, SIGTSTP);
    sigaction(kJobSignals[i], &action, &savedActions_[i]);
    // A shell without job control starts its programs with SIGTSTP ignored:
    // Ctrl-Z then stops nothing, as in any other program.
    if (kJobSignals[i] == SIGTSTP && savedActions_[i].sa_handler == SIG_IGN)
      sigaction(SIGTSTP, &savedActions_[i], nullptr);
  }
}

void TtyTerminal::restoreSignalHandlers() {
  for (std::size_t i = 0; i < std::size(kJobSignals); ++i) {
    sigaction(kJobSignals[i], &savedActions_[i], nullptr);
  }
  stopHandlers_.reset();
  signalLink.wakeFd.store(-1);
  signalLink.wakeReadFd.store(-1);
  signalLink.outputFd.store(-1);
  signalLink.rawModes.store(nullptr);
  signalLink.foundModes.store(nullptr);
}

void TtyTerminal::takeNewSize() {
  signalLink.resized.store(false);
  winsize size{};  // 0 by 0 when the terminal tells no size
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
  const bool fitted = composer_.fits();
  composer_.resize(size.ws_row, size.ws_col);
  // Keys typed while the screen could not be shown, and not read yet (a
  // pass was running), go as well.
  if (!fitted && composer_.fits()) discardTypeahead();
}

void TtyTerminal::present(Screen& screen) {
  if (!open_) return;
  if (signalLink.resized.load(std::memory_order_relaxed)) takeNewSize();
  send(composer_.present(screen));
}

bool TtyTerminal::repaintDue() { return signalLink.resized.load(std::memory_order_relaxed); }

// One write for the whole frame, so the terminal never shows half of it.
// Once a stop has broken off a wait for the terminal, nothing more is sent:
// the run is ending, and must not wait for it again.
void TtyTerminal::send(std::string_view frame) {
  signalLink.handBackRow.store(composer_.handBackRow());
  if (outputStalled_ || !signalLink.held.load()) return;
  switch (sendToTerminal(frame, true)) {
    case Sent::whole:
      break;
    case Sent::stopped:
      outputStalled_ = true;
      break;
    case Sent::failed:
      lost();
      break;
  }
}

void TtyTerminal::lost() {
  if (breakRequest_ != nullptr) breakRequest_->store(true);
}

Key TtyTerminal::readKey() {
  for (;;) {
    if (breakRequest_ == nullptr || breakRequest_->load()) return Key{KeyKind::breakWake, 0};
    if (signalLink.resized.load(std::memory_order_relaxed)) takeNewSize();
    if (const std::string_view redraw = composer_.redrawIfDue(); !redraw.empty()) {
      send(redraw);
      continue;  // a wait in it may have drained the wake of a request
    }
    while (inputTaken_ < inputLength_) {
      if (const auto key = decoder_.feed(input_[inputTaken_++])) return *key;
    }

    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    const int ready = poll(waits, 2, decoder_.pending() ? kSequenceWaitMs : -1);
    if (ready < 0) {
      if (errno != EINTR) lost();
      continue;
    }
    if (ready == 0) {
      if (const auto key = decoder_.pause()) return *key;
      continue;
    }
    if (waits[1].revents != 0) drainWakePipe();
    if ((waits[0].revents & POLLIN) != 0) {
      const ssize_t got = ::read(STDIN_FILENO, input_, sizeof input_);
      if (got > 0) {
        // Keys typed while the screen cannot be shown would go into an
        // entry the operator cannot see: they are dropped, as the "too
        // small" message says. The break key is no key: it still works.
        inputLength_ = composer_.fits() ? static_cast<std::size_t>(got) : 0;
        inputTaken_ = 0;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        lost();
      }
    } else if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      lost();
    }
  }
}

void TtyTerminal::discardTypeahead() {
  // Keys typed for the shell after a Ctrl-Z are the shell's.
  if (holdsTerminal()) tcflush(STDIN_FILENO, TCIFLUSH);
  inputLength_ = inputTaken_ = 0;
  decoder_.reset();
}

}  // namespace iso2tlv
