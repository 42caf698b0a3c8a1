/*
 * Tests the headless backend's kernel layer: events, semaphores, mutexes, threads, critical
 * sections, per-thread last error, and the virtual clock that timed waits run against. Clock time
 * moves when a test calls advanceClock, advanceClockTo or sleep. Timed-wait tests therefore first
 * spin in real time through awaitTimedWaiter until the waiter has registered its deadline, then
 * move the clock and check the outcome. Tests that need the real backend or a second process start
 * platform_core_helper through ChildProcess and read the lines it prints.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SiblingProgram.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace plat;

class Kernel : public ::testing::Test {
protected:
  // The ASSERT stops the test at once if the Headless backend cannot be selected.
  void SetUp() override { ASSERT_TRUE(selectBackend(Backend::Headless)); }
};

// Spins (in real time, briefly) until some thread is blocked in a timed wait
// with `deadline`, so that a test knows its waiter has started waiting.
void awaitTimedWaiter(uint64_t deadline) {
  // The loop is bounded at about 100000 × 100 µs, roughly ten seconds, so a waiter that never
  // arrives fails the test instead of hanging it. Moving the clock before the waiter registers
  // would let the waiter start its wait after the advance, and it would then wait out its full
  // timeout.
  for (int i = 0; i < 100000; ++i) {
    auto earliest = earliestWaitDeadline();
    if (earliest && *earliest == deadline) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // FAIL in a void helper records the failure and returns, and the calling test carries on.
  FAIL() << "no thread waited with deadline " << deadline;
}

struct EventCase {
  const char* name;
  bool manualReset;
  bool initiallySet;
  bool setBeforeWaits;
  bool resetBeforeWaits;
  DWORD firstWait;
  DWORD secondWait;
};

TEST_F(Kernel, EventsFollowTheirResetMode) {
  // An auto-reset event clears on the wait it satisfies, so the second zero-timeout poll times
  // out. A manual-reset event stays set until resetEvent is called, and resetEvent clears either
  // kind.
  const EventCase cases[] = {
      {"auto, set once, wakes one wait", false, false, true, false, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {"auto, initially set", false, true, false, false, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {"manual stays set", true, false, true, false, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {"manual initially set", true, true, false, false, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {"manual reset clears", true, true, false, true, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {"auto reset clears", false, false, true, true, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {"never set", false, false, false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE event = createEvent(c.manualReset, c.initiallySet);
    ASSERT_NE(event, nullptr);
    if (c.setBeforeWaits) {
      EXPECT_TRUE(setEvent(event));
    }
    if (c.resetBeforeWaits) {
      EXPECT_TRUE(resetEvent(event));
    }
    // A timeout of 0 polls the object without blocking.
    EXPECT_EQ(waitForSingleObject(event, 0), c.firstWait);
    EXPECT_EQ(waitForSingleObject(event, 0), c.secondWait);
    EXPECT_TRUE(closeHandle(event));
  }
}

TEST_F(Kernel, SemaphoreCountsUpToItsMaximum) {
  HANDLE semaphore = createSemaphore(1, 2);
  ASSERT_NE(semaphore, nullptr);
  LONG previous = -1;
  // The semaphore starts with a count of 1 and a maximum of 2. Releasing 1 reports the previous
  // count 1 and raises the count to 2. A second release would reach 3, so it is refused and leaves
  // the count unchanged.
  EXPECT_TRUE(releaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(releaseSemaphore(semaphore, 1, &previous)) << "would pass the maximum";
  EXPECT_EQ(lastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(waitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(waitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(waitForSingleObject(semaphore, 0), WAIT_TIMEOUT) << "the failed release added nothing";
  EXPECT_FALSE(releaseSemaphore(semaphore, 3)) << "more than the maximum at once";
  // A release of 0 is an invalid parameter. The successful release of 2 afterwards reports the
  // previous count 0.
  EXPECT_FALSE(releaseSemaphore(semaphore, 0));
  EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(releaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  closeHandle(semaphore);

  const struct {
    LONG initial;
    LONG maximum;
  } refused[] = {{0, 0}, {-1, 1}, {3, 2}, {0, -5}};
  for (auto c : refused) {
    EXPECT_EQ(createSemaphore(c.initial, c.maximum), nullptr) << c.initial << "/" << c.maximum;
    EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST_F(Kernel, MutexIsRecursiveAndOwnedByOneThread) {
  // true makes the creating thread own the mutex once. The zero-timeout wait then takes it a
  // second time, and ownership needs one release per take.
  HANDLE mutex = createMutex(true);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(waitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner takes it again";

  std::atomic<DWORD> otherResult{0};
  // The probe runs on a fresh thread and is joined before its result is read, so each probe
  // finishes before the test continues.
  auto tryFromOtherThread = [&] {
    std::thread other([&] { otherResult = waitForSingleObject(mutex, 0); });
    other.join();
    return otherResult.load();
  };
  EXPECT_EQ(tryFromOtherThread(), WAIT_TIMEOUT);
  EXPECT_TRUE(releaseMutex(mutex));
  EXPECT_EQ(tryFromOtherThread(), WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(releaseMutex(mutex));
  EXPECT_FALSE(releaseMutex(mutex)) << "not owned any more";
  EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED);

  closeHandle(mutex);
}

TEST_F(Kernel, MutexOfAnEndedOwnerIsAbandonedToTheNextWaiter) {
  HANDLE mutexes[2] = {createMutex(false), createMutex(false)};
  HANDLE gate = createEvent(true, false);
  HANDLE holding = createEvent(true, false);
  // This thread takes mutexes[1] twice and ends while still holding both takes. It signals holding
  // so the main thread knows both takes are done before it probes.
  HANDLE owner = createThread([&] {
    waitForSingleObject(mutexes[1], INFINITE);
    waitForSingleObject(mutexes[1], INFINITE);
    setEvent(holding);
    waitForSingleObject(gate, INFINITE);
    return 0u;  // ends holding it twice
  });
  // A plain std::thread takes mutexes[0] and ends without releasing it, so the next waiter gets
  // WAIT_ABANDONED and becomes the owner.
  std::thread plain([&] { waitForSingleObject(mutexes[0], INFINITE); });
  plain.join();
  EXPECT_EQ(waitForSingleObject(mutexes[0], INFINITE), WAIT_ABANDONED) << "left by a thread not made here";
  EXPECT_TRUE(releaseMutex(mutexes[0]));
  EXPECT_EQ(waitForSingleObject(mutexes[0], 0), WAIT_OBJECT_0) << "abandoned once, then normal";
  releaseMutex(mutexes[0]);

  ASSERT_EQ(waitForSingleObject(holding, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(waitForSingleObject(mutexes[1], 0), WAIT_TIMEOUT);
  setEvent(gate);
  // mutexes[0] is free, so the wait-any returns index 0. The wait-all then takes mutexes[0]
  // recursively and also the abandoned mutexes[1], and the abandonment shows in the result.
  EXPECT_EQ(waitForMultipleObjects(2, mutexes, false, INFINITE), WAIT_OBJECT_0) << "the lowest free index";
  EXPECT_EQ(waitForMultipleObjects(2, mutexes, true, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(releaseMutex(mutexes[1]));
  // The new owner holds mutexes[1] once. The dead owner's count of two does not carry over.
  EXPECT_FALSE(releaseMutex(mutexes[1])) << "owned once by this thread, not twice";
  waitForSingleObject(owner, INFINITE);
  for (HANDLE handle : {mutexes[0], mutexes[1], gate, holding, owner}) closeHandle(handle);
}

TEST_F(Kernel, WaitForAnyReturnsTheLowestSignalledIndex) {
  HANDLE events[3] = {createEvent(false, false), createEvent(false, true), createEvent(false, true)};
  // Events 1 and 2 start set. Each wait-any takes only the lowest signalled auto-reset event, so
  // the calls return 1, then 2, then time out.
  EXPECT_EQ(waitForMultipleObjects(3, events, false, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(waitForMultipleObjects(3, events, false, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(waitForMultipleObjects(3, events, false, 0), WAIT_TIMEOUT);
  for (HANDLE event : events) closeHandle(event);
}

TEST_F(Kernel, WaitForAllTakesEverythingOrNothing) {
  HANDLE objects[2] = {createEvent(false, true), createSemaphore(0, 1)};
  // The event is set but the semaphore's count is 0, so wait-all fails. The check after it
  // confirms the event was not consumed by the failed wait.
  EXPECT_EQ(waitForMultipleObjects(2, objects, true, 0), WAIT_TIMEOUT);
  EXPECT_EQ(waitForSingleObject(objects[0], 0), WAIT_OBJECT_0) << "a failed wait-all must not reset the event";
  setEvent(objects[0]);
  releaseSemaphore(objects[1], 1);
  // With both objects ready, wait-all takes both: the event resets and the semaphore drops back to
  // 0.
  EXPECT_EQ(waitForMultipleObjects(2, objects, true, 0), WAIT_OBJECT_0);
  EXPECT_EQ(waitForSingleObject(objects[0], 0), WAIT_TIMEOUT);
  EXPECT_EQ(waitForSingleObject(objects[1], 0), WAIT_TIMEOUT);
  for (HANDLE object : objects) closeHandle(object);
}

TEST_F(Kernel, BadWaitsFailWithAReason) {
  HANDLE event = createEvent(true, true);
  HANDLE closed = createEvent(true, true);
  closeHandle(closed);
  const struct {
    const char* name;
    DWORD count;
    const HANDLE* handles;
    DWORD error;
  } cases[] = {
      {"no handles", 0, &event, ERROR_INVALID_PARAMETER},
      {"null array", 1, nullptr, ERROR_INVALID_PARAMETER},
      {"too many", MAXIMUM_WAIT_OBJECTS + 1, &event, ERROR_INVALID_PARAMETER},
      {"closed handle", 1, &closed, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    // Clearing the last error first ensures the check sees the code set by this call.
    setLastError(0);
    EXPECT_EQ(waitForMultipleObjects(c.count, c.handles, false, 0), WAIT_FAILED) << c.name;
    EXPECT_EQ(lastError(), c.error) << c.name;
  }
  HANDLE null = nullptr;
  EXPECT_EQ(waitForSingleObject(null, 0), WAIT_FAILED);
  EXPECT_FALSE(closeHandle(closed)) << "closing twice";
  EXPECT_FALSE(setEvent(closed));
  EXPECT_EQ(lastError(), ERROR_INVALID_HANDLE);
  closeHandle(event);
}

TEST_F(Kernel, TimedWaitEndsWhenTheVirtualClockPassesItsDeadline) {
  HANDLE event = createEvent(false, false);
  uint64_t start = nowMs();
  std::atomic<DWORD> result{0xDEAD};
  HANDLE waiter = createThread([&] {
    result = waitForSingleObject(event, 100);
    return 0u;
  });
  // The waiter's deadline is start + 100. After 99 ms it is still waiting, and the final
  // millisecond reaches the deadline, so the wait returns WAIT_TIMEOUT and no deadline is left
  // pending.
  awaitTimedWaiter(start + 100);
  advanceClock(99);
  EXPECT_EQ(waitForSingleObject(waiter, 0), WAIT_TIMEOUT) << "one millisecond early";
  advanceClock(1);
  EXPECT_EQ(waitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  EXPECT_EQ(earliestWaitDeadline(), std::nullopt);
  closeHandle(waiter);
  closeHandle(event);
}

TEST_F(Kernel, TimedWaitReturnsAtOnceWhenSignalled) {
  HANDLE event = createEvent(false, false);
  uint64_t start = nowMs();
  HANDLE waiter = createThread([&] { return waitForSingleObject(event, 5000); });
  awaitTimedWaiter(start + 5000);
  setEvent(event);
  EXPECT_EQ(waitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(exitCodeThread(waiter, &code));
  EXPECT_EQ(code, WAIT_OBJECT_0);
  // The waiter returned through setEvent alone, so the virtual clock still reads start.
  EXPECT_EQ(nowMs(), start) << "signalling does not move the clock";
  closeHandle(waiter);
  closeHandle(event);
}

TEST_F(Kernel, SleepMovesTheVirtualClockAndWakesTimedWaiters) {
  HANDLE event = createEvent(false, false);
  uint64_t start = nowMs();
  HANDLE waiter = createThread([&] { return waitForSingleObject(event, 30); });
  awaitTimedWaiter(start + 30);
  // The first sleep of 10 leaves the clock short of the deadline at start + 30. The second sleep
  // of 25 carries it to start + 35, past the deadline, so the waiter exits with WAIT_TIMEOUT.
  plat::sleep(10);
  EXPECT_EQ(nowMs(), start + 10);
  EXPECT_EQ(tickCount(), static_cast<DWORD>(start + 10));
  plat::sleep(25);
  EXPECT_EQ(nowMs(), start + 35);
  EXPECT_EQ(waitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  exitCodeThread(waiter, &code);
  EXPECT_EQ(code, WAIT_TIMEOUT);
  // A target behind the current time is ignored.
  advanceClockTo(start + 20);
  EXPECT_EQ(nowMs(), start + 35) << "the clock never goes back";
  closeHandle(waiter);
  closeHandle(event);
}

TEST_F(Kernel, ClockListenersHearEveryMove) {
  std::vector<uint64_t> heard;
  // Traced: the advance of 5 is heard as start + 5, and the sleep of 7 as start + 12. The advance
  // of 0 and the move back to start + 2 change nothing and are not heard. The final advance comes
  // after removal and is not heard either.
  uint64_t id = addClockListener([&](uint64_t now) { heard.push_back(now); });
  uint64_t start = nowMs();
  advanceClock(5);
  advanceClock(0);
  plat::sleep(7);
  advanceClockTo(start + 2);
  removeClockListener(id);
  advanceClock(1);
  EXPECT_EQ(heard, (std::vector<uint64_t>{start + 5, start + 12}));
}

TEST_F(Kernel, ThreadReportsItsExitCode) {
  HANDLE gate = createEvent(true, false);
  HANDLE thread = createThread([&] {
    waitForSingleObject(gate, INFINITE);
    return 42u;
  });
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(exitCodeThread(thread, &code));
  // While the thread is blocked on the gate, exitCodeThread succeeds and reports STILL_ACTIVE.
  // After it ends, it reports the lambda's return value.
  EXPECT_EQ(code, STILL_ACTIVE);
  setEvent(gate);
  EXPECT_EQ(waitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(exitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  closeHandle(thread);
  closeHandle(gate);
}

TEST_F(Kernel, ThreadStartedSuspendedRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  DWORD id = 0;
  HANDLE thread = createThread(
      [&] {
        ran = true;
        return 0u;
      },
      true, &id);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, currentThreadId());
  EXPECT_EQ(waitForSingleObject(thread, 0), WAIT_TIMEOUT);
  // Each call returns the count from before the call. Suspending takes the count from 1 to 2, and
  // resuming takes it back to 1.
  EXPECT_EQ(suspendThread(thread), 1u);
  EXPECT_EQ(resumeThread(thread), 2u);
  // This real-time pause gives a thread that was wrongly released time to set ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ran) << "still suspended once";
  EXPECT_EQ(resumeThread(thread), 1u);
  EXPECT_EQ(waitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  // Resuming a thread that has already ended returns 0.
  EXPECT_EQ(resumeThread(thread), 0u) << "resuming a running thread changes nothing";
  closeHandle(thread);
}

TEST_F(Kernel, SuspensionTakesEffectAtTheNextWait) {
  HANDLE work = createEvent(false, false);
  HANDLE done = createEvent(false, false);
  std::atomic<int> rounds{0};
  std::atomic<bool> stop{false};
  HANDLE worker = createThread([&] {
    while (!stop) {
      if (waitForSingleObject(work, INFINITE) != WAIT_OBJECT_0) return 1u;
      ++rounds;
      setEvent(done);
    }
    return 0u;
  });
  setEvent(work);
  ASSERT_EQ(waitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  // Suspension takes effect when the worker next enters a wait. The work event set while it is
  // suspended stays pending, and rounds stays at 1.
  EXPECT_EQ(suspendThread(worker), 0u);
  setEvent(work);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(rounds.load(), 1) << "a suspended thread does not take its event";
  EXPECT_EQ(waitForSingleObject(done, 0), WAIT_TIMEOUT);
  stop = true;
  // After resume, the worker takes the pending event once more, so rounds becomes 2. It then sees
  // stop and returns.
  EXPECT_EQ(resumeThread(worker), 1u);
  EXPECT_EQ(waitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(rounds.load(), 2);
  for (HANDLE handle : {work, done, worker}) closeHandle(handle);
}

TEST_F(Kernel, ThreadEndedByAnExceptionReportsFailure) {
  // A thread that ends by throwing still signals its handle, and its exit code has all bits set.
  HANDLE thread = createThread([]() -> DWORD { throw std::runtime_error("worker failed"); });
  EXPECT_EQ(waitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  exitCodeThread(thread, &code);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  closeHandle(thread);
}

TEST_F(Kernel, HandleOutlivesTheThreadAndTheThreadOutlivesTheHandle) {
  HANDLE gate = createEvent(true, false);
  std::atomic<bool> finished{false};
  HANDLE thread = createThread([&] {
    waitForSingleObject(gate, INFINITE);
    finished = true;
    return 0u;
  });
  // Closing the handle of a running thread does not stop it. Completion is polled for up to about
  // a second of real time.
  EXPECT_TRUE(closeHandle(thread)) << "closing a running thread's handle does not stop it";
  setEvent(gate);
  for (int i = 0; i < 10000 && !finished; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  EXPECT_TRUE(finished);
  closeHandle(gate);
}

TEST_F(Kernel, LastErrorIsPerThread) {
  setLastError(1234);
  std::thread other([] {
    // A new thread starts with a last error of 0. Its own setLastError(99) does not change the
    // main thread's 1234.
    EXPECT_EQ(lastError(), 0u);
    setLastError(99);
  });
  other.join();
  EXPECT_EQ(lastError(), 1234u);
}

TEST_F(Kernel, CriticalSectionIsRecursiveAndExclusive) {
  CriticalSection section;
  section.enter();
  // tryEnter succeeds for the thread that already holds the section, and fails for any other
  // thread. Two leaves match the enter and the tryEnter, after which another thread can enter.
  EXPECT_TRUE(section.tryEnter());
  bool otherGot = true;
  std::thread other([&] { otherGot = section.tryEnter(); });
  other.join();
  EXPECT_FALSE(otherGot);
  section.leave();
  section.leave();
  std::thread again([&] {
    otherGot = section.tryEnter();
    if (otherGot) section.leave();
  });
  again.join();
  EXPECT_TRUE(otherGot);
}

TEST_F(Kernel, PrimitivesKeepCountsUnderContention) {
  constexpr int threads = 4;
  constexpr int rounds = 2000;
  HANDLE mutex = createMutex(false);
  HANDLE slots = createSemaphore(2, 2);
  CriticalSection section;
  // These counters are plain ints, so they reach threads × rounds only if the mutex and the
  // section really exclude each other.
  int underMutex = 0;
  int underSection = 0;
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::vector<HANDLE> workers;
  for (int t = 0; t < threads; ++t) {
    workers.push_back(createThread([&] {
      for (int i = 0; i < rounds; ++i) {
        waitForSingleObject(mutex, INFINITE);
        ++underMutex;
        releaseMutex(mutex);
        section.enter();
        ++underSection;
        section.leave();
        waitForSingleObject(slots, INFINITE);
        int now = ++inside;
        int seen = mostInside.load();
        // This records the peak number of threads inside at once. On failure,
        // compare_exchange_weak reloads seen, and the loop stops once the stored peak is at least
        // now.
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        --inside;
        releaseSemaphore(slots, 1);
      }
      return 0u;
    }));
  }
  // All four thread handles fit in one wait-all, because four is within MAXIMUM_WAIT_OBJECTS.
  EXPECT_EQ(waitForMultipleObjects(threads, workers.data(), true, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(underMutex, threads * rounds);
  EXPECT_EQ(underSection, threads * rounds);
  // The semaphore has two slots, so no more than two threads may ever be inside at once.
  EXPECT_LE(mostInside.load(), 2);
  for (HANDLE worker : workers) closeHandle(worker);
  closeHandle(mutex);
  closeHandle(slots);
}

// Signals notify their waiters after leaving the kernel's lock, when the
// waiting thread may already have returned and ended: no wake-up may be lost
// (a lost one hangs a round) and none may touch a waiter that is gone (the
// sanitizer builds see that).
TEST_F(Kernel, SignalsReachWaitersWhoseThreadsEndRightAfter) {
  HANDLE ping = createEvent(false, false);
  HANDLE pong = createEvent(false, false);
  HANDLE gate = createEvent(true, false);
  // Many rounds give the race between setEvent and the waiter's thread ending many chances to show
  // up.
  for (int round = 0; round < 300; ++round) {
    std::thread waiter([&] {
      if (waitForSingleObject(ping, INFINITE) == WAIT_OBJECT_0) setEvent(pong);
    });
    setEvent(ping);
    ASSERT_EQ(waitForSingleObject(pong, INFINITE), WAIT_OBJECT_0);
    waiter.join();
  }
  // One manual-reset signal wakes every thread waiting for it at once.
  constexpr int kWaiters = 6;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (waitForSingleObject(gate, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  }
  setEvent(gate);
  // Each join returns only after its thread has woken from the gate, so woken must equal kWaiters.
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken.load(), kWaiters);
  closeHandle(ping);
  closeHandle(pong);
  closeHandle(gate);
}

TEST_F(Kernel, RealBackendWaitsOnTheSteadyClock) {
  // The helper switches to the Real backend inside the child process, so this process stays on
  // Headless. It prints "ok" only if timed waits, sleep and a signalled wait all behaved
  // correctly.
  saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"real-clock"});
  EXPECT_EQ(child.readLine(), "ok");
  EXPECT_EQ(child.wait(), 0);
}

class NamedMutex : public Kernel {
protected:
  // Gives each named-mutex test its own TemporaryHome.
  saltrun_testing::TemporaryHome home;
};

TEST_F(NamedMutex, SecondProcessSeesTheNameWhileTheFirstHoldsIt) {
  bool exists = true;
  HANDLE mutex = createMutex(false, "Saltrun Velmo.", &exists);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(exists);
  {
    // hold-mutex prints "exists" or "new" according to whether the name was already taken. Each
    // child sits in its own block, so it ends before the next child starts.
    saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"hold-mutex", "Saltrun Velmo."});
    EXPECT_EQ(child.readLine(), "exists");
  }
  {
    saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"hold-mutex", "another name"});
    EXPECT_EQ(child.readLine(), "new");
  }
  closeHandle(mutex);
  // This child stays alive until the end of the test, so it still holds the name when this process
  // opens it again below.
  saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"hold-mutex", "Saltrun Velmo."});
  EXPECT_EQ(child.readLine(), "new") << "the name is free once its last handle is closed";
  HANDLE again = createMutex(false, "Saltrun Velmo.", &exists);
  EXPECT_TRUE(exists) << "and taken again by the child";
  EXPECT_EQ(lastError(), ERROR_ALREADY_EXISTS);
  closeHandle(again);
}

TEST_F(NamedMutex, SameNameInOneProcessIsTheSameMutex) {
  bool exists = true;
  // Slashes, a colon and a backslash are accepted as part of the name. Both handles refer to one
  // mutex, which the first call made owned by this thread.
  HANDLE first = createMutex(true, "lock/with:odd\\chars", &exists);
  EXPECT_FALSE(exists);
  HANDLE second = createMutex(false, "lock/with:odd\\chars", &exists);
  EXPECT_TRUE(exists);
  EXPECT_EQ(waitForSingleObject(second, 0), WAIT_OBJECT_0) << "already owned by this thread";
  EXPECT_TRUE(releaseMutex(first));
  // Two releases match the initial ownership and the recursive take through the second handle.
  EXPECT_TRUE(releaseMutex(second));
  closeHandle(first);
  closeHandle(second);
}

TEST_F(NamedMutex, OwnershipExcludesOtherProcesses) {
  HANDLE mutex = createMutex(false, "shared owner");
  // own-mutex takes the mutex and prints "owned", so the local poll must time out while the child
  // holds it.
  saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"own-mutex", "shared owner"});
  ASSERT_EQ(child.readLine(), "owned");
  EXPECT_EQ(waitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  // When its input closes, the child releases the mutex and exits, which unblocks the infinite
  // wait.
  child.closeInput();
  EXPECT_EQ(waitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(child.wait(), 0);
  EXPECT_TRUE(releaseMutex(mutex));
  closeHandle(mutex);
}

}  // namespace
