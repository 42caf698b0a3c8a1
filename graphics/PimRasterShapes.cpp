// Lines, frames and ellipses.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/PimFrameBuffer.h"
#include "graphics/PimRaster.h"
#include "graphics/PimRasterKernels.h"

namespace {

// Fills (x0, y0)-(x1, y1) cut to the bitmap and to `limit`.
void fillCut(PimBitmap& bitmap, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& limit, uint8_t red,
             uint8_t green, uint8_t blue) {
  x0 = std::max<int64_t>({x0, 0, limit.left});
  y0 = std::max<int64_t>({y0, 0, limit.top});
  x1 = std::min<int64_t>({x1, bitmap.width() - 1, limit.right});
  y1 = std::min<int64_t>({y1, bitmap.height() - 1, limit.bottom});
  if (x0 > x1 || y0 > y1) return;
  const int bytes = bitmap.bytesPerPixel();
  for (int64_t y = y0; y <= y1; ++y) {
    pimraster::fillRow(bytes, bitmap.row(static_cast<int32_t>(y)) + x0 * bytes, static_cast<int>(x1 - x0 + 1), red,
                       green, blue);
  }
}

const RECT kNoLimit{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Point `i` of the stepping: each axis starts with error 0, adds |delta| per
// point and moves by the sign of delta whenever the error exceeds `steps`.
// After i additions it has therefore moved floor((i * |delta| - 1) / steps)
// times, which lets a long line skip the points outside the bitmap instead of
// walking them.
struct Stepper {
  int64_t start, magnitude, sign, steps;
  int64_t at(int64_t i) const {
    if (i == 0 || magnitude == 0) return start;
    // Both factors reach 2^32 for lines between far-apart int32 points.
    return start + sign * static_cast<int64_t>((static_cast<__int128>(i) * magnitude - 1) / steps);
  }
};

// The range of point indices whose coordinate on this axis lies in [lo, hi];
// positions are monotone in the index.
void limitIndices(const Stepper& axis, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
  auto inside = [&](int64_t i) {
    int64_t p = axis.at(i);
    return p >= lo && p <= hi;
  };
  auto before = [&](int64_t i) {  // the position has not reached the range yet
    int64_t p = axis.at(i);
    return axis.sign >= 0 ? p < lo : p > hi;
  };
  // First index not before the range.
  int64_t low = *first, high = *last + 1;
  while (low < high) {
    int64_t middle = low + (high - low) / 2;
    if (before(middle)) low = middle + 1; else high = middle;
  }
  *first = low;
  // Last index inside, searching from there.
  low = *first;
  high = *last;
  if (low > high || !inside(low)) {
    *last = *first - 1;
    return;
  }
  while (low < high) {
    int64_t middle = low + (high - low + 1) / 2;
    if (inside(middle)) low = middle; else high = middle - 1;
  }
  *last = low;
}

bool drawLineCore(PimBitmap& bitmap, int64_t pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RECT& limit,
                  uint8_t red, uint8_t green, uint8_t blue) {
  PimFrameBufferLock lock(&bitmap);
  if (!lock.ok() || !bitmap.drawable() || pen < 1) return false;
  const int64_t dx = static_cast<int64_t>(x2) - x1 + 1;
  const int64_t dy = static_cast<int64_t>(y2) - y1 + 1;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  Stepper xs{x1, std::llabs(dx), dx > 0 ? 1 : (dx < 0 ? -1 : 0), std::max<int64_t>(steps, 1)};
  Stepper ys{y1, std::llabs(dy), dy > 0 ? 1 : (dy < 0 ? -1 : 0), std::max<int64_t>(steps, 1)};
  const int64_t left = std::max<int64_t>(0, limit.left), top = std::max<int64_t>(0, limit.top);
  const int64_t right = std::min<int64_t>(bitmap.width() - 1, limit.right);
  const int64_t bottom = std::min<int64_t>(bitmap.height() - 1, limit.bottom);
  int64_t first = 0, last = steps;
  // A point's square covers x .. x + pen - 1.
  limitIndices(xs, left - pen + 1, right, &first, &last);
  limitIndices(ys, top - pen + 1, bottom, &first, &last);
  const int bytes = bitmap.bytesPerPixel();
  const uint16_t native = pimPack565(red, green, blue);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t x = xs.at(i), y = ys.at(i);
    if (pen == 1) {
      if (x < left || x > right || y < top || y > bottom) continue;
      uint8_t* d = bitmap.row(static_cast<int32_t>(y)) + x * bytes;
      if (bytes == 3) {
        d[0] = blue;
        d[1] = green;
        d[2] = red;
      } else {
        pimraster::store16(d, native);
      }
    } else {
      fillCut(bitmap, x, y, x + pen - 1, y + pen - 1, limit, red, green, blue);
    }
  }
  return true;
}

}  // namespace

bool pimDrawLine(PimBitmap& destination, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t red, uint8_t green,
                 uint8_t blue) {
  return drawLineCore(destination, 1, x1, y1, x2, y2, kNoLimit, red, green, blue);
}

bool pimDrawThickLine(PimBitmap& destination, int32_t pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      uint8_t red, uint8_t green, uint8_t blue) {
  return drawLineCore(destination, pen, x1, y1, x2, y2, kNoLimit, red, green, blue);
}

bool pimDrawLineClipped(PimBitmap& destination, int32_t pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const RECT& clip, uint8_t red, uint8_t green, uint8_t blue) {
  return drawLineCore(destination, pen, x1, y1, x2, y2, clip, red, green, blue);
}

bool pimDrawFrame(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t red,
                  uint8_t green, uint8_t blue) {
  PimFrameBufferLock lock(&destination);
  if (!lock.ok() || !destination.drawable() || left > right || top > bottom) return false;
  fillCut(destination, left, top, right, top, kNoLimit, red, green, blue);
  fillCut(destination, left, static_cast<int64_t>(top) + 1, left, static_cast<int64_t>(bottom) - 1, kNoLimit, red,
          green, blue);
  fillCut(destination, right, static_cast<int64_t>(top) + 1, right, static_cast<int64_t>(bottom) - 1, kNoLimit, red,
          green, blue);
  fillCut(destination, left, bottom, right, bottom, kNoLimit, red, green, blue);
  return true;
}

bool pimDrawFilledFrame(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        COLORREF border, COLORREF fill) {
  PimFrameBufferLock lock(&destination);
  if (!lock.ok() || !destination.drawable() || left > right || top > bottom) return false;
  fillCut(destination, static_cast<int64_t>(left) + 1, static_cast<int64_t>(top) + 1,
          static_cast<int64_t>(right) - 1, static_cast<int64_t>(bottom) - 1, kNoLimit,
          static_cast<uint8_t>(GetRValue(fill)), static_cast<uint8_t>(GetGValue(fill)),
          static_cast<uint8_t>(GetBValue(fill)));
  return pimDrawFrame(destination, left, top, right, bottom, static_cast<uint8_t>(GetRValue(border)),
                      static_cast<uint8_t>(GetGValue(border)), static_cast<uint8_t>(GetBValue(border)));
}

bool pimDrawEllipseClipped(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           const RECT& clip, uint8_t red, uint8_t green, uint8_t blue) {
  PimFrameBufferLock lock(&destination);
  if (!lock.ok() || !destination.drawable() || left > right || top > bottom) return false;
  // The outline takes O(a + b) steps; sizes beyond any screen are refused
  // rather than walked.
  if (static_cast<int64_t>(right) - left > 65535 || static_cast<int64_t>(bottom) - top > 65535) return false;
  const int64_t a = (static_cast<int64_t>(right) - left + 1) / 2;
  const int64_t b = (static_cast<int64_t>(bottom) - top + 1) / 2;
  const int64_t cx = left + a, cy = top + b;
  const int64_t x0 = std::max<int64_t>(0, clip.left), y0 = std::max<int64_t>(0, clip.top);
  const int64_t x1 = std::min<int64_t>(destination.width() - 1, clip.right);
  const int64_t y1 = std::min<int64_t>(destination.height() - 1, clip.bottom);
  const int bytes = destination.bytesPerPixel();
  const uint16_t native = pimPack565(red, green, blue);
  auto plot = [&](int64_t x, int64_t y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return;
    uint8_t* d = destination.row(static_cast<int32_t>(y)) + x * bytes;
    if (bytes == 3) {
      d[0] = blue;
      d[1] = green;
      d[2] = red;
    } else {
      pimraster::store16(d, native);
    }
  };
  auto plot4 = [&](int64_t x, int64_t y) {
    plot(cx + x, cy + y);
    plot(cx - x, cy + y);
    plot(cx + x, cy - y);
    plot(cx - x, cy - y);
  };
  // Midpoint method in integers (decision values scaled by 4). The first
  // region advances x every step for a^2 / sqrt(a^2 + b^2) steps (integer
  // part), where the slope reaches -1; the second walks the remaining rows
  // down to the centre line. A midpoint on the ellipse takes the diagonal
  // step. A flat ellipse can reach the centre line within the first region:
  // it stays on that line rather than step out of its box, and a walk that
  // ends short of the tip is completed along the line, so the outline always
  // touches both ends of its box.
  if (b == 0) {  // a single row: the midpoint walk would stop at the centre
    for (int64_t x = -a; x <= a; ++x) plot(cx + x, cy);
    return true;
  }
  const int64_t a2 = a * a, b2 = b * b;
  // The largest n with n^2 (a^2 + b^2) <= a^4; a and b stay below 2^15, so
  // these products fit in 64 bits.
  int64_t firstRegion = static_cast<int64_t>(std::sqrt(static_cast<double>(a2) * static_cast<double>(a2) /
                                                       static_cast<double>(a2 + b2)));
  while (firstRegion > 0 && firstRegion * firstRegion * (a2 + b2) > a2 * a2) --firstRegion;
  while ((firstRegion + 1) * (firstRegion + 1) * (a2 + b2) <= a2 * a2) ++firstRegion;
  int64_t x = 0, y = b;
  int64_t d1 = 4 * b2 - 4 * a2 * b + a2;
  plot4(x, y);
  for (int64_t step = 0; step < firstRegion; ++step) {
    if (d1 >= 0 && y > 0) {
      d1 += 4 * a2 * (2 - 2 * y);
      --y;
    }
    d1 += 4 * b2 * (2 * x + 3);
    ++x;
    plot4(x, y);
  }
  int64_t d2 = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y > 0) {
    if (d2 <= 0) {
      d2 += 4 * b2 * (2 * x + 2);
      ++x;
    }
    d2 += 4 * a2 * (3 - 2 * y);
    --y;
    plot4(x, y);
  }
  while (x < a) {
    ++x;
    plot4(x, 0);
  }
  return true;
}

bool pimDrawEllipse(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t red,
                    uint8_t green, uint8_t blue) {
  return pimDrawEllipseClipped(destination, left, top, right, bottom, kNoLimit, red, green, blue);
}
