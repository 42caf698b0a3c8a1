// Loads arbitrary bytes as a skin container, both converting at load and on
// first use, and touches every pixel of every image that loaded.
#include <cstddef>
#include <cstdint>

#include "graphics/PimSkinStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool deferred : {false, true}) {
    PimSkinStore store;
    store.setDeferredConversion(deferred);
    if (!store.load(std::span<const uint8_t>(data, size))) continue;
    volatile uint32_t sink = 0;
    for (const auto& name : store.names()) {
      POINT point{};
      COLORREF key = 0;
      store.getPosition(name, point);
      store.getColorKey(name, key);
      PimBitmap* image = store.getImage(name);
      if (!image->drawable()) continue;
      const uint8_t* pixels = image->pixels();
      const size_t bytes = static_cast<size_t>(image->width()) * image->height() * 3;
      uint32_t sum = 0;
      for (size_t i = 0; i < bytes; ++i) sum += pixels[i];
      sink = sink + sum;
    }
  }
  return 0;
}
