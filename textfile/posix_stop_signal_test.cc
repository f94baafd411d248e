#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "textfile/posix_stop_signal.h"
#include "textfile/stop_signal.h"

namespace iso2tlv {
namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void (*handlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  sigaction(signal, &action, nullptr);
}

extern "C" void testsOwnHandler(int) {}

// Every test starts from the test program's own handling and gets it back,
// whatever the test left installed.
class StopSignalTest : public testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < std::size(kWatched); ++i) sigaction(kWatched[i], nullptr, &found_[i]);
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kWatched); ++i) sigaction(kWatched[i], &found_[i], nullptr);
  }

 private:
  struct sigaction found_[std::size(kWatched)] = {};
};

struct StopCase {
  std::string name;
  int signal;
  friend std::ostream& operator<<(std::ostream& out, const StopCase& c) { return out << c.name; }
};

class StopSignalRaisedTest : public StopSignalTest,
                             public testing::WithParamInterface<StopCase> {};

TEST_P(StopSignalRaisedTest, SetsTheRequest) {
  const StopHandlers handlers(StopsCaught::allTheCallerLeft);
  EXPECT_FALSE(stopRequested());
  raise(GetParam().signal);
  EXPECT_TRUE(stopRequested());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalRaisedTest,
                         testing::Values(StopCase{"BreakKey", SIGINT}, StopCase{"EndRequest", SIGTERM},
                                         StopCase{"HangUp", SIGHUP},
                                         StopCase{"ClosedPipe", SIGPIPE}),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// nohup leaves a hangup ignored, a shell's background job Ctrl-C: for the
// caller's run such a signal changes nothing, while it lives and after. The
// operator's break key, end request and hangup are caught all the same.
TEST_F(StopSignalTest, ASignalIgnoredAtTheStartStaysIgnoredForTheCallersRun) {
  for (const int signal : kWatched) {
    setHandler(signal, SIG_IGN);
    {
      const StopHandlers handlers(StopsCaught::allTheCallerLeft);
      EXPECT_EQ(handlerOf(signal), SIG_IGN) << signal;
      raise(signal);
      EXPECT_FALSE(stopRequested()) << signal;
      raise(SIGTERM == signal ? SIGINT : SIGTERM);
      EXPECT_TRUE(stopRequested()) << signal;
    }
    EXPECT_EQ(handlerOf(signal), SIG_IGN) << signal;
    if (signal != SIGPIPE) {
      {
        const StopHandlers handlers(StopsCaught::breakEndAndHangup);
        raise(signal);
        EXPECT_TRUE(stopRequested()) << signal;
      }
      EXPECT_EQ(handlerOf(signal), SIG_IGN) << signal;
    }
    setHandler(signal, SIG_DFL);
  }
}

TEST_F(StopSignalTest, InstallingAgainClearsAnEarlierRequest) {
  {
    const StopHandlers first(StopsCaught::allTheCallerLeft);
    raise(SIGTERM);
  }
  const StopHandlers again(StopsCaught::allTheCallerLeft);
  EXPECT_FALSE(stopRequested());
}

TEST_F(StopSignalTest, TheirEndGivesBackTheHandlingFound) {
  setHandler(SIGINT, testsOwnHandler);
  setHandler(SIGTERM, SIG_IGN);
  setHandler(SIGHUP, SIG_DFL);
  setHandler(SIGPIPE, testsOwnHandler);
  {
    const StopHandlers handlers(StopsCaught::allTheCallerLeft);
    for (const int signal : kWatched) EXPECT_NE(handlerOf(signal), testsOwnHandler) << signal;
  }
  EXPECT_EQ(handlerOf(SIGINT), testsOwnHandler);
  EXPECT_EQ(handlerOf(SIGTERM), SIG_IGN);
  EXPECT_EQ(handlerOf(SIGHUP), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGPIPE), testsOwnHandler);
}

TEST_F(StopSignalTest, AClosedPipeLeftAsFoundIsNoStop) {
  setHandler(SIGPIPE, SIG_IGN);
  {
    const StopHandlers handlers(StopsCaught::breakEndAndHangup);
    EXPECT_EQ(handlerOf(SIGPIPE), SIG_IGN);
    raise(SIGPIPE);
    EXPECT_FALSE(stopRequested());
  }
  EXPECT_EQ(handlerOf(SIGPIPE), SIG_IGN);
}

TEST_F(StopSignalTest, ALinkedRequestIsSetAndReadInsteadOfTheOwnOne) {
  std::atomic<bool> breakRequest{false};
  const StopHandlers handlers(StopsCaught::breakEndAndHangup);
  linkStopRequest(&breakRequest);
  raise(SIGINT);
  EXPECT_TRUE(breakRequest.load());
  EXPECT_TRUE(stopRequested());
  // The dialogue clears its request after a failure: the stop is gone too.
  breakRequest.store(false);
  EXPECT_FALSE(stopRequested());
  // Unlinked, as before the request's owner goes away: a stop no longer
  // reaches it.
  linkStopRequest(nullptr);
  raise(SIGINT);
  EXPECT_FALSE(breakRequest.load());
  EXPECT_TRUE(stopRequested());
}

TEST_F(StopSignalTest, AStopWakesThePipeUntilTheHandlersEnd) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  char byte = 1;
  {
    const StopHandlers handlers(StopsCaught::breakEndAndHangup);
    wakeOnStop(wake[1]);
    raise(SIGHUP);
    EXPECT_EQ(read(wake[0], &byte, 1), 1);
  }
  // A stop after their end must not write to a descriptor that may be
  // closed and reused by then.
  const StopHandlers again(StopsCaught::breakEndAndHangup);
  raise(SIGHUP);
  ::close(wake[1]);
  EXPECT_EQ(read(wake[0], &byte, 1), 0);
  ::close(wake[0]);
}

// A read that waits (a FIFO, a slow device) returns at the stop instead of
// being resumed, so the reader can act on it.
TEST_F(StopSignalTest, ABlockingReadReturnsAtTheStop) {
  int fifo[2];
  ASSERT_EQ(pipe(fifo), 0);
  const StopHandlers handlers(StopsCaught::breakEndAndHangup);
  const pthread_t reader = pthread_self();
  std::atomic<bool> returned{false};
  // Sent again until the read returns: one that arrives before the read
  // waits interrupts nothing. After two seconds a byte ends a read that was
  // resumed, so the test fails instead of hanging.
  std::thread stopper([&] {
    for (int tries = 0; tries < 200 && !returned.load(); ++tries) {
      pthread_kill(reader, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!returned.load()) {
      const char byte = 0;
      [[maybe_unused]] const ssize_t written = write(fifo[1], &byte, 1);
    }
  });
  char byte;
  const ssize_t got = read(fifo[0], &byte, 1);
  const int readError = errno;
  returned.store(true);
  stopper.join();
  EXPECT_EQ(got, -1) << "the read was resumed after the stop";
  EXPECT_EQ(readError, EINTR);
  EXPECT_TRUE(stopRequested());
  ::close(fifo[0]);
  ::close(fifo[1]);
}

// The caller of a batch stopped by Ctrl-C sees it ended by SIGINT (a shell
// prints 130), not a plain exit.
TEST_F(StopSignalTest, EndByStopEndsByTheSignalThatAskedForIt) {
  EXPECT_EXIT(
      {
        const StopHandlers handlers(StopsCaught::allTheCallerLeft);
        raise(SIGINT);
        endByStop();
      },
      testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace iso2tlv
