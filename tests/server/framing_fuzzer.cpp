// Arbitrary bytes, cut into arbitrary reads, must never crash the request
// framing or make it hold more than its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "server/RequestFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  RequestFraming framing(data[0] & 1);
  size_t step = 1 + data[0] / 2;
  size_t handed = 0;
  auto sink = [&](RequestFraming::Event, const char*, size_t length) { handed += length; };
  for (size_t at = 1; at < size; at += step) {
    size_t length = size - at < step ? size - at : step;
    if (!framing.Feed(reinterpret_cast<const char*>(data) + at, length, sink)) break;
    if (framing.Pending() > RequestFraming::MaxPending + step) std::abort();
  }
  if (handed > size) std::abort();
  return 0;
}
