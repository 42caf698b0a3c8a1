#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

// 0 undecided, 1 real, 2 headless.
std::atomic<int> chosen{0};

int encode(Backend which) { return which == Backend::Headless ? 2 : 1; }

}  // namespace

Backend backend() {
  int value = chosen.load(std::memory_order_acquire);
  if (value == 0) {
    const char* name = std::getenv("SALTRUN_BACKEND");
    int wanted = (name && std::strcmp(name, "headless") == 0) ? 2 : 1;
    int expected = 0;
    chosen.compare_exchange_strong(expected, wanted, std::memory_order_acq_rel);
    value = chosen.load(std::memory_order_acquire);
  }
  return value == 2 ? Backend::Headless : Backend::Real;
}

bool selectBackend(Backend which) {
  int expected = 0;
  int wanted = encode(which);
  if (chosen.compare_exchange_strong(expected, wanted, std::memory_order_acq_rel)) return true;
  return expected == wanted;
}

}  // namespace plat
