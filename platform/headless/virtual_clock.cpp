/*
 * Moves the virtual clock forward and tells registered listeners. advanceVirtualClock raises the
 * clock, wakes every waiter so timed waits recheck their deadlines, leaves the core lock, then
 * calls listeners in id order. earliestWaitDeadline reports the smallest deadline of a pending
 * timed wait.
 */
#include <map>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/kernel_core.h"

namespace plat {
namespace {

struct Listeners {
  // Recursive so that a listener may move the clock again (a sleep inside it).
  std::recursive_mutex mutex;
  std::map<uint64_t, ClockListener> entries;
  uint64_t nextId = 1;
};

Listeners& listeners() {
  static auto* instance = new Listeners;
  return *instance;
}

}  // namespace

namespace detail {

// The clock never goes back: with now 100, a timeMs of 80 moves nothing and calls no listener. The
// caller's lock is unlocked on every path.
void advanceVirtualClock(std::unique_lock<std::mutex>& lock, uint64_t timeMs) {
  auto& core = kernelCore();
  bool moved = false;
  if (timeMs > core.virtualNow.load(std::memory_order_relaxed)) {
    core.virtualNow.store(timeMs, std::memory_order_release);
    moved = true;
  }
  uint64_t now = core.virtualNow.load(std::memory_order_relaxed);
  // Every timed wait may have reached its deadline.
  if (moved) wakeEveryone(core);
  // Listeners run outside the core lock because they may take their own locks.
  lock.unlock();
  if (!moved) return;
  auto& registry = listeners();
  std::lock_guard guard(registry.mutex);
  for (auto& [id, listener] : registry.entries) listener(now);
}

}  // namespace detail

std::optional<uint64_t> earliestWaitDeadline() {
  auto& core = detail::kernelCore();
  std::lock_guard guard(core.mutex);
  if (core.waitDeadlines.empty()) return std::nullopt;
  return *core.waitDeadlines.begin();
}

// Ids start at 1 and are never reused.
uint64_t addClockListener(ClockListener listener) {
  auto& registry = listeners();
  std::lock_guard guard(registry.mutex);
  uint64_t id = registry.nextId++;
  registry.entries.emplace(id, std::move(listener));
  return id;
}

void removeClockListener(uint64_t id) {
  auto& registry = listeners();
  std::lock_guard guard(registry.mutex);
  registry.entries.erase(id);
}

}  // namespace plat
