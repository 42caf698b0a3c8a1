// Owns one platform kernel handle (event, semaphore, mutex) and closes it.
#pragma once

#include <utility>

#include "platform/kernel.h"

class KernelHandle {
public:
  KernelHandle() = default;
  explicit KernelHandle(HANDLE handle) : handle(handle) {}
  ~KernelHandle() { reset(); }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  // Moving leaves the source null, so only one owner ever closes a given handle.
  KernelHandle(KernelHandle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
  KernelHandle& operator=(KernelHandle&& other) noexcept {
    if (this != &other) {
      // Closes the handle already held before taking the other's; the self-check keeps a self-move
      // from closing the handle it keeps.
      reset();
      handle = std::exchange(other.handle, nullptr);
    }
    return *this;
  }

  HANDLE get() const { return handle; }
  explicit operator bool() const { return handle != nullptr; }
  void reset() {
    if (handle) plat::closeHandle(handle);
    handle = nullptr;
  }

private:
  HANDLE handle = nullptr;
};

// Holds a platform mutex for one scope.
class MutexHold {
public:
  // Waits with no time limit while being constructed and releases in the destructor; copying is
  // deleted, so one hold means one release.
  explicit MutexHold(HANDLE mutex) : mutex(mutex) { plat::waitForSingleObject(mutex, INFINITE); }
  ~MutexHold() { plat::releaseMutex(mutex); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

private:
  HANDLE mutex;
};
