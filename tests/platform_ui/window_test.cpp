// The message queue, windows and timers on the headless backend.
#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tests/support/TemporaryHome.h"

namespace {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Received> received;
// Each timer callback's id with the virtual clock at the moment it ran.
std::vector<std::pair<uintptr_t, uint64_t>> ticks;  // timer id, clock at the tick

// Message 0x7777 returns wParam * 2, so a test can check that sendMessage passes the procedure's
// result back (21 gives 42).
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({message, wParam, lParam});
  if (message == 0x7777) {
    return static_cast<LRESULT>(wParam * 2);
  }
  return plat::defWindowProc(window, message, wParam, lParam);
}

void recordTick(HWND, UINT, uintptr_t id, DWORD) { ticks.emplace_back(id, plat::nowMs()); }

class WindowTest : public ::testing::Test {
protected:
  // The backend is chosen before the class and window exist. received is cleared after creation,
  // so creation messages do not count.
  void SetUp() override {
    plat::selectBackend(plat::Backend::Headless);
    received.clear();
    ticks.clear();
    plat::WindowClass windowClass;
    windowClass.procedure = recordingProcedure;
    windowClass.className = "window test";
    ASSERT_TRUE(plat::registerClass(windowClass));
    window = plat::createWindow(0, "window test", "Test", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    received.clear();
  }
  // Drains leftover posts so they cannot reach the next test's procedure.
  void TearDown() override {
    if (plat::isWindow(window)) {
      plat::destroyWindow(window);
    }
    MSG message;
    while (plat::peekMessage(&message, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    plat::unregisterClass("window test");
  }
  std::vector<UINT> receivedMessages() const {
    std::vector<UINT> messages;
    for (const Received& entry : received) {
      messages.push_back(entry.message);
    }
    return messages;
  }

  saltrun_testing::TemporaryHome home;
  HWND window = nullptr;
};

// The quit is posted between the two messages but comes out after both. getMessage then returns 0
// with WM_QUIT carrying the exit code 3.
TEST_F(WindowTest, PostedMessagesArriveInOrderAndQuitComesAfterThem) {
  plat::postMessage(window, 0x500, 1, 0);
  plat::postQuitMessage(3);
  plat::postMessage(window, 0x501, 2, 0);
  MSG message;
  ASSERT_EQ(plat::getMessage(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, 0x500u);
  ASSERT_EQ(plat::getMessage(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, 0x501u);
  EXPECT_EQ(plat::getMessage(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
}

// A send to a null window returns 0 without reaching the procedure, so received holds only the
// first call.
TEST_F(WindowTest, SendCallsTheProcedureAtOnceAndReturnsItsResult) {
  EXPECT_EQ(plat::sendMessage(window, 0x7777, 21, 0), 42);
  EXPECT_EQ(receivedMessages(), std::vector<UINT>{0x7777});
  EXPECT_EQ(plat::sendMessage(nullptr, 0x7777, 21, 0), 0);
}

// NOREMOVE finds the first mouse message past the earlier key message and leaves it queued.
// Removing every key message and then every mouse message leaves only 0x500.
TEST_F(WindowTest, PeekFiltersByRangeAndLeavesOrRemoves) {
  const UINT sequence[] = {WM_KEYDOWN, WM_LBUTTONDOWN, 0x500, WM_KEYUP, WM_MOUSEMOVE};
  for (UINT message : sequence) {
    plat::postMessage(window, message, 0, 0);
  }
  MSG message;
  ASSERT_TRUE(plat::peekMessage(&message, window, WM_MOUSEFIRST, WM_MOUSELAST, plat::PM_NOREMOVE));
  EXPECT_EQ(message.message, WM_LBUTTONDOWN);
  while (plat::peekMessage(&message, window, WM_KEYFIRST, WM_KEYLAST, plat::PM_REMOVE)) {
  }
  while (plat::peekMessage(&message, window, WM_MOUSEFIRST, WM_MOUSELAST, plat::PM_REMOVE)) {
  }
  ASSERT_TRUE(plat::peekMessage(&message, nullptr, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(message.message, 0x500u);
  EXPECT_FALSE(plat::peekMessage(&message, nullptr, 0, 0, plat::PM_REMOVE));
}

// The pump dispatches the one posted WM_CLOSE, and default handling destroys the window. Posting
// to, or setting a timer on, the destroyed window fails.
TEST_F(WindowTest, CloseThroughDefaultHandlingDestroysTheWindow) {
  plat::postMessage(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(plat::pumpPendingMessages(), 1u);
  EXPECT_EQ(receivedMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(plat::isWindow(window));
  EXPECT_FALSE(plat::postMessage(window, 0x500, 0, 0));
  EXPECT_EQ(plat::setTimer(window, 1, 100, recordTick), 0u);
}

// With only a timer pending, getMessage moves the virtual clock straight to its due time instead
// of waiting. The tick is therefore stamped exactly start + 1400.
TEST_F(WindowTest, IdleLoopJumpsTheVirtualClockToTheNextTimer) {
  uint64_t start = plat::nowMs();
  ASSERT_EQ(plat::setTimer(window, 7, 1400, recordTick), 7u);
  MSG message;
  ASSERT_EQ(plat::getMessage(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, WM_TIMER);
  plat::dispatchMessage(&message);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].first, 7u);
  EXPECT_EQ(ticks[0].second, start + 1400);
}

// Setting timer 1 again at 600 drops the 1000 ms interval before it fires. Within runFor(1000),
// which ends at 1600, the new 300 ms period ticks at 900, 1200 and 1500.
TEST_F(WindowTest, SettingATimerAgainRestartsItWithTheNewInterval) {
  uint64_t start = plat::nowMs();
  plat::setTimer(window, 1, 1000, recordTick);
  plat::runFor(600);
  plat::setTimer(window, 1, 300, recordTick);
  plat::runFor(1000);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[0].second, start + 900);
  EXPECT_EQ(ticks[1].second, start + 1200);
  EXPECT_EQ(ticks[2].second, start + 1500);
}

// Timer 1 ticks every 200 ms and timer 2 every 500 ms. At 1000 both are due, and timer 1 comes
// first. The second kill of timer 1 fails, and only timer 2 goes on, at 1500 and 2000.
TEST_F(WindowTest, TimersTickIndependentlyAndStopWhenKilled) {
  uint64_t start = plat::nowMs();
  plat::setTimer(window, 1, 200, recordTick);
  plat::setTimer(window, 2, 500, recordTick);
  plat::runFor(1000);
  EXPECT_TRUE(plat::killTimer(window, 1));
  EXPECT_FALSE(plat::killTimer(window, 1));
  plat::runFor(1000);
  std::vector<std::pair<uintptr_t, uint64_t>> expected = {{1, start + 200}, {1, start + 400}, {2, start + 500},
                                                          {1, start + 600}, {1, start + 800}, {1, start + 1000},
                                                          {2, start + 1000}, {2, start + 1500}, {2, start + 2000}};
  EXPECT_EQ(ticks, expected);
}

// Without a callback, the tick arrives at the window procedure as WM_TIMER with the timer id in
// wParam. runFor(50) just reaches the first tick.
TEST_F(WindowTest, TimerWithoutProcedureReachesTheWindow) {
  plat::setTimer(window, 9, 50, nullptr);
  plat::runFor(50);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WM_TIMER);
  EXPECT_EQ(received[0].wParam, 9u);
}

// With a 30 ms idle limit and nothing pending, getMessage ends with WM_QUIT instead of blocking.
// The limit is set back to 0 for later tests.
TEST_F(WindowTest, IdleHeadlessLoopEndsInsteadOfHanging) {
  plat::setHeadlessIdleLimit(30);
  MSG message;
  EXPECT_EQ(plat::getMessage(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.message, WM_QUIT);
  plat::setHeadlessIdleLimit(0);
}

// A limit of 0 takes its value from SALTRUN_HEADLESS_IDLE_MS. Unset, it stays 0 and getMessage
// waits until the other thread posts; set to "40", it becomes 40. Unsetting the variable and
// resetting at the end keeps later tests from inheriting it.
TEST_F(WindowTest, IdleHeadlessLoopGivesUpOnlyWhenAskedTo) {
  // An idle headless program waits for its user like any other.
  ::unsetenv("SALTRUN_HEADLESS_IDLE_MS");
  plat::setHeadlessIdleLimit(0);
  EXPECT_EQ(plat::headlessIdleLimit(), 0u);
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    plat::postMessage(window, 0x601, 0, 0);
  });
  MSG message;
  EXPECT_EQ(plat::getMessage(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, 0x601u);
  poster.join();
  ::setenv("SALTRUN_HEADLESS_IDLE_MS", "40", 1);
  plat::setHeadlessIdleLimit(0);
  EXPECT_EQ(plat::headlessIdleLimit(), 40u);
  ::unsetenv("SALTRUN_HEADLESS_IDLE_MS");
  plat::setHeadlessIdleLimit(0);
}

TEST_F(WindowTest, PostFromAnotherThreadWakesTheLoop) {
  plat::setHeadlessIdleLimit(60000);
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    plat::postMessage(window, 0x600, 5, 0);
  });
  MSG message;
  EXPECT_EQ(plat::getMessage(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, 0x600u);
  poster.join();
  plat::setHeadlessIdleLimit(0);
}

// Four threads post 200 messages each, and all 800 must arrive. next[wParam] counts per thread, so
// the order is checked within each thread while threads may interleave freely.
TEST_F(WindowTest, ManyThreadsPostWithoutLoss) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        plat::postMessage(window, 0x600, static_cast<WPARAM>(t), i);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  plat::pumpPendingMessages();
  ASSERT_EQ(received.size(), static_cast<size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const Received& entry : received) {
    EXPECT_EQ(entry.lParam, next[entry.wParam]++) << "posts of one thread keep their order";
  }
}

// showWindow returns whether the window was visible before. It was created without WS_VISIBLE, so
// the first call gives false and the second true. setCapture returns the previous capture, and an
// empty class or title in findWindow matches any.
TEST_F(WindowTest, ShowAndCaptureAreTracked) {
  EXPECT_FALSE(plat::showWindow(window, SW_SHOW));
  EXPECT_EQ(receivedMessages(), std::vector<UINT>{WM_SHOWWINDOW});
  EXPECT_TRUE(plat::showWindow(window, SW_MINIMIZE));
  EXPECT_EQ(plat::setCapture(window), nullptr);
  EXPECT_EQ(plat::capture(), window);
  plat::releaseCapture();
  EXPECT_EQ(plat::capture(), nullptr);
  EXPECT_EQ(plat::findWindow("window test", ""), window);
  EXPECT_EQ(plat::findWindow("", "Test"), window);
  EXPECT_EQ(plat::findWindow("", "Phone"), nullptr);
}

}  // namespace
