/*
 * Wraps a platform mutex handle: lock waits with no time-out, unlock releases it, and a missing
 * handle makes both do nothing.
 */
#include "shell/PimMonitor.h"

#include "platform/kernel.h"

PimMonitor::PimMonitor() : mutex_(plat::createMutex(false)) {}

PimMonitor::~PimMonitor() {
  if (mutex_) plat::closeHandle(mutex_);
}

void PimMonitor::lock() {
  if (mutex_) plat::waitForSingleObject(mutex_, INFINITE);
}

void PimMonitor::unlock() {
  if (mutex_) plat::releaseMutex(mutex_);
}
