// A received stream in bare bodies, cut into reads by the input's first byte:
// the body cache must hand out only parsable-or-refused bodies without
// reading out of bounds, and the trace's redaction must never let the
// fields of a login body through.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/NetMessage.h"
#include "transport/BodyCache.h"
#include "transport/TraceRedactor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t step = data[0] % 64 + 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;
  BodyCache cache;
  TraceRedactor redactor;
  std::string traced;
  for (size_t at = 0; at < length; at += step) {
    size_t piece = std::min(step, length - at);
    cache.Feed(text + at, static_cast<uint32_t>(piece), [](const char* body, uint32_t bodyLength) {
      if (bodyLength < 11 || std::memcmp(body, "<g44>", 5) != 0 || std::memcmp(body + bodyLength - 6, "</g44>", 6) != 0)
        __builtin_trap();
      NetMessage message;
      message.Parse(body, bodyLength);
    });
    if (cache.Size() > BodyCache::Capacity) __builtin_trap();
    traced += redactor.Pass({text + at, piece});
  }
  traced += redactor.Flush();
  if (traced.find("<g44>1<p>") != std::string::npos) __builtin_trap();
  return 0;
}
