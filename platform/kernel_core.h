// Internal to the platform layer: the one lock and condition that every kernel
// object, every wait and the virtual clock share. One lock keeps waits for
// several objects atomic and makes clock moves and signals easy to reason
// about; the process has few threads, so contention does not matter.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

namespace plat {
struct MemoryStatus;
}

namespace plat::detail {

struct KernelCore {
  std::mutex mutex;
  // Notified on every change a thread may be waiting for that concerns no
  // object in particular (a resume, a move of the virtual clock, a thread's
  // end), for the threads parked or sleeping on it.
  std::condition_variable changed;
  // The condition of each thread blocked in a wait for objects. A signal wakes
  // only the waiters of its object: a single shared condition woke every
  // waiting thread of the process for each signal, several times per sound
  // buffer. Guarded by `mutex`.
  std::set<std::condition_variable*> waiters;
  // Headless clock; written only with `mutex` held, read without it.
  std::atomic<uint64_t> virtualNow{0};
  // Headless: deadlines of the timed waits blocked right now.
  std::multiset<uint64_t> waitDeadlines;
};

// Never destroyed, so detached threads may still use it while the process exits.
KernelCore& kernelCore();

// Milliseconds of the steady clock since the first call.
uint64_t steadyNowMs();

// The system's memory status, read from /proc; false when it cannot be read.
bool readMemoryStatus(MemoryStatus* status);

// Blocks the caller, who holds `lock` on kernelCore().mutex, until notified, or
// until the platform clock reaches `deadline`, or (with `poll`) for a few real
// milliseconds, for conditions nobody notifies about (another process's lock).
// Spurious returns are allowed; the caller re-checks its condition.
// `condition` is the caller's own (registered in `waiters`), or null for
// `changed`.
void block(std::unique_lock<std::mutex>& lock, std::optional<uint64_t> deadline, bool poll,
           std::condition_variable* condition = nullptr);

// Wakes every blocked thread, whatever it waits for; `mutex` is held.
void wakeEveryone(KernelCore& core);

// Moves the virtual clock (headless); `lock` is held on entry and released on
// return, so that clock listeners run outside it.
void advanceVirtualClock(std::unique_lock<std::mutex>& lock, uint64_t timeMs);

}  // namespace plat::detail
