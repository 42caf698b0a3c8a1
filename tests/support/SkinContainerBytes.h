// Builds skin container bytes field by field, for tests that need pixel
// formats the tool does not write or containers it would refuse.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skintest {

struct RawBlock {
  uint32_t format = 30;
  uint32_t width = 1;
  uint32_t height = 1;
  std::vector<uint8_t> data;  // stored data (compressed for odd codes when `compress`)
  bool compress = false;      // zlib-compress `data` when building
  uint32_t shareCount = 0;    // 0: count the entries naming the block
  uint8_t convertAtLoad = 1;
  uint32_t unconverted = 1;
};

struct RawEntry {
  std::string name;
  size_t block = 0;
  uint32_t colorKey = 0xFFFFFFFF;
  int32_t x = 0;
  int32_t y = 0;
};

inline void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

inline std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, data.data(), data.size(), 9);
  out.resize(size);
  return out;
}

// Entries are written in the order given (callers sort them when it matters),
// blocks back to back after the table in block order.
inline std::vector<uint8_t> buildContainer(const std::vector<RawEntry>& entries, const std::vector<RawBlock>& blocks,
                                           uint16_t version = 7) {
  std::vector<uint8_t> out(12 + 108 * entries.size(), 0);
  out[0] = 'S';
  out[1] = 'D';
  out[2] = static_cast<uint8_t>(version);
  out[3] = static_cast<uint8_t>(version >> 8);
  put32(out, 8, static_cast<uint32_t>(entries.size()));
  std::vector<uint32_t> offsets;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const RawBlock& block = blocks[b];
    std::vector<uint8_t> stored = block.compress ? zlibCompress(block.data) : block.data;
    uint32_t shares = block.shareCount;
    if (!shares)
      for (const auto& entry : entries) shares += entry.block == b;
    size_t at = out.size();
    offsets.push_back(static_cast<uint32_t>(at));
    out.resize(at + 44 + stored.size(), 0);
    put32(out, at, shares);
    put32(out, at + 4, block.width);
    put32(out, at + 8, block.height);
    put32(out, at + 12, block.format);
    out[at + 16] = out[at + 17] = out[at + 18] = 1;
    out[at + 19] = block.convertAtLoad;
    put32(out, at + 20, block.unconverted);
    put32(out, at + 24, static_cast<uint32_t>(stored.size()));
    std::copy(stored.begin(), stored.end(), out.begin() + at + 44);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t at = 12 + 108 * i;
    std::copy(entries[i].name.begin(), entries[i].name.end(), out.begin() + at);
    put32(out, at + 68, offsets.at(entries[i].block));
    put32(out, at + 72, entries[i].colorKey);
    put32(out, at + 76, 100);
    put32(out, at + 80, static_cast<uint32_t>(entries[i].x));
    put32(out, at + 84, static_cast<uint32_t>(entries[i].y));
  }
  return out;
}

}  // namespace skintest
