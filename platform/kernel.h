// Kernel objects: events, semaphores, mutexes (recursive; optionally named
// across processes), threads with suspend and resume, critical sections, and
// waits with time-outs measured on the platform clock (clock.h).
// Handles are reference-counted; closeHandle releases the caller's reference.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

namespace plat {

HANDLE createEvent(bool manualReset, bool initiallySet);
bool setEvent(HANDLE event);
bool resetEvent(HANDLE event);

HANDLE createSemaphore(LONG initialCount, LONG maximumCount);
// False when the count would pass the maximum (nothing is released then).
bool releaseSemaphore(HANDLE semaphore, LONG count, LONG* previousCount = nullptr);

// A recursive mutex. With a name it is shared with every process of the user
// (a lock file in the runtime folder); alreadyExists reports whether another
// holder of the name existed (ERROR_ALREADY_EXISTS semantics).
HANDLE createMutex(bool initiallyOwned, const std::string& name = {}, bool* alreadyExists = nullptr);
bool releaseMutex(HANDLE mutex);

// A thread running `body`; its result is the exit code. With startSuspended
// it waits for resumeThread before running.
HANDLE createThread(std::function<DWORD()> body, bool startSuspended = false, DWORD* threadId = nullptr);
// Suspend counts as the system keeps them; suspension takes effect at the
// thread's next wait or sleep. Return the previous count, or 0xFFFFFFFF.
DWORD suspendThread(HANDLE thread);
DWORD resumeThread(HANDLE thread);
bool exitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD currentThreadId();

// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT or WAIT_FAILED. A thread is signalled
// when it has ended; a mutex wait takes ownership.
DWORD waitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD waitForMultipleObjects(DWORD count, const HANDLE* objects, bool waitAll, DWORD milliseconds);

bool closeHandle(HANDLE object);

// Thread-local last error, as the system's functions set it.
DWORD lastError();
void setLastError(DWORD error);

// A recursive lock owned by one thread at a time, for state shared between
// the window thread and workers.
class CriticalSection {
public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void enter();
  void leave();
  bool tryEnter();

private:
  struct State;
  State* state_;
};

}  // namespace plat
