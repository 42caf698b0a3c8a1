// Kernel objects: events, semaphores, mutexes (recursive; optionally named
// across processes), threads with suspend and resume, critical sections, and
// waits with time-outs measured on the platform clock (clock.h).
// Handles are reference-counted; closeHandle releases the caller's reference.
// Every function is safe to call from any thread. A handle that is not (or no
// longer) a live object is refused with ERROR_INVALID_HANDLE, never touched.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace plat {

HANDLE createEvent(bool manualReset, bool initiallySet);
bool setEvent(HANDLE event);
bool resetEvent(HANDLE event);

HANDLE createSemaphore(LONG initialCount, LONG maximumCount);
// False when the count would pass the maximum (ERROR_TOO_MANY_POSTS; nothing
// is released then) or is not positive (ERROR_INVALID_PARAMETER).
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
bool releaseSemaphore(HANDLE semaphore, LONG count, LONG* previousCount = nullptr);

// Exit code of a thread that is still running.
constexpr DWORD STILL_ACTIVE = 259;

// A recursive mutex. With a name it is shared with every process of the user
// (a lock file in the runtime folder); alreadyExists reports whether another
// holder of the name existed, in this process or another (ERROR_ALREADY_EXISTS
// semantics; lastError is set to it too). The name stays taken while any
// handle to it is open, and ownership excludes threads of every process.
// When the lock file cannot be made, the mutex is still created, private to
// this process. A mutex whose owning thread ends without releasing it is
// abandoned: the next wait that takes it returns WAIT_ABANDONED (+ index) and
// owns it, as on the system.
HANDLE createMutex(bool initiallyOwned, const std::string& name = {}, bool* alreadyExists = nullptr);
bool releaseMutex(HANDLE mutex);

// A thread running `body`; its result is the exit code (an exception escaping
// `body` ends the thread with code 0xFFFFFFFF). With startSuspended it waits
// for resumeThread before running. Null when no thread can be started.
HANDLE createThread(std::function<DWORD()> body, bool startSuspended = false, DWORD* threadId = nullptr);
// Suspend counts as the system keeps them; suspension takes effect at the
// thread's next wait or sleep (a thread blocked in a wait stays blocked until
// resumed, even if its object is signalled meanwhile); a thread that never
// waits or sleeps runs on. Return the previous count, or 0xFFFFFFFF.
DWORD suspendThread(HANDLE thread);
DWORD resumeThread(HANDLE thread);
bool exitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD currentThreadId();

// WAIT_OBJECT_0 (+ index), WAIT_ABANDONED (+ index), WAIT_TIMEOUT or WAIT_FAILED. A thread is signalled
// when it has ended; a mutex wait takes ownership; an auto-reset event wait
// resets the event; a semaphore wait takes one count. Waiting for any returns
// the lowest signalled index; waiting for all takes every object at once.
// Between 1 and 64 handles (MAXIMUM_WAIT_OBJECTS). Time-outs run on the
// platform clock (clock.h).
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD WAIT_ABANDONED = 0x80;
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
  std::unique_ptr<State> state_;
};

}  // namespace plat
