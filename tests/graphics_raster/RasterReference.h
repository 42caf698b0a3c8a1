// Straightforward per-pixel references for the raster primitives, written
// from the formulas (forward mapping of every source pixel, one pixel at a
// time) so the optimised row loops can be checked bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "graphics/PimBitmap.h"

namespace reference {

// A bitmap that owns its pixels, filled with random bytes.
inline std::unique_ptr<PimBitmap> randomBitmap(std::mt19937& random, int width, int height, int bytesPerPixel) {
  // Each byte takes the low 8 bits of one generator draw, so a fixed seed gives the same bitmap
  // every time.
  auto bitmap = PimBitmap::createHeap(width, height, bytesPerPixel);
  for (uint32_t i = 0; i < bitmap->byteSize(); ++i) bitmap->pixels()[i] = static_cast<uint8_t>(random());
  return bitmap;
}

inline std::unique_ptr<PimBitmap> copyOf(const PimBitmap& source) {
  auto bitmap = PimBitmap::createHeap(source.width(), source.height(), source.bytesPerPixel());
  std::copy(source.pixels(), source.pixels() + source.byteSize(), bitmap->pixels());
  // The colour key and opacity are copied with the pixels, so keyed and blended operations give
  // the same result on the copy.
  bitmap->setColorKey(source.colorKey());
  bitmap->setOpacity(source.opacity());
  return bitmap;
}

struct Rgb {
  int red, green, blue;
};

inline Rgb read(const PimBitmap& bitmap, int x, int y) {
  const uint8_t* p = bitmap.pixels() + (static_cast<size_t>(y) * bitmap.width() + x) * bitmap.bytesPerPixel();
  // 3-byte pixels are stored blue, green, red. A 2-byte pixel is a little-endian 5/6/5 word
  // widened by shifting alone, so the word 0xFFFF reads as (248, 252, 248).
  if (bitmap.bytesPerPixel() == 3) return {p[2], p[1], p[0]};
  int word = p[0] | (p[1] << 8);
  return {(word >> 11) << 3, ((word >> 5) & 0x3F) << 2, (word & 0x1F) << 3};
}

inline int word(const PimBitmap& bitmap, int x, int y) {
  const uint8_t* p = bitmap.pixels() + (static_cast<size_t>(y) * bitmap.width() + x) * 2;
  return p[0] | (p[1] << 8);
}

inline void writeWord(PimBitmap& bitmap, int x, int y, int value) {
  uint8_t* p = bitmap.pixels() + (static_cast<size_t>(y) * bitmap.width() + x) * 2;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Drops the low bits of each channel. For any 2-byte pixel, pack(read(w)) gives back w.
inline int pack(Rgb c) { return ((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3); }

inline void write(PimBitmap& bitmap, int x, int y, Rgb c) {
  if (bitmap.bytesPerPixel() == 2) {
    writeWord(bitmap, x, y, pack(c));
    return;
  }
  uint8_t* p = bitmap.pixels() + (static_cast<size_t>(y) * bitmap.width() + x) * 3;
  p[0] = static_cast<uint8_t>(c.blue);
  p[1] = static_cast<uint8_t>(c.green);
  p[2] = static_cast<uint8_t>(c.red);
}

// Where source offset (i, j) lands for each rotation.
inline void mapForward(int rotation, int64_t l, int64_t t, int64_t r, int64_t b, int64_t i, int64_t j, int64_t* x,
                       int64_t* y) {
  // At 90 degrees, source row j lands in column r - j, so the first source row meets the right
  // edge. Any rotation other than 90, 180 or -90 maps without turning.
  switch (rotation) {
    case 90:
      *x = r - j;
      *y = t + i;
      break;
    case 180:
      *x = r - i;
      *y = b - j;
      break;
    case -90:
      *x = l + j;
      *y = b - i;
      break;
    default:
      *x = l + i;
      *y = t + j;
      break;
  }
}

inline bool isKey(const PimBitmap& source, int x, int y) {
  // The colour key holds red in its low byte. For 2-byte pixels the key is first reduced to 5/6/5,
  // so every 24-bit colour that packs to the same word counts as the key.
  if (source.bytesPerPixel() == 3) {
    Rgb c = read(source, x, y);
    COLORREF key = source.colorKey();
    return c.red == static_cast<int>(key & 0xFF) && c.green == static_cast<int>((key >> 8) & 0xFF) &&
           c.blue == static_cast<int>((key >> 16) & 0xFF);
  }
  COLORREF key = source.colorKey();
  int native = (((key & 0xFF) >> 3) << 11) | ((((key >> 8) & 0xFF) >> 2) << 5) | (((key >> 16) & 0xFF) >> 3);
  return word(source, x, y) == native;
}

enum class Kind { Plain, Keyed, Rop, KeyedRop };

inline int clamp255(int v) { return std::clamp(v, 0, 255); }

// The result of one operation on one destination pixel.
inline void combine(PimBitmap& d, int x, int y, const PimBitmap& s, int sx, int sy, Kind kind, uint32_t op,
                    int addRed, int addGreen, int addBlue) {
  Rgb src = read(s, sx, sy);
  // A plain copy, or a raster operation with code 0, copies the pixel. Between two 2-byte bitmaps
  // the word is copied exactly; otherwise the pixel goes through the Rgb conversion.
  if (kind == Kind::Plain || ((kind == Kind::Rop || kind == Kind::KeyedRop) && op == 0x000)) {
    if (d.bytesPerPixel() == 2 && s.bytesPerPixel() == 2) writeWord(d, x, y, word(s, sx, sy));
    else write(d, x, y, src);
    return;
  }
  // The colour key test has already been done in copy, so a keyed pixel that reaches here is
  // written as is.
  if (kind == Kind::Keyed) {
    write(d, x, y, src);
    return;
  }
  if (op == 0x700) {
    const bool percent = kind == Kind::KeyedRop;
    // A keyed blend uses opacity as a percentage out of 100. The unkeyed one rescales it to 128
    // steps, so opacity 50 becomes a = 64 of 128.
    const int scale = percent ? 100 : 128;
    const int a = percent ? s.opacity() : s.opacity() * 128 / 100;
    Rgb dst = read(d, x, y);
    if (d.bytesPerPixel() == 3) {
      write(d, x, y, {(src.red * a + dst.red * (scale - a)) / scale, (src.green * a + dst.green * (scale - a)) / scale,
                      (src.blue * a + dst.blue * (scale - a)) / scale});
    } else {  // in 5/6/5-bit channel units
      // A 2-byte destination is blended channel by channel in its own 5/6/5 units, not in 8-bit
      // values.
      int dw = word(d, x, y);
      int r = ((src.red >> 3) * a + (dw >> 11) * (scale - a)) / scale;
      int g = ((src.green >> 2) * a + ((dw >> 5) & 0x3F) * (scale - a)) / scale;
      int b = ((src.blue >> 3) * a + (dw & 0x1F) * (scale - a)) / scale;
      writeWord(d, x, y, (r << 11) | (g << 5) | b);
    }
    return;
  }
  if (op == 0x900) {
    write(d, x, y, {clamp255(src.red + addRed), clamp255(src.green + addGreen), clamp255(src.blue + addBlue)});
    return;
  }
  // The 24-bit case applies the operation to each channel separately. The 16-bit case applies it
  // to the whole packed word. Codes not listed here copy the source.
  auto logical = [op](uint32_t sv, uint32_t dv) -> uint32_t {
    switch (op) {
      case 0x100: return ~sv;
      case 0x400: return dv & sv;
      case 0x500: return dv | sv;
      case 0x600: return (sv | dv) ^ dv;
      case 0x800: return dv ^ sv;
      default: return sv;
    }
  };
  if (d.bytesPerPixel() == 3) {
    Rgb dst = read(d, x, y);
    write(d, x, y, {static_cast<int>(logical(src.red, dst.red) & 0xFF), static_cast<int>(logical(src.green, dst.green) & 0xFF),
                    static_cast<int>(logical(src.blue, dst.blue) & 0xFF)});
  } else {
    uint32_t sv = s.bytesPerPixel() == 2 ? static_cast<uint32_t>(word(s, sx, sy)) : static_cast<uint32_t>(pack(src));
    writeWord(d, x, y, static_cast<int>(logical(sv, static_cast<uint32_t>(word(d, x, y))) & 0xFFFF));
  }
}

// Every copy of the family, per source pixel.
inline void copy(PimBitmap& d, int l, int t, int r, int b, const PimBitmap& s, int sx, int sy, int rotation, Kind kind,
                 uint32_t op = 0, int addRed = 0, int addGreen = 0, int addBlue = 0) {
  // Rotation 1 is treated as no rotation, and the keyed raster operation never rotates.
  if (rotation == 1) rotation = 0;
  if (kind == Kind::KeyedRop) rotation = 0;
  const bool keyed = kind == Kind::Keyed || kind == Kind::KeyedRop;
  // A keyed copy draws nothing when any bit of the key's top byte is set.
  if (keyed && (s.colorKey() & 0xFF000000) != 0) return;
  // A negative source offset skips the source pixels before zero. Each mapped point is clipped to
  // the inclusive rectangle l..r, t..b and to the destination bitmap.
  for (int64_t j = std::max<int64_t>(0, -int64_t{sy}); sy + j < s.height(); ++j) {
    for (int64_t i = std::max<int64_t>(0, -int64_t{sx}); sx + i < s.width(); ++i) {
      int64_t x, y;
      mapForward(rotation, l, t, r, b, i, j, &x, &y);
      if (x < l || x > r || y < t || y > b || x < 0 || y < 0 || x >= d.width() || y >= d.height()) continue;
      const int u = static_cast<int>(sx + i), v = static_cast<int>(sy + j);
      if (keyed && isKey(s, u, v)) continue;
      combine(d, static_cast<int>(x), static_cast<int>(y), s, u, v, kind, op, addRed, addGreen, addBlue);
    }
  }
}

// The line stepping, point by point.
inline std::vector<std::pair<int, int>> linePoints(int x1, int y1, int x2, int y2) {
  // The +1 counts the end point itself. Tracing (0,0) to (2,0): dx = 3 and steps = 3, and the
  // points come out as (0,0), (0,0), (1,0), (2,0).
  int dx = x2 - x1 + 1, dy = y2 - y1 + 1;
  int steps = std::max(std::abs(dx), std::abs(dy));
  int x = x1, y = y1, ex = 0, ey = 0;
  std::vector<std::pair<int, int>> points;
  for (int k = 0; k <= steps; ++k) {
    points.push_back({x, y});
    ex += std::abs(dx);
    if (ex > steps) {
      ex -= steps;
      x += dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    }
    ey += std::abs(dy);
    if (ey > steps) {
      ey -= steps;
      y += dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    }
  }
  return points;
}

// Bilinear scaling of one destination pixel; false when it keeps its value.
inline bool bilinearPixel(const PimBitmap& s, int destinationWidth, int destinationHeight, int x, int y, int n,
                          int* result) {
  // Uses 10-bit fixed point. For a source 100 wide scaled to 200: fx = 205823 / 100 = 2058 and
  // stepX = 1048576 / 2058 = 509. Destination x = 3 then gives px = 1527, so ix = 1 and u = 503.
  const int64_t fx = (static_cast<int64_t>(destinationWidth) * 1024 + 1023) / s.width();
  const int64_t fy = (static_cast<int64_t>(destinationHeight) * 1024 + 1023) / s.height();
  const int64_t stepX = 1048576 / fx, stepY = 1048576 / fy;
  int64_t px = x * stepX, py = y * stepY;
  int ix = static_cast<int>(px / 1024), iy = static_cast<int>(py / 1024);
  int64_t u = px % 1024, v = py % 1024;
  if (n > 0) {
    int64_t pu = u, pv = v;
    // Raises each fraction to the power n + 1, then divides by 1024^n, which bends the weights
    // toward the top-left pixel. n = -1 takes the nearest pixel and reads it as a 2-byte word.
    for (int k = 0; k < n; ++k) {
      pu *= u;
      pv *= v;
    }
    u = pu >> (10 * n);
    v = pv >> (10 * n);
  }
  // The pixel keeps its value when the right or lower neighbour would lie outside the source.
  if (ix + 1 >= s.width() || iy + 1 >= s.height()) return false;
  if (n == -1) {
    *result = word(s, ix, iy);
    return true;
  }
  int64_t w11 = u * v / 1024, w01 = (1024 - u) * v / 1024, w10 = (1024 - v) * u / 1024;
  // w00 takes the remainder, so the four weights always add up to exactly 1024 despite the
  // rounding in the other three.
  int64_t w00 = 1024 - w11 - w01 - w10;
  Rgb p00 = read(s, ix, iy), p10 = read(s, ix + 1, iy), p01 = read(s, ix, iy + 1), p11 = read(s, ix + 1, iy + 1);
  auto channel = [&](int Rgb::*c) {
    return static_cast<int>((p00.*c * w00 + p10.*c * w10 + p01.*c * w01 + p11.*c * w11) / 1024);
  };
  *result = pack({channel(&Rgb::red), channel(&Rgb::green), channel(&Rgb::blue)});
  return true;
}

// First differing byte offset, or -1.
inline long firstDifference(const PimBitmap& a, const PimBitmap& b) {
  // Walks a's byte count, so b must be at least that large.
  for (uint32_t i = 0; i < a.byteSize(); ++i) {
    if (a.pixels()[i] != b.pixels()[i]) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace reference
