// The resume record of an update download, stored whole as the registry
// value "Update" (272 bytes, little-endian) beside the game's options, and the
// byte count that makes resuming safe after a crash, stored as "UpdateBytes".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct UpdateRecord {
  static constexpr size_t kSize = 272;
  static constexpr size_t kNameBytes = 260;

  uint32_t build = 0;         // build of the download
  uint32_t partsWritten = 0;
  uint32_t totalParts = 0;
  char fileName[kNameBytes] = {};  // 8-bit text, NUL-terminated

  std::string name() const;
  // Stores at most 259 bytes and the terminating NUL.
  void setName(const std::string& name);

  std::array<uint8_t, kSize> encode() const;
  // A value of any other size reads as a fresh (zeroed) record.
  static UpdateRecord decode(const uint8_t* bytes, size_t size);
};

// How many bytes of the file hold the parts written so far. Written after the
// file is flushed and before the record, so on resume the file can be cut
// back to whole parts whatever moment a crash hit.
struct UpdateProgress {
  static constexpr size_t kSize = 16;
  uint32_t build = 0;
  uint32_t parts = 0;
  uint64_t bytes = 0;

  std::array<uint8_t, kSize> encode() const;
  static bool decode(const uint8_t* bytes, size_t size, UpdateProgress* progress);
};

// The game's registry key: HKEY_LOCAL_MACHINE\Software\Velmo\Saltrun.
extern const char* const kUpdateRegistryKey;
