// The one clock of the process. The real backend reads the steady clock; the
// headless backend's clock is virtual: it moves only when a test advances it,
// when a thread sleeps, or when the message loop waits for its next timer, so
// time-driven behaviour runs in microseconds and never flakes.
#pragma once

#include "platform/wintypes.h"

namespace plat {

// Milliseconds since the backend started; wraps like the system tick count.
DWORD tickCount();

// Milliseconds since the backend started, without wrapping.
uint64_t nowMs();

// Suspends the calling thread. Headless: moves the virtual clock forward to the
// sleeper's wake-up time (never backwards) and returns.
void sleep(DWORD milliseconds);

// Headless only: moves the virtual clock forward by `milliseconds`, waking every
// timed wait whose deadline has passed. Does nothing on the real backend.
void advanceClock(DWORD milliseconds);

// True when the clock is virtual (headless backend).
bool clockIsVirtual();

}  // namespace plat
