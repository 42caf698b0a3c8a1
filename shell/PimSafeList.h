// A doubly linked list of owned objects behind the object's own PimMonitor,
// for handing objects from one thread to another. Every operation takes the
// lock itself; a caller that must do more under the same lock (the lock is
// recursive) holds a PimMonitor::Guard around the calls.
#pragma once

#include <cstddef>
#include <list>
#include <memory>

#include "shell/PimMonitor.h"

template <class T>
class PimSafeList : public PimMonitor {
public:
  PimSafeList() = default;
  ~PimSafeList() override { clear(); }

  void pushBack(std::unique_ptr<T> item) {
    Guard guard(*this);
    items_.push_back(std::move(item));
  }
  // The first object, unlinked; null when the list is empty.
  std::unique_ptr<T> popFront() {
    Guard guard(*this);
    if (items_.empty()) return nullptr;
    std::unique_ptr<T> item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  bool empty() {
    Guard guard(*this);
    return items_.empty();
  }
  size_t count() {
    Guard guard(*this);
    return items_.size();
  }
  // Destroys every object.
  void clear() {
    std::list<std::unique_ptr<T>> doomed;
    {
      Guard guard(*this);
      doomed.swap(items_);
    }
  }

private:
  std::list<std::unique_ptr<T>> items_;
};
