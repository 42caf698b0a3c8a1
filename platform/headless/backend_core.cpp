// The headless backend's clock and memory status: the virtual clock, and the
// system's memory figures unless a test set its own.
#include <mutex>

#include "platform/backend.h"
#include "platform/kernel_core.h"
#include "platform/memory.h"

namespace plat {
namespace {

struct Injected {
  std::mutex mutex;
  std::optional<MemoryStatus> status;
};

Injected& injected() {
  static auto* instance = new Injected;
  return *instance;
}

uint64_t virtualNow() { return detail::kernelCore().virtualNow.load(std::memory_order_acquire); }

bool scriptedMemoryStatus(MemoryStatus* status) {
  {
    auto& state = injected();
    std::lock_guard guard(state.mutex);
    if (state.status) {
      *status = *state.status;
      return true;
    }
  }
  return detail::readMemoryStatus(status);
}

}  // namespace

// A status set on the real backend is kept but never read: its table reads
// the system's.
void setMemoryStatus(std::optional<MemoryStatus> status) {
  auto& state = injected();
  std::lock_guard guard(state.mutex);
  state.status = status;
}

const CoreBackend detail::kHeadlessCore{virtualNow, true, scriptedMemoryStatus};

}  // namespace plat
