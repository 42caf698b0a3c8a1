// The lock that every object shared between threads inherits. It is a
// recursive mutex: the thread holding it may lock it again, and each lock is
// matched by an unlock on the same thread.
#pragma once

#include "platform/wintypes.h"

class PimMonitor {
public:
  // Creates an unnamed, unowned mutex. Should that fail, lock and unlock return
  // at once and the object is unprotected.
  PimMonitor();
  virtual ~PimMonitor();
  PimMonitor(const PimMonitor&) = delete;
  PimMonitor& operator=(const PimMonitor&) = delete;

  // Blocks until the calling thread holds the lock.
  void lock();
  void unlock();

  // Holds the monitor's lock for its own lifetime.
  class Guard {
  public:
    explicit Guard(PimMonitor& monitor) : monitor_(monitor) { monitor_.lock(); }
    ~Guard() { monitor_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    PimMonitor& monitor_;
  };

private:
  HANDLE mutex_;
};
