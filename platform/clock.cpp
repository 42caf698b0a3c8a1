/*
 * Reads and moves the process clock and parks threads on condition variables. block waits on the
 * given condition or on the kernel core's shared one. On a virtual clock it waits only for a
 * notify, since whoever moves the clock meets deadlines. Otherwise it waits until the deadline, at
 * most 2 ms per wait when polling. advanceClock and advanceClockTo do nothing unless the clock
 * moves by sleeps.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/backend.h"
#include "platform/kernel_core.h"

namespace plat {

namespace detail {

KernelCore& kernelCore() {
  // Allocated and never deleted, so it outlives static destruction.
  static auto* core = new KernelCore;
  return *core;
}

void block(std::unique_lock<std::mutex>& lock, std::optional<uint64_t> deadline, bool poll,
           std::condition_variable* condition) {
  auto& core = kernelCore();
  std::condition_variable& wake = condition ? *condition : core.changed;
  constexpr auto pollInterval = std::chrono::milliseconds(2);
  if (clockMovesBySleeps()) {
    // Virtual deadlines are met by whoever moves the clock, which notifies.
    if (poll)
      wake.wait_for(lock, pollInterval);
    else
      wake.wait(lock);
    return;
  }
  if (!deadline) {
    if (poll)
      wake.wait_for(lock, pollInterval);
    else
      wake.wait(lock);
    return;
  }
  uint64_t now = steadyNowMs();
  // A deadline that has passed returns without waiting. With deadline 100 and now 105 nothing
  // blocks; with now 90 the wait is 10 ms, or 2 ms when polling.
  if (*deadline <= now) return;
  auto remaining = std::chrono::milliseconds(*deadline - now);
  if (poll && remaining > pollInterval) remaining = pollInterval;
  wake.wait_for(lock, remaining);
}

void wakeEveryone(KernelCore& core) {
  core.changed.notify_all();
  for (std::condition_variable* waiter : core.waiters) waiter->notify_all();
}

}  // namespace detail

bool clockMovesBySleeps() { return coreBackend().clockMovesBySleeps; }

uint64_t nowMs() {
  return coreBackend().now();
}

DWORD tickCount() { return static_cast<DWORD>(nowMs()); }

void advanceClock(DWORD milliseconds) {
  if (!clockMovesBySleeps()) return;
  auto& core = detail::kernelCore();
  std::unique_lock lock(core.mutex);
  detail::advanceVirtualClock(lock, core.virtualNow.load(std::memory_order_relaxed) + milliseconds);
}

void advanceClockTo(uint64_t timeMs) {
  if (!clockMovesBySleeps()) return;
  std::unique_lock lock(detail::kernelCore().mutex);
  detail::advanceVirtualClock(lock, timeMs);
}

}  // namespace plat
