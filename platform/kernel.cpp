#include "platform/kernel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel_core.h"
#include "platform/posix/lock_file.h"

struct PlatKernelObject {
  enum class Kind { Event, Semaphore, Mutex, Thread };
  explicit PlatKernelObject(Kind k) : kind(k) {}

  // Every field is guarded by the kernel core's mutex.
  Kind kind;
  int references = 1;

  // Event.
  bool manualReset = false;
  bool signalled = false;

  // Semaphore.
  LONG count = 0;
  LONG maximum = 0;

  // Mutex. owner is a thread id (0: none); recursion counts nested takes.
  DWORD owner = 0;
  DWORD recursion = 0;
  bool abandoned = false;  // its owner ended while holding it
  std::string name;
  // Named mutex: slot 0 of the file is held shared while this process has the
  // name open, slot 1 exclusively while a thread of this process owns it, and
  // slot 2 briefly while the name is being opened.
  std::unique_ptr<plat::detail::LockFile> shared;

  // Thread.
  DWORD threadId = 0;
  DWORD suspendCount = 0;
  bool finished = false;
  DWORD exitCode = plat::STILL_ACTIVE;

  // The conditions of the threads waiting for this object right now. Shared:
  // a signal notifies them after leaving the core lock, when the waiter may
  // already have gone.
  std::vector<std::shared_ptr<std::condition_variable>> waiters;
};

namespace plat {
namespace {

using Object = PlatKernelObject;
using Kind = Object::Kind;

constexpr int kExistenceSlot = 0;
constexpr int kOwnerSlot = 1;
constexpr int kGuardSlot = 2;
constexpr DWORD kMaximumSuspendCount = 127;
constexpr DWORD kFailed = 0xFFFFFFFF;

// Objects alive, for validating handles, and named mutexes by name.
struct Registry {
  std::unordered_set<Object*> live;
  std::unordered_map<std::string, Object*> named;
};

Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

thread_local DWORD tlsLastError = 0;
thread_local DWORD tlsThreadId = 0;
// The kernel thread object of the calling thread, when createThread made it.
thread_local Object* tlsSelf = nullptr;
std::atomic<DWORD> nextThreadId{1};

void abandonMutexesOf(DWORD thread);

// Abandons what a thread still owns when it ends, whoever started the thread.
struct ThreadExit {
  ~ThreadExit() {
    if (tlsThreadId != 0) abandonMutexesOf(tlsThreadId);
  }
};
thread_local ThreadExit tlsExit;

DWORD selfId() {
  if (tlsThreadId == 0) {
    tlsThreadId = nextThreadId.fetch_add(1);
    (void)&tlsExit;  // constructs it, so its destructor runs at thread exit
  }
  return tlsThreadId;
}

Object* track(Object* object) {
  registry().live.insert(object);
  return object;
}

bool isLive(Object* object) { return object && registry().live.count(object) != 0; }

void abandonMutexesOf(DWORD thread) {
  auto& core = detail::kernelCore();
  bool changed = false;
  {
    std::lock_guard guard(core.mutex);
    for (Object* object : registry().live) {
      if (object->kind != Kind::Mutex || object->owner != thread) continue;
      object->owner = 0;
      object->recursion = 0;
      object->abandoned = true;
      if (object->shared) object->shared->unlock(kOwnerSlot);
      changed = true;
    }
    if (changed) detail::wakeEveryone(core);
  }
}

// With the core lock held. Deletes the object with its last reference.
void unreference(Object* object) {
  if (--object->references > 0) return;
  auto& reg = registry();
  reg.live.erase(object);
  if (!object->name.empty()) {
    auto found = reg.named.find(object->name);
    if (found != reg.named.end() && found->second == object) reg.named.erase(found);
  }
  delete object;
}

// With the core lock held: a thread suspended by suspendThread parks here.
void parkWhileSuspended(std::unique_lock<std::mutex>& lock) {
  Object* self = tlsSelf;
  if (!self) return;
  auto& core = detail::kernelCore();
  while (self->suspendCount > 0) core.changed.wait(lock);
}

// Characters other than these are written as %XX so that any name makes one
// safe file name.
std::string lockFileName(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "mutex-";
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-' || c == '.';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (out.size() > 200) {
    // Keep file names within the system's limit; the hash keeps long names apart.
    out = out.substr(0, 180) + "-" + std::to_string(std::hash<std::string>{}(name));
  }
  return out + ".lock";
}

// Mutex availability to the calling thread, ignoring other processes.
bool mutexFreeFor(const Object* mutex, DWORD self) { return mutex->owner == 0 || mutex->owner == self; }

bool isReady(const Object* object, DWORD self) {
  switch (object->kind) {
    case Kind::Event: return object->signalled;
    case Kind::Semaphore: return object->count > 0;
    case Kind::Mutex: return mutexFreeFor(object, self);
    case Kind::Thread: return object->finished;
  }
  return false;
}

// Takes the process-wide part of a mutex when the thread does not own it yet.
// False when a thread of another process owns it.
bool takeShared(Object* mutex, DWORD self) {
  if (!mutex->shared || mutex->owner == self) return true;
  return mutex->shared->tryLockExclusive(kOwnerSlot);
}

void undoShared(Object* mutex, DWORD self) {
  if (mutex->shared && mutex->owner != self) mutex->shared->unlock(kOwnerSlot);
}

// The local part of taking an object, after isReady and takeShared. True when
// it took an abandoned mutex.
bool consume(Object* object, DWORD self) {
  bool wasAbandoned = false;
  switch (object->kind) {
    case Kind::Event:
      if (!object->manualReset) object->signalled = false;
      break;
    case Kind::Semaphore: --object->count; break;
    case Kind::Mutex:
      object->owner = self;
      ++object->recursion;
      wasAbandoned = object->abandoned;
      object->abandoned = false;
      break;
    case Kind::Thread: break;
  }
  return wasAbandoned;
}

// Tries to satisfy the wait once; returns the WAIT_OBJECT_0-based result or
// WAIT_TIMEOUT when it is not satisfied now.
DWORD tryWait(const std::vector<Object*>& objects, bool waitAll, DWORD self) {
  if (!waitAll) {
    for (size_t i = 0; i < objects.size(); ++i) {
      Object* object = objects[i];
      if (!isReady(object, self)) continue;
      if (object->kind == Kind::Mutex && !takeShared(object, self)) continue;
      return (consume(object, self) ? WAIT_ABANDONED : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    }
    return WAIT_TIMEOUT;
  }
  for (Object* object : objects)
    if (!isReady(object, self)) return WAIT_TIMEOUT;
  std::vector<Object*> taken;
  for (Object* object : objects) {
    if (object->kind != Kind::Mutex) continue;
    if (!takeShared(object, self)) {
      for (Object* done : taken) undoShared(done, self);
      return WAIT_TIMEOUT;
    }
    taken.push_back(object);
  }
  bool anyAbandoned = false;
  for (Object* object : objects) anyAbandoned |= consume(object, self);
  return anyAbandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

DWORD waitObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    setLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto& core = detail::kernelCore();
  DWORD self = selfId();
  std::unique_lock lock(core.mutex);
  std::vector<Object*> objects(handles, handles + count);
  bool poll = false;
  for (Object* object : objects) {
    if (!isLive(object)) {
      setLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (object->shared) poll = true;
  }
  // Hold a reference so that a closeHandle elsewhere cannot free what we wait on.
  for (Object* object : objects) ++object->references;
  // Our own condition, woken by the signals of these objects only. One per
  // thread, kept across its waits: a signaller that notifies it late wakes a
  // later wait spuriously, which re-checks.
  thread_local const auto wakeShared = std::make_shared<std::condition_variable>();
  std::condition_variable& wake = *wakeShared;
  core.waiters.insert(&wake);
  for (Object* object : objects) object->waiters.push_back(wakeShared);

  std::optional<uint64_t> deadline;
  if (milliseconds != INFINITE) deadline = nowMs() + milliseconds;
  bool virtualClock = clockMovesBySleeps();
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    parkWhileSuspended(lock);
    result = tryWait(objects, waitAll, self);
    if (result != WAIT_TIMEOUT) break;
    if (deadline && nowMs() >= *deadline) break;
    if (virtualClock && deadline) {
      auto entry = core.waitDeadlines.insert(*deadline);
      detail::block(lock, deadline, poll, &wake);
      core.waitDeadlines.erase(entry);
    } else {
      detail::block(lock, deadline, poll, &wake);
    }
  }
  core.waiters.erase(&wake);
  for (Object* object : objects) {
    auto& list = object->waiters;
    list.erase(std::find(list.begin(), list.end(), wakeShared));
  }
  for (Object* object : objects) unreference(object);
  return result;
}

template <typename Action>
bool withObject(HANDLE handle, Kind kind, Action action) {
  auto& core = detail::kernelCore();
  std::unique_lock lock(core.mutex);
  if (!isLive(handle) || handle->kind != kind) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  bool changed = action(handle);
  if (!changed) return true;
  // A thread parked by suspendThread waits on `changed`.
  if (handle->kind == Kind::Thread) core.changed.notify_all();
  // Notified after the core lock is left: a waiter woken under it would run
  // straight into the held lock and sleep again (two more context switches
  // for every signal, the most costly part of a thread hop).
  std::shared_ptr<std::condition_variable> first;
  std::vector<std::shared_ptr<std::condition_variable>> more;
  for (const auto& waiter : handle->waiters) {
    if (!first) first = waiter;
    else more.push_back(waiter);
  }
  lock.unlock();
  if (first) first->notify_all();
  for (const auto& waiter : more) waiter->notify_all();
  return true;
}

}  // namespace

HANDLE createEvent(bool manualReset, bool initiallySet) {
  std::lock_guard guard(detail::kernelCore().mutex);
  auto* event = new Object(Kind::Event);
  event->manualReset = manualReset;
  event->signalled = initiallySet;
  return track(event);
}

bool setEvent(HANDLE event) {
  return withObject(event, Kind::Event, [](Object* object) {
    object->signalled = true;
    return true;
  });
}

bool resetEvent(HANDLE event) {
  return withObject(event, Kind::Event, [](Object* object) {
    object->signalled = false;
    return false;
  });
}

HANDLE createSemaphore(LONG initialCount, LONG maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard guard(detail::kernelCore().mutex);
  auto* semaphore = new Object(Kind::Semaphore);
  semaphore->count = initialCount;
  semaphore->maximum = maximumCount;
  return track(semaphore);
}

bool releaseSemaphore(HANDLE semaphore, LONG count, LONG* previousCount) {
  bool accepted = false;
  DWORD refusal = ERROR_INVALID_PARAMETER;
  bool valid = withObject(semaphore, Kind::Semaphore, [&](Object* object) {
    if (count <= 0) return false;
    if (count > object->maximum - object->count) {
      refusal = ERROR_TOO_MANY_POSTS;
      return false;
    }
    if (previousCount) *previousCount = object->count;
    object->count += count;
    accepted = true;
    return true;
  });
  if (valid && !accepted) setLastError(refusal);
  return valid && accepted;
}

HANDLE createMutex(bool initiallyOwned, const std::string& name, bool* alreadyExists) {
  if (alreadyExists) *alreadyExists = false;
  auto& core = detail::kernelCore();
  DWORD self = selfId();
  std::unique_lock lock(core.mutex);
  auto& reg = registry();
  if (!name.empty()) {
    auto found = reg.named.find(name);
    if (found != reg.named.end()) {
      Object* existing = found->second;
      ++existing->references;
      if (alreadyExists) *alreadyExists = true;
      setLastError(ERROR_ALREADY_EXISTS);
      // The system ignores the initial ownership request for an existing name.
      return existing;
    }
  }
  auto* mutex = new Object(Kind::Mutex);
  bool existedElsewhere = false;
  if (!name.empty()) {
    mutex->name = name;
    auto file = detail::LockFile::open(runtimeDirectory() + "/" + lockFileName(name));
    // The guard slot serialises opening the name, so that probing for other
    // holders and then joining them is one step for every process.
    if (file && file->lockExclusive(kGuardSlot)) {
      existedElsewhere = !file->tryLockExclusive(kExistenceSlot);
      if (!existedElsewhere) file->unlock(kExistenceSlot);
      bool joined = file->lockShared(kExistenceSlot);
      file->unlock(kGuardSlot);
      if (joined) mutex->shared = std::move(file);
    }
    if (!mutex->shared)
      std::fprintf(stderr, "saltrun: cannot lock \"%s\" in %s; the mutex is private to this process\n",
                   name.c_str(), runtimeDirectory().c_str());
    reg.named[name] = mutex;
  }
  track(mutex);
  if (initiallyOwned && !existedElsewhere && takeShared(mutex, self)) consume(mutex, self);
  if (alreadyExists) *alreadyExists = existedElsewhere;
  setLastError(existedElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return mutex;
}

bool releaseMutex(HANDLE mutex) {
  DWORD self = selfId();
  bool owned = false;
  bool valid = withObject(mutex, Kind::Mutex, [&](Object* object) {
    if (object->owner != self || object->recursion == 0) return false;
    owned = true;
    if (--object->recursion > 0) return false;
    object->owner = 0;
    if (object->shared) object->shared->unlock(kOwnerSlot);
    return true;
  });
  if (valid && !owned) setLastError(ERROR_ACCESS_DENIED);
  return valid && owned;
}

HANDLE createThread(std::function<DWORD()> body, bool startSuspended, DWORD* threadId) {
  auto& core = detail::kernelCore();
  Object* thread = nullptr;
  {
    std::lock_guard guard(core.mutex);
    thread = track(new Object(Kind::Thread));
    thread->references = 2;  // the caller's handle and the running thread
    thread->threadId = nextThreadId.fetch_add(1);
    thread->suspendCount = startSuspended ? 1 : 0;
  }
  if (threadId) *threadId = thread->threadId;
  try {
    std::thread([thread, body = std::move(body)]() mutable {
      auto& core = detail::kernelCore();
      tlsSelf = thread;
      tlsThreadId = thread->threadId;
      {
        std::unique_lock lock(core.mutex);
        parkWhileSuspended(lock);
      }
      DWORD code = 0xFFFFFFFF;
      try {
        code = body();
      } catch (const std::exception& error) {
        std::fprintf(stderr, "saltrun: thread %u ended by an exception: %s\n", thread->threadId, error.what());
      } catch (...) {
        std::fprintf(stderr, "saltrun: thread %u ended by an exception\n", thread->threadId);
      }
      body = nullptr;  // release what the body captured before the thread counts as ended
      abandonMutexesOf(thread->threadId);
      {
        std::lock_guard guard(core.mutex);
        thread->finished = true;
        thread->exitCode = code;
        tlsSelf = nullptr;
        // Waiters for the thread, and for mutexes it abandoned.
        detail::wakeEveryone(core);
        unreference(thread);
      }
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard guard(core.mutex);
    thread->references = 1;
    unreference(thread);
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return thread;
}

DWORD suspendThread(HANDLE thread) {
  DWORD previous = kFailed;
  withObject(thread, Kind::Thread, [&](Object* object) {
    if (object->suspendCount >= kMaximumSuspendCount) return false;
    previous = object->suspendCount++;
    return false;
  });
  return previous;
}

DWORD resumeThread(HANDLE thread) {
  DWORD previous = kFailed;
  withObject(thread, Kind::Thread, [&](Object* object) {
    previous = object->suspendCount;
    if (object->suspendCount == 0) return false;
    return --object->suspendCount == 0;
  });
  return previous;
}

bool exitCodeThread(HANDLE thread, DWORD* exitCode) {
  return withObject(thread, Kind::Thread, [&](Object* object) {
    if (exitCode) *exitCode = object->exitCode;
    return false;
  });
}

DWORD currentThreadId() { return selfId(); }

DWORD waitForSingleObject(HANDLE object, DWORD milliseconds) { return waitObjects(1, &object, false, milliseconds); }

DWORD waitForMultipleObjects(DWORD count, const HANDLE* objects, bool waitAll, DWORD milliseconds) {
  return waitObjects(count, objects, waitAll, milliseconds);
}

bool closeHandle(HANDLE object) {
  std::lock_guard guard(detail::kernelCore().mutex);
  if (!isLive(object)) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  unreference(object);
  return true;
}

DWORD lastError() { return tlsLastError; }
void setLastError(DWORD error) { tlsLastError = error; }

void sleep(DWORD milliseconds) {
  auto& core = detail::kernelCore();
  std::unique_lock lock(core.mutex);
  parkWhileSuspended(lock);
  if (clockMovesBySleeps()) {
    if (milliseconds == INFINITE) {
      for (;;) core.changed.wait(lock);
    }
    detail::advanceVirtualClock(lock, core.virtualNow.load(std::memory_order_relaxed) + milliseconds);
    return;
  }
  lock.unlock();
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

struct CriticalSection::State {
  std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : state_(std::make_unique<State>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::enter() { state_->mutex.lock(); }
void CriticalSection::leave() { state_->mutex.unlock(); }
bool CriticalSection::tryEnter() { return state_->mutex.try_lock(); }

}  // namespace plat
