/*
 * Nearest-neighbour stretching: returns the image itself when it already has the requested size,
 * else fills a new 24-bit heap bitmap stored in `held` and returns that.
 */
#include "ui/PimStretch.h"

#include "graphics/PimBitmap.h"

PimBitmap* pimStretchedTo(PimBitmap* image, int32_t width, int32_t height, std::unique_ptr<PimBitmap>& held) {
  if (!image || !image->drawable() || width <= 0 || height <= 0) {
    return nullptr;
  }
  if (image->width() == width && image->height() == height) {
    return image;
  }
  held = PimBitmap::createHeap(width, height, 3);
  for (int32_t y = 0; y < height; ++y) {
    // The product is taken in 64 bits so it cannot overflow. For example, a source height of 10
    // stretched to 4 maps y = 3 to source row 30 / 4 = 7.
    int32_t sourceY = static_cast<int32_t>(static_cast<int64_t>(y) * image->height() / height);
    for (int32_t x = 0; x < width; ++x) {
      int32_t sourceX = static_cast<int32_t>(static_cast<int64_t>(x) * image->width() / width);
      held->setPixel(x, y, image->pixel(sourceX, sourceY));
    }
  }
  return held.get();
}
