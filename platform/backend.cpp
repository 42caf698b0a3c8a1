/*
 * Fixes, once per process, which backend serves the platform. A single atomic holds the chosen
 * index plus one. It is set either by selectBackend or, on the first lookup, from SALTRUN_BACKEND,
 * and a compare-exchange lets only the first decision stand. coreBackend reads its table through
 * that index.
 */
#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace plat {
namespace {

// Every backend, in the order of Backend; the first is the default.
struct BackendEntry {
  Backend which;
  const char* name;
  const CoreBackend* core;
};
constexpr BackendEntry kBackends[] = {
    {Backend::Real, "real", &detail::kRealCore},
    {Backend::Headless, "headless", &detail::kHeadlessCore},
};
static_assert(std::size(kBackends) == detail::kBackendCount);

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

size_t detail::backendIndex() {
  int value = chosen.load(std::memory_order_acquire);
  if (value == 0) {
    int expected = 0;
    // If another thread decided first, the exchange fails and its choice is kept; the reload
    // returns whichever value won.
    chosen.compare_exchange_strong(expected, fromEnvironment(), std::memory_order_acq_rel);
    value = chosen.load(std::memory_order_acquire);
  }
  return static_cast<size_t>(value - 1);
}

const CoreBackend& coreBackend() { return *kBackends[detail::backendIndex()].core; }

bool selectBackend(Backend which) {
  int expected = 0;
  int wanted = encode(which);
  if (chosen.compare_exchange_strong(expected, wanted, std::memory_order_acq_rel)) return true;
  // Already decided: this succeeds only when the earlier choice is this same backend.
  return expected == wanted;
}

}  // namespace plat
