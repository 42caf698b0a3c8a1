// The receive cache of the bare-body framing: collects the received byte
// stream and hands out every complete message body ("<g44>" … "</g44>"),
// whatever the cut of the reads. Text without a body waits for more; nothing
// in the stream ever makes the cache give the connection up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class BodyCache {
public:
  // Bytes of unconsumed text kept; beyond it the oldest text goes.
  static constexpr uint32_t Capacity = 5000;

  using BodyHandler = std::function<void(const char* body, uint32_t length)>;

  // Appends `text` (up to its first NUL) and hands out each complete body in
  // order: the text from the last "<g44>" before the first "</g44>" through
  // that end marker, removed from the cache together with everything before
  // it. An end marker without a start before it is dropped the same way
  // (otherwise it would hide every later body). The handler must not feed
  // this cache.
  void Feed(const char* text, uint32_t length, const BodyHandler& onBody);
  void Clear();
  uint32_t Size() const { return static_cast<uint32_t>(buffer.size()); }

private:
  // Keeps the cache within Capacity: from the last body start when that
  // fits, else only a tail that may be the beginning of a cut start marker.
  void Trim();

  std::string buffer;
  size_t endSearched = 0;  // no end marker starts below this
};
