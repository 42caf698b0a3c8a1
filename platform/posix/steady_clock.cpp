/*
 * Returns the milliseconds elapsed since the first call, from a monotonic clock, so that first
 * call returns about 0.
 */
#include <chrono>

#include "platform/kernel_core.h"

namespace plat::detail {

uint64_t steadyNowMs() {
  static const auto start = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace plat::detail
