// A doubly linked list of owned objects behind the object's own PimMonitor,
// for handing objects from one thread to another. Every operation takes the
// lock itself; a caller that must do more under the same lock (the lock is
// recursive) wraps the calls in lock()/unlock() or a PimMonitorGuard.
#pragma once

#include <cstddef>
#include <list>
#include <memory>

#include "shell/PimMonitor.h"

// Holds a monitor for the guard's lifetime.
class PimMonitorGuard {
public:
  explicit PimMonitorGuard(PimMonitor& monitor) : monitor_(monitor) { monitor_.lock(); }
  ~PimMonitorGuard() { monitor_.unlock(); }
  PimMonitorGuard(const PimMonitorGuard&) = delete;
  PimMonitorGuard& operator=(const PimMonitorGuard&) = delete;

private:
  PimMonitor& monitor_;
};

template <class T>
class PimSafeList : public PimMonitor {
public:
  PimSafeList() = default;
  ~PimSafeList() override { clear(); }

  void pushBack(std::unique_ptr<T> item) {
    PimMonitorGuard guard(*this);
    items_.push_back(std::move(item));
  }
  // The first object, unlinked; null when the list is empty.
  std::unique_ptr<T> popFront() {
    PimMonitorGuard guard(*this);
    if (items_.empty()) return nullptr;
    std::unique_ptr<T> item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  bool empty() {
    PimMonitorGuard guard(*this);
    return items_.empty();
  }
  size_t count() {
    PimMonitorGuard guard(*this);
    return items_.size();
  }
  // Destroys every object.
  void clear() {
    std::list<std::unique_ptr<T>> doomed;
    {
      PimMonitorGuard guard(*this);
      doomed.swap(items_);
    }
  }

private:
  std::list<std::unique_ptr<T>> items_;
};
