/*
 * Draws 24-bit pictures into 24-bit bitmaps: a fixed-point rotation that sends each non-key source
 * pixel to one destination pixel, a per-channel screen blend, and a smoothed keyed blit that
 * repacks the picture into a tight blue-green-red buffer. The rotation and the blend return
 * without drawing unless both bitmaps are drawable and the destination has 3-byte pixels.
 */
#include "game/screens/GameDrawing.h"

#include <cmath>
#include <vector>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "ui/PimSmoothKeyed.h"

namespace {

constexpr double kRadiansPerDegree = 0.017444444444444446;  // pi taken as 3.14

}  // namespace

// With no application object, drawing is allowed; otherwise it is allowed only while the
// application is active and not suspended.
bool canvasDrawingAllowed() {
  PimApp* app = pimApp();
  return app == nullptr || (!app->suspended() && app->active());
}

void drawRotated(PimBitmap& destination, const PimBitmap& source, float angleDegrees, int32_t centreX,
                 int32_t centreY, int32_t halfWidth, int32_t halfHeight, COLORREF key) {
  if (!destination.drawable() || !source.drawable() || destination.bytesPerPixel() != 3) {
    return;
  }
  // Example at 90 degrees: radians is 1.570, sine 1023 and cosine 0. A source pixel 10 right of
  // the centre lands at (centreX, centreY + 9), because 10230 / 1024 is cut toward zero.
  const double radians = static_cast<double>(angleDegrees) * kRadiansPerDegree;
  const int32_t sine = static_cast<int32_t>(std::sin(radians) * 1024.0);
  const int32_t cosine = static_cast<int32_t>(std::cos(radians) * 1024.0);
  for (int32_t y = 0; y < source.height(); ++y) {
    const int32_t dy = y - halfHeight;
    for (int32_t x = 0; x < source.width(); ++x) {
      const COLORREF pixel = source.pixel(x, y);
      if (pixel == key) {
        continue;
      }
      const int32_t dx = x - halfWidth;
      // Pixels are mapped forward from source to destination, and those landing outside the
      // destination are skipped.
      const int32_t tx = centreX + (dx * cosine - dy * sine) / 1024;
      const int32_t ty = centreY + (dx * sine + dy * cosine) / 1024;
      if (tx < 0 || ty < 0 || tx >= destination.width() || ty >= destination.height()) {
        continue;
      }
      uint8_t* out = destination.row(ty) + 3 * tx;
      out[0] = GetBValue(pixel);
      out[1] = GetGValue(pixel);
      out[2] = GetRValue(pixel);
    }
  }
}

void drawScreenBlend(PimBitmap& destination, const PimBitmap& source, int32_t x, int32_t y, int32_t clipWidth,
                     int32_t clipHeight) {
  if (!destination.drawable() || !source.drawable() || destination.bytesPerPixel() != 3) {
    return;
  }
  for (int32_t row = 0; row < source.height() && row < clipHeight; ++row) {
    const int32_t ty = y + row;
    if (ty < 0 || ty >= destination.height()) {
      continue;
    }
    for (int32_t column = 0; column < source.width() && column < clipWidth; ++column) {
      const int32_t tx = x + column;
      if (tx < 0 || tx >= destination.width()) {
        continue;
      }
      uint8_t* out = destination.row(ty) + 3 * tx;
      const COLORREF colour = source.pixel(column, row);
      const uint8_t in[3] = {static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                             static_cast<uint8_t>(GetRValue(colour))};
      for (int channel = 0; channel < 3; ++channel) {
        // Example: destination 100 and source 200 give 255 - 155 * 55 / 256 = 255 - 33 = 222. A
        // destination of 255 stays 255.
        out[channel] = static_cast<uint8_t>(255 - ((255 - out[channel]) * (255 - in[channel])) / 256);
      }
    }
  }
}

void drawSmoothPicture(PimPainter* painter, PimBitmap* picture, int32_t x, int32_t y, COLORREF key, int32_t radius) {
  if (!painter || !picture || !picture->drawable() || !canvasDrawingAllowed()) {
    return;
  }
  PimBitmap& canvas = painter->canvas();
  // The smoothed blit needs rows packed with no padding. A canvas that is not 3 bytes per pixel,
  // or whose stride is not width * 3, gets a plain keyed drawImage with opacity 100 instead.
  if (canvas.bytesPerPixel() != 3 || canvas.stride() != canvas.width() * 3) {
    painter->drawImage(x, y, picture->width(), picture->height(), picture, 0, 0, key, 100, 1);
    return;
  }
  // Repacks the picture row by row into blue, green, red bytes with no padding, the layout
  // drawSmoothKeyed takes as its source.
  std::vector<uint8_t> source(static_cast<size_t>(picture->width()) * static_cast<size_t>(picture->height()) * 3);
  uint8_t* out = source.data();
  for (int32_t row = 0; row < picture->height(); ++row) {
    for (int32_t column = 0; column < picture->width(); ++column) {
      COLORREF colour = picture->pixel(column, row);
      *out++ = GetBValue(colour);
      *out++ = GetGValue(colour);
      *out++ = GetRValue(colour);
    }
  }
  drawSmoothKeyed(canvas.pixels(), canvas.width(), canvas.height(), source.data(), picture->width(),
                  picture->height(), x, y, key, radius);
}
