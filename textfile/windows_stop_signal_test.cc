#include "textfile/windows_stop_signal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>

#include "textfile/stop_signal.h"

namespace iso2tlv {
namespace {

// The console's handlers run on a thread of their own, soon after the event.
constexpr DWORD kHandlerWaitMs = 10000;

std::atomic<int> ownHandlerCalls{0};
BOOL WINAPI testsOwnHandler(DWORD) {
  ownHandlerCalls.fetch_add(1);
  return TRUE;
}

// Ctrl-C and Ctrl-Break sent to every program in the console: this one,
// in a console of its own when it was started without one.
class StopSignalTest : public testing::Test {
 protected:
  void SetUp() override {
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0 && AllocConsole() == 0)
      GTEST_SKIP() << "no console to send the break keys in";
    // The test's own handler stands for whatever the program found: it
    // keeps the break keys from ending the test.
    SetConsoleCtrlHandler(testsOwnHandler, TRUE);
    ownHandlerCalls.store(0);
  }
  void TearDown() override { SetConsoleCtrlHandler(testsOwnHandler, FALSE); }

  // Wine's consoles send Ctrl-C only.
  static void send(DWORD event) {
    if (GenerateConsoleCtrlEvent(event, 0) == 0) GTEST_SKIP() << "this console cannot send the event";
  }
  static bool woken() { return WaitForSingleObject(stopWakeEvent(), kHandlerWaitMs) == WAIT_OBJECT_0; }
};

struct StopCase {
  std::string name;
  DWORD event;
  friend std::ostream& operator<<(std::ostream& out, const StopCase& c) { return out << c.name; }
};

class StopSignalSentTest : public StopSignalTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopSignalSentTest, SetsTheRequestAndWakesTheKeyRead) {
  const StopHandlers handlers(StopsCaught::allTheCallerLeft);
  EXPECT_FALSE(stopRequested());
  send(GetParam().event);
  if (IsSkipped()) return;
  ASSERT_TRUE(woken());
  EXPECT_TRUE(stopRequested());
  // Taken by the stop: the program found it caught.
  EXPECT_EQ(ownHandlerCalls.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, StopSignalSentTest,
                         testing::Values(StopCase{"CtrlC", CTRL_C_EVENT}, StopCase{"CtrlBreak", CTRL_BREAK_EVENT}),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(StopSignalTest, InstallingAgainClearsAnEarlierRequest) {
  {
    const StopHandlers first(StopsCaught::allTheCallerLeft);
    send(CTRL_C_EVENT);
    ASSERT_TRUE(woken());
  }
  const StopHandlers again(StopsCaught::allTheCallerLeft);
  EXPECT_FALSE(stopRequested());
}

TEST_F(StopSignalTest, TheirEndGivesBackTheHandlingFound) {
  { const StopHandlers handlers(StopsCaught::breakEndAndHangup); }
  send(CTRL_C_EVENT);
  for (int tries = 0; tries < 1000 && ownHandlerCalls.load() == 0; ++tries) Sleep(10);
  EXPECT_EQ(ownHandlerCalls.load(), 1);
  EXPECT_FALSE(stopRequested());
}

TEST_F(StopSignalTest, ALinkedRequestIsSetAndReadInsteadOfTheOwnOne) {
  std::atomic<bool> breakRequest{false};
  const StopHandlers handlers(StopsCaught::breakEndAndHangup);
  linkStopRequest(&breakRequest);
  send(CTRL_C_EVENT);
  ASSERT_TRUE(woken());
  EXPECT_TRUE(breakRequest.load());
  EXPECT_TRUE(stopRequested());
  // The dialogue clears its request after a failure: the stop is gone too.
  breakRequest.store(false);
  EXPECT_FALSE(stopRequested());
  // Unlinked, as before the request's owner goes away: a stop no longer
  // reaches it.
  linkStopRequest(nullptr);
  send(CTRL_C_EVENT);
  ASSERT_TRUE(woken());
  EXPECT_FALSE(breakRequest.load());
  EXPECT_TRUE(stopRequested());
}

// As a console program without a handler ends at Ctrl-C: cmd shows
// -1073741510.
TEST(StopSignalEndTest, EndsTheProcessAsTheBreakKeyWould) {
  EXPECT_EXIT(
      {
        const StopHandlers handlers(StopsCaught::allTheCallerLeft);
        endByStop();
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
}

}  // namespace
}  // namespace iso2tlv
