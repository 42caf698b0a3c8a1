// Raster primitives on PimBitmap. Every primitive takes the destination first,
// works for both pixel formats (and, for copies, all four format pairs), and
// returns false when it drew nothing because a bitmap has no address (a
// frame-buffer bitmap whose display is not open) or the area is empty.
//
// Rectangles are inclusive: (left, top, right, bottom) covers right - left + 1
// columns. Nothing is ever written or read outside a bitmap: rectangles are
// cut to the destination, and copies also to the source.
//
// A primitive on a frame-buffer bitmap (PimStorage::Display) locks the frame
// buffer for its duration unless it is already locked (PimFrameBuffer.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/PimBitmap.h"
#include "platform/wintypes.h"

// A coordinate computed in 64 bits (an edge plus a size), cut to what a
// rectangle holds.
inline int32_t clampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Rotation codes of the copies: 0 and 1 mean none.
constexpr int32_t kPimRotateNone = 0;
constexpr int32_t kPimRotate90 = 90;
constexpr int32_t kPimRotate180 = 180;
constexpr int32_t kPimRotateMinus90 = -90;

// Raster operations (the operation code).
enum PimRasterOp : uint32_t {
  PIM_ROP_SOURCE = 0x000,
  PIM_ROP_NOT_SOURCE = 0x100,
  PIM_ROP_AND = 0x400,
  PIM_ROP_OR = 0x500,
  PIM_ROP_SOURCE_AND_NOT_DEST = 0x600,  // (source OR dest) XOR dest
  PIM_ROP_BLEND = 0x700,                // with the source's opacity
  PIM_ROP_XOR = 0x800,
  PIM_ROP_ADD = 0x900,  // keyed raster-operation copy only: saturating add
};

// Mapping of source pixel (srcX + i, srcY + j) into the destination
// rectangle (l, t, r, b): none -> (l + i, t + j); 90 -> (r - j, t + i);
// 180 -> (r - i, b - j); -90 -> (l + j, b - i). The side that the last source
// columns or rows reach is cut so that no pixel outside the source is read.

// Converts every source pixel to the destination format.
bool pimCopy(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
             PimBitmap& source, int32_t srcX, int32_t srcY, int32_t rotation);

// As pimCopy, but skips source pixels equal to the source's colour key (24-bit
// sources compare the three bytes, RGB565 sources the packed word). Draws
// nothing when the source has no key.
bool pimCopyKeyed(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  PimBitmap& source, int32_t srcX, int32_t srcY, int32_t rotation);

// Combines each source pixel with the destination pixel by `operation` (any
// code but PIM_ROP_ADD). The blend uses a = opacity * 128 / 100 and
// (s * a + d * (128 - a)) / 128 per channel; RGB565 destinations blend 5/6/5-bit
// source channels with expanded destination channels, logical operations act
// on bytes (24-bit) or whole words (RGB565).
bool pimCopyRop(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                PimBitmap& source, int32_t srcX, int32_t srcY, uint32_t operation, int32_t rotation);

// Keyed and never turned. The blend here is the percent blend
// (s * p + d * (100 - p)) / 100 with p the source's opacity; PIM_ROP_ADD
// writes the source plus (addRed, addGreen, addBlue), saturating.
bool pimCopyKeyedRop(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     PimBitmap& source, int32_t srcX, int32_t srcY, uint32_t operation, int32_t addRed,
                     int32_t addGreen, int32_t addBlue);

bool pimFill(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t red,
             uint8_t green, uint8_t blue);

// Every channel d becomes (c * percent + d * (100 - percent)) / 100.
bool pimFillBlend(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t red,
                  uint8_t green, uint8_t blue, int32_t percent);

// Adds the deltas to every channel, saturating at 0 and 255 (RGB565 pixels are
// expanded to 8-bit channels and packed again).
bool pimAdjustColor(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t deltaRed, int32_t deltaGreen, int32_t deltaBlue);

// Lines step with dx = x2 - x1 + 1 and dy = y2 - y1 + 1 over max(|dx|, |dy|) + 1
// points; a thick line fills a pen x pen square at every point.
bool pimDrawLine(PimBitmap& destination, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t red,
                 uint8_t green, uint8_t blue);
bool pimDrawThickLine(PimBitmap& destination, int32_t pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      uint8_t red, uint8_t green, uint8_t blue);
// A thick line that also stays inside `clip` (the painter's clip rectangle).
bool pimDrawLineClipped(PimBitmap& destination, int32_t pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const RECT& clip, uint8_t red, uint8_t green, uint8_t blue);

// Thin lines along the top row, the left and right columns and the bottom row.
bool pimDrawFrame(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t red,
                  uint8_t green, uint8_t blue);
// Fills the inside (one pixel in from each edge) with `fill`, then the frame
// in `border`.
bool pimDrawFilledFrame(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        COLORREF border, COLORREF fill);

// Outline of the ellipse inscribed in the rectangle (midpoint method).
// The centre is (left + a, top + b) with a = (right - left + 1) / 2 and
// b = (bottom - top + 1) / 2. Sides above 65535 pixels draw nothing.
bool pimDrawEllipse(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    uint8_t red, uint8_t green, uint8_t blue);
// The same, plotting only inside `clip`.
bool pimDrawEllipseClipped(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           const RECT& clip, uint8_t red, uint8_t green, uint8_t blue);

// RGB565 only. Destination pixel (x, y) takes source pixel (x / 2, y / 2) over
// the doubled source rectangle, cut to both bitmaps.
bool pimScaleDouble(PimBitmap& destination, PimBitmap& source, int32_t left, int32_t top, int32_t right,
                    int32_t bottom);

// RGB565 only. Bilinear scaling of the source rectangle in 10-bit fixed point
// with smoothing exponent `exponent` (fractions u become u^(n+1) / 1024^n for
// n > 0; n = -1 copies the nearest pixel). Destination pixels whose neighbours
// fall outside the source keep their value.
bool pimScaleBilinear(PimBitmap& destination, PimBitmap& source, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, int32_t exponent);
