// The receive cache: collects the received byte stream and hands out every
// complete packet ("<b44>" … "</b44>"), whatever the cut of the reads. The
// work per received byte is bounded, whatever the stream holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class PacketCache {
public:
  static constexpr uint32_t Capacity = 5000;  // bytes of unconsumed text
  static constexpr uint32_t MaxPacket = 2499;  // characters, markers included
  static constexpr uint32_t MaxRead = 2500;    // bytes taken per append

  enum class Result {
    Ok,         // every complete packet was handed out; the rest waits
    NoPacket,   // the text holds no packet start at all: not our peer
    Oversized,  // a packet longer than MaxPacket (dropped with the cache)
    HttpError,  // an HTTP response that is not 2xx where responses are skipped
  };

  using PacketHandler = std::function<void(const char* packet, uint32_t length)>;

  // Appends `text` (up to its first NUL) and hands out each complete packet
  // in order; the handler must not feed this cache. With `skipHttp` an HTTP
  // response header with a 2xx status at the start of the cache is dropped
  // (the answers to POST requests), and so is a POST request header. A
  // packet start marker cut by the read
  // waits for the rest.
  Result Feed(const char* text, uint32_t length, bool skipHttp, const PacketHandler& onPacket);

  void Clear();
  uint32_t Size() const { return size; }
  const char* Text() const { return buffer ? buffer.get() : ""; }

private:
  Result Append(const char* text, uint32_t length, bool skipHttp, const PacketHandler& onPacket);
  // Drops the first `count` bytes and forgets the scan positions.
  void Consume(uint32_t count);
  // Drops complete 2xx HTTP response headers at the start; false on a
  // non-2xx status.
  bool SkipHttpHeaders(bool& waiting);

  // Capacity + 1 bytes while text waits for the rest of its packet, none
  // while the cache is empty: a server holds thousands of idle caches.
  std::unique_ptr<char[]> buffer;
  uint32_t size = 0;
  // Scan positions kept between appends so that small reads cost no rescans.
  uint32_t startSearched = 0;  // the first packet start was looked for below this
  int64_t start = -1;          // position of the first packet start, -1 unknown
  uint32_t endSearched = 0;    // the end marker was looked for below this
  int64_t lastStart = -1;      // position of the last packet start seen
};
