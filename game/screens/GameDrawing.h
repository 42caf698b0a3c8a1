// Drawing operations on 24-bit pictures (3-byte pixels: blue, green, red) used
// by the splash, the win presentation and the options disc.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class PimBitmap;
class PimPainter;

// Draws `source` turned by `angleDegrees` about (centreX, centreY) of
// `destination`; (halfWidth, halfHeight) is the source's centre. Pixels of
// the key colour are left out. Fixed point: sine and cosine scaled by 1024,
// products divided with rounding toward zero, pi taken as 3.14.
void drawRotated(PimBitmap& destination, const PimBitmap& source, float angleDegrees, int32_t centreX,
                 int32_t centreY, int32_t halfWidth, int32_t halfHeight, COLORREF key);
// Lightens `destination` with `source` placed at (x, y), over at most
// clipWidth x clipHeight: 255 - (255 - d) * (255 - s) / 256 per channel.
void drawScreenBlend(PimBitmap& destination, const PimBitmap& source, int32_t x, int32_t y, int32_t clipWidth,
                     int32_t clipHeight);
// The smoothed keyed blit of `picture` onto the painter's 24-bit canvas.
void drawSmoothPicture(PimPainter* painter, PimBitmap* picture, int32_t x, int32_t y, COLORREF key, int32_t radius);
// Whether drawing straight into the canvas is allowed now (the application
// is active and not suspended).
bool canvasDrawingAllowed();
