/*
 * Packs each strip pixel into RGB565 and expands it again into a 24-bit heap bitmap, so callers
 * see the colours the skin's 16-bit storage leaves of the painted strip.
 */
#include "tools/fontstrip/StripBitmap.h"

namespace fontstrip {

std::unique_ptr<PimBitmap> throughRgb565(const StripImage& strip) {
  auto bitmap = PimBitmap::createHeap(strip.width, strip.height, 3);
  for (int y = 0; y < strip.height; ++y) {
    for (int x = 0; x < strip.width; ++x) {
      const uint8_t* pixel = strip.rgb.data() + (size_t(y) * size_t(strip.width) + size_t(x)) * 3;
      // Each pixel's packed 16-bit value is split back into 8-bit channels, so any byte with low
      // bits that do not survive the packing changes here.
      const uint16_t packed = pimPack565(pixel[0], pixel[1], pixel[2]);
      bitmap->setPixel(x, y, uint8_t(pimRed565(packed)), uint8_t(pimGreen565(packed)), uint8_t(pimBlue565(packed)));
    }
  }
  return bitmap;
}

}  // namespace fontstrip
