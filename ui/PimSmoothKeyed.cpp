#include "ui/PimSmoothKeyed.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"

namespace {

// The game's logical screen, the surface the smoothed blits address.
constexpr int32_t kSurfaceWidth = 240;
constexpr int32_t kSurfaceHeight = 320;

}  // namespace

void drawSmoothKeyed(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                     const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t x, int32_t y,
                     COLORREF key, int32_t radius) {
  if (!destination || !source || sourceWidth <= 0 || sourceHeight <= 0 || radius < 0 || destinationWidth <= 0 ||
      destinationHeight <= 0) {
    return;
  }
  // Clip first, in 64 bits: nothing outside the destination is touched or
  // even addressed, whatever the placement.
  const int64_t firstRow = std::max<int64_t>(0, -int64_t{y});
  const int64_t lastRow = std::min<int64_t>(sourceHeight, int64_t{destinationHeight} - y);
  const int64_t firstColumn = std::max<int64_t>(0, -int64_t{x});
  const int64_t lastColumn = std::min<int64_t>(sourceWidth, int64_t{destinationWidth} - x);
  if (firstRow >= lastRow || firstColumn >= lastColumn) {
    return;
  }
  // The table below grows with the square of the radius; edges are softened
  // by a few pixels, so a radius beyond any use is refused, not allocated.
  constexpr int32_t kLargestRadius = 1024;
  if (radius > kLargestRadius || int64_t{sourceWidth} + 2 * radius >= INT32_MAX / 2 ||
      int64_t{sourceHeight} + 2 * radius >= INT32_MAX / 2) {
    return;
  }
  const uint8_t keyBlue = static_cast<uint8_t>((key >> 16) & 0xFF);
  const uint8_t keyGreen = static_cast<uint8_t>((key >> 8) & 0xFF);
  const uint8_t keyRed = static_cast<uint8_t>(key & 0xFF);
  const size_t width = static_cast<size_t>(sourceWidth);
  // Transparent positions as a summed-area table padded by the radius, so the
  // count for each window is four look-ups whatever the radius.
  const int32_t paddedWidth = sourceWidth + 2 * radius;
  const int32_t paddedHeight = sourceHeight + 2 * radius;
  std::vector<int32_t> sums(static_cast<size_t>(paddedWidth + 1) * static_cast<size_t>(paddedHeight + 1), 0);
  auto sumAt = [&](int32_t column, int32_t row) -> int32_t& {
    return sums[static_cast<size_t>(row) * static_cast<size_t>(paddedWidth + 1) + static_cast<size_t>(column)];
  };
  auto transparent = [&](int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= sourceWidth || row >= sourceHeight) {
      return 1;
    }
    const uint8_t* pixel = source + (static_cast<size_t>(row) * width + static_cast<size_t>(column)) * 3;
    return pixel[0] == keyBlue && pixel[1] == keyGreen && pixel[2] == keyRed ? 1 : 0;
  };
  for (int32_t row = 0; row < paddedHeight; ++row) {
    int32_t line = 0;
    for (int32_t column = 0; column < paddedWidth; ++column) {
      line += transparent(column - radius, row - radius);
      sumAt(column + 1, row + 1) = sumAt(column + 1, row) + line;
    }
  }
  const int32_t side = 2 * radius + 1;
  const int32_t half = side * side / 2;
  for (int32_t row = static_cast<int32_t>(firstRow); row < lastRow; ++row) {
    const uint8_t* in = source + static_cast<size_t>(row) * width * 3;
    // The destination row, addressed from its own start: x may be negative.
    uint8_t* out = destination + static_cast<size_t>(row + y) * static_cast<size_t>(destinationWidth) * 3;
    for (int32_t column = static_cast<int32_t>(firstColumn); column < lastColumn; ++column) {
      const uint8_t* pixel = in + static_cast<size_t>(column) * 3;
      if (pixel[0] == keyBlue && pixel[1] == keyGreen && pixel[2] == keyRed) {
        continue;
      }
      // Window rows row - radius .. row + radius map to padded rows row .. row + 2r.
      int32_t count = sumAt(column + side, row + side) - sumAt(column, row + side) - sumAt(column + side, row) +
                      sumAt(column, row);
      uint8_t* target = out + static_cast<size_t>(column + x) * 3;
      if (count == 0) {
        target[0] = pixel[0];
        target[1] = pixel[1];
        target[2] = pixel[2];
        continue;
      }
      int32_t weight = std::min(half, count);
      for (int channel = 0; channel < 3; ++channel) {
        target[channel] = static_cast<uint8_t>((target[channel] * weight + pixel[channel] * (half - weight)) / half);
      }
    }
  }
}

void pimSmoothOnto(PimPainter* painter, PimBitmap* image, int32_t x, int32_t y, int32_t width, int32_t height,
                COLORREF key, int32_t radius) {
  PimBitmap& canvas = painter->canvas();
  if (!image || !image->drawable() || image->width() != width || image->height() != height ||
      !canvas.drawable() || canvas.bytesPerPixel() != 3 || canvas.width() < kSurfaceWidth ||
      canvas.height() < kSurfaceHeight) {
    return;
  }
  std::vector<uint8_t> source(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* out = source.data();
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      COLORREF colour = image->pixel(column, row);
      *out++ = GetBValue(colour);
      *out++ = GetGValue(colour);
      *out++ = GetRValue(colour);
    }
  }
  const size_t rowBytes = static_cast<size_t>(kSurfaceWidth) * 3;
  std::vector<uint8_t> surface(rowBytes * kSurfaceHeight);
  for (int32_t row = 0; row < kSurfaceHeight; ++row) {
    std::memcpy(surface.data() + rowBytes * static_cast<size_t>(row), canvas.row(row), rowBytes);
  }
  drawSmoothKeyed(surface.data(), kSurfaceWidth, kSurfaceHeight, source.data(), width, height, x, y, key, radius);
  // Only what lies inside the painter's clip goes back: a partial redraw must
  // not blend the edges outside it a second time.
  const RECT& clip = painter->clip();
  const int32_t left = std::max<int32_t>(clip.left, 0);
  const int32_t right = std::min<int32_t>(clip.right, kSurfaceWidth - 1);
  const int32_t top = std::max<int32_t>(clip.top, 0);
  const int32_t bottom = std::min<int32_t>(clip.bottom, kSurfaceHeight - 1);
  if (left > right) {
    return;
  }
  const size_t offset = static_cast<size_t>(left) * 3;
  const size_t length = static_cast<size_t>(right - left + 1) * 3;
  for (int32_t row = top; row <= bottom; ++row) {
    std::memcpy(canvas.row(row) + offset, surface.data() + rowBytes * static_cast<size_t>(row) + offset, length);
  }
}
