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
  std::atomic<int> wakeFd{-1};  // write end of the self-pipe that wakes readKey
  // Set by a SIGWINCH, and after a Ctrl-Z: the whole screen is drawn again.
  std::atomic<bool> resized{false};
  // For a Ctrl-Z: the modes the terminal was found in, and the raw ones to
  // take again on continuing (nullptr once the terminal is being closed).
  std::atomic<const termios*> foundModes{nullptr};
  std::atomic<const termios*> rawModes{nullptr};
  // Where the shell is to go on while the program is stopped: the cursor's
  // cell as row * 256 + column, or 0 behind the "too small" message.
  std::atomic<int> handBackCell{0};
};
static_assert(std::atomic<const termios*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers need lock-free atomics");
SignalLink signalLink;

// Ctrl-Z (SIGTSTP) gives the terminal back while the program is stopped; a
// resize (SIGWINCH) has the screen drawn again.
constexpr int kJobSignals[] = {SIGWINCH, SIGTSTP};

// How long the rest of an escape sequence may take after its ESC before the
// ESC counts as the Esc key: far longer than a terminal needs to send one
// sequence, far shorter than a person needs to press the next key.
constexpr int kSequenceWaitMs = 50;

void wakeReader() {
  const int fd = signalLink.wakeFd.load();
  if (fd < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);  // a full pipe is awake already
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

// The digits of n at to, for a handler that may not touch the heap.
char* placeNumber(char* to, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) *to++ = digits[--length];
  return to;
}

// tcsetattr, again when a signal broke off its wait for the output to
// drain (a serial line can take long): the modes must not stay as they were.
// Safe in a signal handler.
int setModes(int when, const termios& modes) {
  int result;
  do result = tcsetattr(STDIN_FILENO, when, &modes);
  while (result != 0 && errno == EINTR);
  return result;
}

// What close does, from a handler, which cannot ask the composer (it fills
// a string on the heap): the same bytes as its hand-back (colours reset, the
// shell's line below the cursor's, the cursor shown), then the modes as
// found. Keys typed for the converter are not handed to the shell.
void handBackTerminal() {
  char bytes[48];
  char* end = bytes;
  const auto put = [&end](std::string_view text) {
    for (const char c : text) *end++ = c;
  };
  put("\x1b[0m");
  const int cell = signalLink.handBackCell.load();
  if (cell != 0) {
    put("\x1b[");
    end = placeNumber(end, cell / 256);
    *end++ = ';';
    end = placeNumber(end, cell % 256);
    *end++ = 'H';
  }
  if (cell % 256 != 1) put("\r\n");
  put("\x1b[?25h");
  for (const char* from = bytes; from < end;) {
    const ssize_t written = ::write(STDOUT_FILENO, from, static_cast<std::size_t>(end - from));
    if (written > 0) {
      from += written;
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (const termios* found = signalLink.foundModes.load())
    setModes(TCSAFLUSH, *found);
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
  for (;;) {
    stopUntilContinued();
    const termios* raw = signalLink.rawModes.load();
    if (raw == nullptr || stopRequested()) break;
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) {
      setModes(TCSADRAIN, *raw);
      signalLink.resized.store(true);
      break;
    }
  }
  wakeReader();
  errno = savedErrno;
}

// A run that ends while it is in the background (a stopped job sent SIGTERM
// and SIGCONT by the shell's kill) gives the terminal back all the same,
// instead of being stopped again by SIGTTOU. Returns the mask to restore.
sigset_t blockTtyOutputStop() {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ttou, &before);
  return before;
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
  // The handlers come first: a Ctrl-C or SIGTERM that arrived between the
  // switch to raw mode and their installation would kill the program with
  // the terminal left raw.
  breakRequest_ = &breakRequest;
  installSignalHandlers();
  // Keys typed while the program starts stay for the first entry.
  if (setModes(TCSADRAIN, raw_) != 0) {
    restoreSignalHandlers();
    breakRequest_ = nullptr;
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
    raiseError(error::platformFailure);
  }
  open_ = true;

  decoder_.reset();
  inputLength_ = inputTaken_ = 0;
  takeNewSize();
  send(composer_.start());
}

void TtyTerminal::close() {
  if (!open_) return;
  open_ = false;
  // From here a break only wakes: the request's owner may be gone already
  // when the destructor closes. A Ctrl-Z gives the terminal back and leaves
  // it so.
  linkStopRequest(nullptr);
  breakRequest_ = nullptr;
  signalLink.rawModes.store(nullptr);
  // The screen stays for the shell to go on below it, the cursor where the
  // console left it (after the final report: the start of a free row).
  const sigset_t before = blockTtyOutputStop();
  send(composer_.handBack());
  // Keys typed into the converter are not handed on to the shell.
  setModes(TCSAFLUSH, saved_);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  restoreSignalHandlers();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
}

void TtyTerminal::installSignalHandlers() {
  signalLink.resized.store(false);
  signalLink.wakeFd.store(wakePipe_[1]);
  signalLink.foundModes.store(&saved_);
  signalLink.rawModes.store(&raw_);
  signalLink.handBackCell.store(0);
  // Ctrl-C, SIGTERM and SIGHUP set the break request and wake readKey.
  linkStopRequest(breakRequest_);
  wakeOnStop(wakePipe_[1]);
  installStopHandlers(ClosedPipe::leftAsFound);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal must end a wait at once
  for (std::size_t i = 0; i < std::size(kJobSignals); ++i) {
    action.sa_handler = kJobSignals[i] == SIGWINCH ? onResizeSignal : onSuspendSignal;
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
  restoreStopHandlers();
  signalLink.wakeFd.store(-1);
  signalLink.rawModes.store(nullptr);
  signalLink.foundModes.store(nullptr);
}

void TtyTerminal::takeNewSize() {
  signalLink.resized.store(false);
  winsize size{};  // 0 by 0 when the terminal tells no size
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
  composer_.resize(size.ws_row, size.ws_col);
}

void TtyTerminal::present(Screen& screen) {
  if (!open_) return;
  if (signalLink.resized.load(std::memory_order_relaxed)) takeNewSize();
  send(composer_.present(screen));
}

bool TtyTerminal::repaintDue() { return signalLink.resized.load(std::memory_order_relaxed); }

// One write for the whole frame, so the terminal never shows half of it.
void TtyTerminal::send(std::string_view frame) {
  const Screen& shown = composer_.shown();
  signalLink.handBackCell.store(composer_.fits() ? shown.cursorRow * 256 + shown.cursorColumn : 0);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, frame.data() + done, frame.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
    } else {
      lost();
      break;
    }
  }
}

void TtyTerminal::lost() {
  if (breakRequest_ != nullptr) breakRequest_->store(true);
}

Key TtyTerminal::readKey() {
  for (;;) {
    if (breakRequest_ == nullptr || breakRequest_->load()) return Key{KeyKind::breakWake, 0};
    if (signalLink.resized.load(std::memory_order_relaxed)) takeNewSize();
    if (const std::string_view redraw = composer_.redrawIfDue(); !redraw.empty()) send(redraw);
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
    if (waits[1].revents != 0) {
      char drained[16];
      while (::read(wakePipe_[0], drained, sizeof drained) > 0) {
      }
    }
    if ((waits[0].revents & POLLIN) != 0) {
      const ssize_t got = ::read(STDIN_FILENO, input_, sizeof input_);
      if (got > 0) {
        inputLength_ = static_cast<std::size_t>(got);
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
  // Only a break that ends the run discards keys.
  const sigset_t before = blockTtyOutputStop();
  tcflush(STDIN_FILENO, TCIFLUSH);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  inputLength_ = inputTaken_ = 0;
  decoder_.reset();
}

}  // namespace iso2tlv
