/*
 * Scans the buffer for end markers, each search resuming just before the point where the last one
 * stopped. Each body goes to the handler and is then erased together with everything before it,
 * and Trim bounds whatever is left.
 */
#include "transport/BodyCache.h"

#include <cstring>

#include "net/Markers.h"

using namespace netmark;

void BodyCache::Feed(const char* text, uint32_t length, const BodyHandler& onBody) {
  if (text) buffer.append(text, strnlen(text, length));
  for (;;) {
    // An end marker cut by the last read starts at most five bytes back.
    size_t from = endSearched > netmark::length(BodyEnd) - 1 ? endSearched - (netmark::length(BodyEnd) - 1) : 0;
    size_t end = buffer.find(BodyEnd, from);
    if (end == std::string::npos) {
      endSearched = buffer.size();
      break;
    }
    size_t stop = end + netmark::length(BodyEnd);
    size_t start = buffer.rfind(BodyStart, end);
    if (start != std::string::npos) onBody(buffer.data() + start, static_cast<uint32_t>(stop - start));
    buffer.erase(0, stop);
    endSearched = 0;
  }
  Trim();
}

void BodyCache::Trim() {
  if (buffer.size() <= Capacity) return;
  size_t start = buffer.rfind(BodyStart);
  // With the last start 500 bytes into a 6000-byte buffer, the 5500 bytes from that start exceed
  // Capacity, so only a tail one byte shorter than a whole start marker is kept.
  size_t keep = start != std::string::npos && buffer.size() - start <= Capacity ? buffer.size() - start
                                                                               : netmark::length(BodyStart) - 1;
  buffer.erase(0, buffer.size() - keep);
  endSearched = buffer.size();
}

void BodyCache::Clear() {
  buffer.clear();
  endSearched = 0;
}
