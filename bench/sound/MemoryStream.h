// Read callbacks over a file held in memory, shared by the bare-decoder
// benchmarks (Tremor and libvorbisfile declare the same callback record).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace bench_sound {

// Reads the whole file as bytes and throws runtime_error naming the path if it cannot be opened.
inline std::vector<uint8_t> readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("missing ") + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// bytes is not owned and must outlive the stream. position stays within [0, size].
struct MemoryStream {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

inline size_t readStream(void* destination, size_t size, size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  // Copies no more than remains, for example size 4 and count 10 with 6 bytes left copies 6.
  size_t bytes = std::min(size * count, stream->bytes->size() - stream->position);
  std::memcpy(destination, stream->bytes->data() + stream->position, bytes);
  stream->position += bytes;
  // Returns whole items: 6 / 4 gives 1. A size of 0 returns 0 rather than dividing.
  return size ? bytes / size : 0;
}

template <typename Offset>
int seekStream(void* source, Offset offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(source);
  // The target is clamped into [0, size], and the call reports success even when it was clamped.
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(stream->position)
                                                             : static_cast<int64_t>(stream->bytes->size());
  stream->position = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, stream->bytes->size()));
  return 0;
}

inline int closeStream(void*) { return 0; }

inline long tellStream(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->position); }

}  // namespace bench_sound
