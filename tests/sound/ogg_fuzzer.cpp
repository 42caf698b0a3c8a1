// Feeds arbitrary bytes to the Ogg Vorbis glue (memory callbacks, open,
// fragment reads with seeking) and to the reader that keeps decoded blocks
// (two fragments read by turns, then read again from what was kept): it may
// refuse, never crash, read outside the input or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/PmOggDecoder.h"
#include "sound/PmOggReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  PmOggDecoder decoder;
  if (!decoder.open(data, static_cast<DWORD>(size))) return 0;
  const DWORD duration = decoder.durationMs();
  std::vector<BYTE> buffer(8192);
  const DWORD ranges[][2] = {{0, duration}, {duration / 2, duration}, {duration / 3, duration / 4}, {0, 0}};
  for (const auto& range : ranges) {
    DWORD offset = 0;
    for (int round = 0; round < 256; ++round) {
      long got = decoder.read(range[0], range[1], offset, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (got <= 0) break;
      offset += static_cast<DWORD>(got);
    }
  }

  PmOggReader reader;
  if (!reader.open(data, static_cast<DWORD>(size))) return 0;
  const DWORD pairs[][2][2] = {{{0, duration}, {duration / 2, duration}},
                               {{duration / 3, duration / 4}, {0, 0}},
                               {{0, duration / 2}, {duration / 4, duration}}};
  for (const auto& pair : pairs) {
    DWORD offsets[2] = {0, 0};
    for (int round = 0; round < 256; ++round) {
      bool any = false;
      for (int i = 0; i < 2; ++i) {
        DWORD got = reader.read(pair[i][0], pair[i][1], offsets[i], buffer.data(), static_cast<DWORD>(buffer.size()));
        offsets[i] += got;
        any = any || got > 0;
      }
      if (!any) break;
    }
  }
  return 0;
}
