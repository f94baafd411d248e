// What only POSIX shows the dialogue: the program on a terminal of the
// test's own (a pseudo-terminal) whose reader froze, so that what the
// program sends piles up until the terminal takes no more.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace iso2tlv {
namespace {

using namespace std::chrono_literals;

// The dialogue on an 80x25 pseudo-terminal. Its screen is read until it
// waits at the first prompt, then never again.
class FrozenTerminal {
 public:
  FrozenTerminal() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return;  // no pseudo-terminal to be had: not started
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      setenv("LANG", "C.UTF-8", 1);
      execl(ISO2TLV_PROGRAM, ISO2TLV_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Waiting for a key: the same call, with the same arguments, in two
    // looks in a row, and nothing more to read.
    std::optional<std::string> seen;
    for (int looks = 0; looks < 2000; ++looks) {
      std::this_thread::sleep_for(5ms);
      const bool nothingRead = readAll();
      const std::optional<std::string> now = waitingCall();
      if (nothingRead && now && now == seen) {
        idle_ = now;
        break;
      }
      seen = now;
    }
  }
  FrozenTerminal(const FrozenTerminal&) = delete;
  FrozenTerminal& operator=(const FrozenTerminal&) = delete;
  ~FrozenTerminal() {
    if (pid_ < 0) return;
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  bool hasTerminal() const { return pid_ >= 0; }
  bool started() const { return idle_.has_value(); }

  // A key the dialogue takes and echoes: a letter, then the Backspace that
  // takes it back, each a small frame. False when the program did not come
  // back to wait for the next key: it waits for the terminal to take the
  // frame, in another call for a tenth of a second on end. (A program
  // slowed by a busy machine runs meanwhile, or comes back later.)
  bool type(int key) {
    const char byte = key % 2 == 0 ? 'a' : '\x7f';
    const long readsBefore = reads();
    if (write(master_, &byte, 1) != 1) return false;
    // Looked at after a while: the kernel moves what the program wrote on
    // towards the reader later, and only once it has, the room left for
    // the next frame is the same from run to run. The key itself reaches
    // the program later too: back at the wait only once it read again.
    int waitsElsewhere = 0;
    for (int looks = 0; looks < 2500 && waitsElsewhere < 50; ++looks) {
      std::this_thread::sleep_for(2ms);
      const std::optional<std::string> now = waitingCall();
      if (now == idle_ && reads() > readsBefore) return true;
      waitsElsewhere = now && now != idle_ ? waitsElsewhere + 1 : 0;
    }
    return false;
  }

  // The exit status once the program ended within the time given.
  std::optional<int> endedWithin(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  pid_t pid() const { return pid_; }

 private:
  // The system call the program waits in, with its arguments: a wait for a
  // key and a wait for the terminal are both polls, on arrays of their own.
  std::optional<std::string> waitingCall() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
    std::string number, fds, count;
    if (!(file >> number >> fds >> count) || number == "running") return std::nullopt;
    return number + " " + fds + " " + count;
  }

  // The read calls the program made so far.
  long reads() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    long count = 0;
    while (file >> name >> count)
      if (name == "syscr:") return count;
    return -1;
  }

  // True once nothing more is there to read.
  bool readAll() {
    char bytes[4096];
    bool none = true;
    while (read(master_, bytes, sizeof bytes) > 0) none = false;
    return none;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<std::string> idle_;
  bool ended_ = false;
};

// A stop (SIGTERM) while the dialogue waits for a key, its terminal so full
// that the last frames cannot go: the run ends all the same, without them.
TEST(FrozenTerminalTest, AStopAtAPromptEndsTheRunThoughTheLastFramesCannotGo) {
  // How many keys the terminal takes the frames of: found by typing until
  // the program waits for the terminal.
  int taken = 0;
  {
    FrozenTerminal terminal;
    if (!terminal.hasTerminal()) GTEST_SKIP() << "no pseudo-terminal to be had";
    ASSERT_TRUE(terminal.started());
    while (taken < 100000 && terminal.type(taken)) ++taken;
    ASSERT_LT(taken, 100000) << "the terminal never stopped taking frames";
  }
  ASSERT_GT(taken, 0);
  // Once more, the keys whose frames went: the program waits for a key,
  // with the terminal all but full.
  FrozenTerminal terminal;
  ASSERT_TRUE(terminal.started());
  for (int key = 0; key < taken; ++key) ASSERT_TRUE(terminal.type(key)) << key;
  kill(terminal.pid(), SIGTERM);
  const std::optional<int> status = terminal.endedWithin(5s);
  ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the run";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
}  // namespace iso2tlv
