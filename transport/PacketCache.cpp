#include "transport/PacketCache.h"

#include <cstring>
#include <string_view>

#include "net/Markers.h"

using namespace netmark;

namespace {


// True when the text ends in a proper beginning of `marker` ("<", "<b", …):
// the rest of the marker may come with the next read.
bool endsInMarkerStart(std::string_view text, std::string_view marker) {
  for (size_t n = std::min(text.size(), marker.size() - 1); n > 0; --n)
    if (text.substr(text.size() - n) == marker.substr(0, n)) return true;
  return false;
}

}  // namespace

void PacketCache::Clear() {
  size = 0;
  if (buffer) buffer[0] = '\0';
  startSearched = 0;
  start = lastStart = -1;
  endSearched = 0;
}

void PacketCache::Consume(uint32_t count) {
  if (count >= size) {
    Clear();
    return;
  }
  std::memmove(buffer.get(), buffer.get() + count, size - count);
  size -= count;
  buffer[size] = '\0';
  startSearched = 0;
  start = lastStart = -1;
  endSearched = 0;
}

PacketCache::Result PacketCache::Feed(const char* text, uint32_t length, bool skipHttp, const PacketHandler& onPacket) {
  uint32_t taken = text ? static_cast<uint32_t>(strnlen(text, length)) : 0;
  // Larger reads go in read-sized slices, so that the cache never has to
  // drop a packet that a read cut in two.
  Result result = Result::Ok;
  uint32_t offset = 0;
  // An empty cache hands its buffer to the thread's spare, and the next
  // cache to fill on this thread takes it from there: a server or load
  // generator reading thousands of connections on one thread would otherwise
  // allocate and free 5 KB for every read.
  thread_local std::unique_ptr<char[]> spare;
  if (!buffer) buffer = spare ? std::move(spare) : std::make_unique_for_overwrite<char[]>(Capacity + 1);
  do {
    uint32_t slice = std::min(taken - offset, MaxRead);
    result = Append(text + offset, slice, skipHttp, onPacket);
    offset += slice;
  } while (result == Result::Ok && offset < taken);
  if (size == 0) {
    if (spare) buffer.reset();
    else spare = std::move(buffer);
  }
  return result;
}

bool PacketCache::SkipHttpHeaders(bool& waiting) {
  waiting = false;
  for (;;) {
    std::string_view text(buffer.get(), size);
    // A response to a POST ("HTTP/1.1 200 OK") or, at a server, the POST
    // request itself.
    constexpr std::string_view response = "HTTP/";
    constexpr std::string_view request = "POST ";
    if (text.size() < response.size()) {
      waiting = !text.empty() && (response.starts_with(text) || request.starts_with(text));
      return true;
    }
    bool isResponse = text.starts_with(response);
    if (!isResponse && !text.starts_with(request)) return true;
    size_t blank = text.find("\r\n\r\n");
    if (blank == std::string_view::npos) {
      waiting = true;
      return true;
    }
    if (isResponse) {
      // The status is the first word after the version.
      size_t space = text.find(' ');
      if (space == std::string_view::npos || space + 4 > blank || text[space + 1] != '2' || text[space + 2] < '0' ||
          text[space + 2] > '9' || text[space + 3] < '0' || text[space + 3] > '9')
        return false;
    }
    Consume(static_cast<uint32_t>(blank + 4));
  }
}

PacketCache::Result PacketCache::Append(const char* text, uint32_t length, bool skipHttp, const PacketHandler& onPacket) {
  if (size + length > Capacity) Clear();
  std::memcpy(buffer.get() + size, text, length);
  size += length;
  buffer[size] = '\0';

  if (skipHttp) {
    bool waiting = false;
    if (!SkipHttpHeaders(waiting)) {
      Clear();
      return Result::HttpError;
    }
    if (waiting) return Result::Ok;
  }

  // Look for the first packet start, resuming where the last look ended (a
  // marker may straddle that point).
  constexpr std::string_view startMarker(PacketStart, netmark::length(PacketStart));
  constexpr std::string_view endMarker(PacketEnd, netmark::length(PacketEnd));
  std::string_view cache(buffer.get(), size);
  if (start < 0) {
    size_t from = startSearched >= startMarker.size() ? startSearched - (startMarker.size() - 1) : 0;
    size_t found = cache.find(startMarker, from);
    startSearched = size;
    if (found == std::string_view::npos) {
      if (size == 0 || endsInMarkerStart(cache, startMarker)) return Result::Ok;
      Clear();
      return Result::NoPacket;
    }
    start = lastStart = static_cast<int64_t>(found);
    endSearched = static_cast<uint32_t>(found);
  }

  for (;;) {
    cache = std::string_view(buffer.get(), size);
    size_t from = std::max<size_t>(static_cast<size_t>(start), endSearched >= endMarker.size() ? endSearched - (endMarker.size() - 1) : 0);
    size_t end = cache.find(endMarker, from);
    if (end == std::string_view::npos) {
      // Only the last start can still become a packet; a pending one that is
      // already too long never will. Starts are tracked as the text grows.
      size_t scanFrom = std::max<size_t>(static_cast<size_t>(lastStart) + 1, from);
      for (size_t p = cache.find(startMarker, scanFrom); p != std::string_view::npos; p = cache.find(startMarker, p + 1))
        lastStart = static_cast<int64_t>(p);
      endSearched = size;
      if (size - static_cast<size_t>(lastStart) > MaxPacket) {
        Clear();
        return Result::Oversized;
      }
      return Result::Ok;
    }
    size_t packetStart = cache.rfind(startMarker, end);
    size_t packetEnd = end + endMarker.size();
    // rfind may only find the start at or after the first one.
    if (packetEnd - packetStart > MaxPacket) {
      Clear();
      return Result::Oversized;
    }
    onPacket(buffer.get() + packetStart, static_cast<uint32_t>(packetEnd - packetStart));
    Consume(static_cast<uint32_t>(packetEnd));
    if (skipHttp) {
      bool waiting = false;
      if (!SkipHttpHeaders(waiting)) {
        Clear();
        return Result::HttpError;
      }
      if (waiting) return Result::Ok;
    }
    cache = std::string_view(buffer.get(), size);
    size_t next = cache.find(startMarker);
    startSearched = size;
    if (next == std::string_view::npos) return Result::Ok;
    start = lastStart = static_cast<int64_t>(next);
    endSearched = static_cast<uint32_t>(next);
  }
}
