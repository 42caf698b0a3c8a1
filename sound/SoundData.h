// Helpers the sound sources share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace sound_data {

// Reads the whole file at handheld path `path`; false when it cannot.
bool readWholeFile(const std::string& path, std::vector<BYTE>& bytes);

inline DWORD readU32(const BYTE* bytes) {
  return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
         static_cast<DWORD>(bytes[3]) << 24;
}

inline void writeU32(BYTE* bytes, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

// The byte position of `ms` in a stream of `bytesPerSecond`, rounded down to
// whole sample frames of `blockAlign` bytes. 64-bit, so long times never wrap.
inline uint64_t frameBytesAt(DWORD ms, DWORD bytesPerSecond, DWORD blockAlign) {
  uint64_t bytes = static_cast<uint64_t>(ms) * bytesPerSecond / 1000;
  return blockAlign ? bytes - bytes % blockAlign : bytes;
}

}  // namespace sound_data
