// Feeds arbitrary bytes to the WAVE parser, then reads fragments and saves the
// image again: none of it may read outside the input or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/PmSoundWave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  PmSoundWave wave;
  if (!wave.loadMemory(data, static_cast<DWORD>(size))) return 0;
  const WAVEFORMATEX* format = wave.getFormat();
  if (!format) __builtin_trap();
  // Copy the format as a player does: 18 + cbSize bytes.
  std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(format),
                         reinterpret_cast<const BYTE*>(format) + sizeof(WAVEFORMATEX) + format->cbSize);
  DWORD duration = wave.getDurationMs();
  std::vector<BYTE> buffer(4096);
  const DWORD ranges[][2] = {{0, duration}, {0, 0xFFFFFFFF}, {duration / 2, duration / 3}, {7, 13}};
  for (const auto& range : ranges) {
    DWORD offset = 0;
    for (int round = 0; round < 64; ++round) {
      PmFillRequest request{offset, buffer.data(), static_cast<DWORD>(buffer.size()), range[0], range[1]};
      DWORD bytes = wave.fill(request);
      if (bytes == 0) break;
      offset += bytes;
    }
  }
  std::vector<BYTE> image(wave.getFileSize());
  wave.saveTo(image.data(), static_cast<DWORD>(image.size()));
  return 0;
}
