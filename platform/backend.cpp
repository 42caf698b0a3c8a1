#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace plat {
namespace {

// Every backend; the first is the default. The window and the audio device
// each pick their own implementation by `which` (a switch the compiler
// checks for every backend).
constexpr BackendEntry kBackends[] = {
    {Backend::Real, "real", false, false},
    {Backend::Headless, "headless", true, true},
};

// Index into kBackends plus one; 0 while undecided.
std::atomic<int> chosen{0};

int encode(Backend which) {
  for (size_t i = 0; i < std::size(kBackends); ++i) {
    if (kBackends[i].which == which) return static_cast<int>(i) + 1;
  }
  return 1;
}

int fromEnvironment() {
  const char* name = std::getenv("SALTRUN_BACKEND");
  for (size_t i = 0; name && i < std::size(kBackends); ++i) {
    if (std::strcmp(name, kBackends[i].name) == 0) return static_cast<int>(i) + 1;
  }
  return 1;
}

}  // namespace

const BackendEntry& backendEntry() {
  int value = chosen.load(std::memory_order_acquire);
  if (value == 0) {
    int expected = 0;
    chosen.compare_exchange_strong(expected, fromEnvironment(), std::memory_order_acq_rel);
    value = chosen.load(std::memory_order_acquire);
  }
  return kBackends[value - 1];
}

bool selectBackend(Backend which) {
  int expected = 0;
  int wanted = encode(which);
  if (chosen.compare_exchange_strong(expected, wanted, std::memory_order_acq_rel)) return true;
  return expected == wanted;
}

}  // namespace plat
