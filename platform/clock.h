// The one clock of the process. The real backend reads the steady clock; the
// headless backend's clock is virtual: it moves only when a test advances it,
// when a thread sleeps, or when the message loop waits for its next timer, so
// time-driven behaviour runs in microseconds and never flakes.
//
// Timed waits (kernel.h) measure their time-outs on this clock. On the
// headless backend a timed wait ends when its object is signalled or when the
// virtual clock reaches its deadline, never because real time passed: a wait
// with a time-out and nobody to move the clock blocks until someone does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/wintypes.h"

namespace plat {

// Milliseconds since the backend started; wraps like the system tick count.
DWORD tickCount();

// Milliseconds since the backend started, without wrapping.
uint64_t nowMs();

// Suspends the calling thread. Headless: moves the virtual clock forward to the
// sleeper's wake-up time (never backwards) and returns. A sleep is also where a
// pending suspendThread takes effect.
void sleep(DWORD milliseconds);

// Headless only: moves the virtual clock forward by `milliseconds`, waking every
// timed wait whose deadline has passed. Does nothing on the real backend.
void advanceClock(DWORD milliseconds);

// Headless only: moves the virtual clock to `timeMs` (nowMs() units) when that
// is later than now; never backwards. This is how an idle headless message
// loop jumps to its next timer. Does nothing on the real backend.
void advanceClockTo(uint64_t timeMs);

// Headless only: the earliest deadline (nowMs() units) of any thread blocked in
// a timed wait right now, or nothing. An idle loop may jump the clock to
// min(next timer, this) so that workers' time-outs still happen.
std::optional<uint64_t> earliestWaitDeadline();

// Headless only: `listener` is called with the new time after every move of the
// virtual clock, on the thread that moved it and outside every platform lock
// (so it may post messages or signal events). Returns an id for
// removeClockListener; removal waits for a call in progress on another thread.
// Listeners must not add or remove listeners.
using ClockListener = std::function<void(uint64_t nowMs)>;
uint64_t addClockListener(ClockListener listener);
void removeClockListener(uint64_t id);

// True when the clock moves only when a thread sleeps, a test advances it or
// an idle message loop jumps to its next timer (the headless backend's
// virtual clock): whoever waits for something timed to play out must sleep to
// make that time pass.
bool clockMovesBySleeps();

}  // namespace plat
