// drawSmoothKeyed: copies a colour-keyed 24-bit picture (blue, green, red
// bytes, rows packed) onto a 24-bit surface, blending each pixel into what
// lies below in proportion to how many transparent or outside positions
// surround it within `radius`. Key pixels are skipped; the parts outside the
// destination are clipped.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class PimBitmap;
class PimPainter;

void drawSmoothKeyed(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                     const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t x, int32_t y,
                     COLORREF key, int32_t radius);

// Smoothed keyed blit of an image of exactly width x height onto the
// painter's canvas, which must be 24-bit and cover the game's logical
// 240 x 320 screen; anything else draws nothing. Limited by the painter's clip.
void pimSmoothOnto(PimPainter* painter, PimBitmap* image, int32_t x, int32_t y, int32_t width, int32_t height,
                   COLORREF key, int32_t radius);
