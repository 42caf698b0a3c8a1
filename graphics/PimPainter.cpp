/*
 * Implements the off-screen painter. Each rectangle primitive first cuts its inclusive corners
 * against the clip through clipped(), then passes them with the colour's channel bytes to the
 * raster routines on the 24-bit canvas. Far corners are summed in 64 bits before clampToInt32
 * narrows them, so the sums themselves cannot overflow int32. drawImage lends the source its key
 * and opacity through BorrowedLook for the length of the call.
 */
#include "graphics/PimPainter.h"

#include <algorithm>

#include "graphics/PimRaster.h"

namespace {

uint8_t red(COLORREF color) { return static_cast<uint8_t>(GetRValue(color)); }
uint8_t green(COLORREF color) { return static_cast<uint8_t>(GetGValue(color)); }
uint8_t blue(COLORREF color) { return static_cast<uint8_t>(GetBValue(color)); }

// Restores a bitmap's key and opacity when the call that borrowed them ends.
class BorrowedLook {
 public:
  // Relies on setColorKey and setOpacity returning the values they replace. The destructor writes
  // those back, so the source is restored on every return after construction. The key is set
  // before the opacity because of member order.
  BorrowedLook(PimBitmap& bitmap, COLORREF key, int32_t opacity)
      : bitmap_(bitmap), key_(bitmap.setColorKey(key)), opacity_(bitmap.setOpacity(opacity)) {}
  ~BorrowedLook() {
    bitmap_.setColorKey(key_);
    bitmap_.setOpacity(opacity_);
  }

 private:
  PimBitmap& bitmap_;
  COLORREF key_;
  int32_t opacity_;
};

}  // namespace

PimPainter::PimPainter(int32_t width, int32_t height)
    : canvas_(PimBitmap::createHeap(width, height, 3)) {
  // Black until drawn, so a first presentation never shows stale memory.
  if (canvas_->drawable()) std::fill(canvas_->pixels(), canvas_->pixels() + canvas_->byteSize(), 0);
  // Must follow the canvas creation, since the clip is derived from the canvas size; until then
  // clip_ holds the empty {0, 0, -1, -1}.
  resetClip();
}

PimPainter::~PimPainter() = default;

void PimPainter::setClip(const RECT& clip) {
  clip_.left = std::max<LONG>(clip.left, 0);
  clip_.top = std::max<LONG>(clip.top, 0);
  // Example: {-5, 10, 900, 50} on a 640 x 480 canvas becomes {0, 10, 639, 50}. A zero-width canvas
  // gives right -1, which is an empty clip.
  clip_.right = std::min<LONG>(clip.right, canvas_->width() - 1);
  clip_.bottom = std::min<LONG>(clip.bottom, canvas_->height() - 1);
}

void PimPainter::resetClip() { clip_ = {0, 0, canvas_->width() - 1, canvas_->height() - 1}; }

// Example: clip {0, 0, 639, 479} and (-10, 5)-(20, 500) give {0, 5, 20, 479} and true.
bool PimPainter::clipped(int32_t x, int32_t y, int32_t right, int32_t bottom, RECT* out) const {
  out->left = std::max<LONG>(x, clip_.left);
  out->top = std::max<LONG>(y, clip_.top);
  out->right = std::min<LONG>(right, clip_.right);
  out->bottom = std::min<LONG>(bottom, clip_.bottom);
  return out->left <= out->right && out->top <= out->bottom;
}

void PimPainter::adjustColor(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t deltaRed, int32_t deltaGreen,
                             int32_t deltaBlue) {
  pimAdjustColor(*canvas_, x, y, clampToInt32(static_cast<int64_t>(x) + dx), clampToInt32(static_cast<int64_t>(y) + dy),
                 deltaRed, deltaGreen, deltaBlue);
}

void PimPainter::adjustColorRect(const RECT& rect, int32_t deltaRed, int32_t deltaGreen, int32_t deltaBlue) {
  // The qualified call bypasses virtual dispatch, so an override of adjustColor is not reached
  // from here. Example: {10, 20, 30, 25} becomes dx 20 and dy 5.
  PimPainter::adjustColor(rect.left, rect.top, clampToInt32(static_cast<int64_t>(rect.right) - rect.left),
              clampToInt32(static_cast<int64_t>(rect.bottom) - rect.top), deltaRed, deltaGreen, deltaBlue);
}

void PimPainter::drawImage(int32_t x, int32_t y, int32_t w, int32_t h, PimBitmap* source, int32_t srcX,
                           int32_t srcY, COLORREF colorKey, int32_t opacity, int32_t rotation) {
  // A zero or negative size draws nothing.
  if (source == nullptr || w <= 0 || h <= 0) return;
  RECT area;
  if (!clipped(x, y, clampToInt32(static_cast<int64_t>(x) + w - 1), clampToInt32(static_cast<int64_t>(y) + h - 1),
               &area))
    return;
  // The source origin follows the sides that the clip cut. Unturned, those
  // are the left and top; a turned copy is anchored at other sides, so the
  // origin moves by what was cut from the sides its first column and row
  // land on.
  const int32_t cutLeft = area.left - x, cutTop = area.top - y;
  // Example: x 600, w 100 and clip right 639 give area.right 639 and cutRight 600 + 99 - 639 = 60.
  const int32_t cutRight = clampToInt32(static_cast<int64_t>(x) + w - 1 - area.right);
  const int32_t cutBottom = clampToInt32(static_cast<int64_t>(y) + h - 1 - area.bottom);
  const bool keyed = pimIsColorKey(colorKey);
  // Any other rotation value, and the keyed blend, take the unturned path. 270 shares the -90
  // branch below.
  const bool turned = !(keyed && opacity < 100) && (rotation == 90 || rotation == 180 || rotation == -90 || rotation == 270);
  int64_t sx = srcX, sy = srcY;
  if (!turned) {
    sx += cutLeft;
    sy += cutTop;
  } else if (rotation == 90) {  // source columns run down from the top, rows leftwards from the right
    // Example: with 5 rows cut at the top and 3 columns at the right, the source origin moves 5
    // columns and 3 rows.
    sx += cutTop;
    sy += cutRight;
  } else if (rotation == 180) {
    sx += cutRight;
    sy += cutBottom;
  } else {  // -90: source columns run up from the bottom, rows rightwards from the left
    sx += cutBottom;
    sy += cutLeft;
  }
  if (!turned) {
    // No more than the source's size is ever needed. (A turned copy cuts its
    // far sides itself; shortening here would move its anchor.)
    area.right = clampToInt32(std::min<int64_t>(area.right, static_cast<int64_t>(area.left) + source->width() - 1));
    area.bottom = clampToInt32(std::min<int64_t>(area.bottom, static_cast<int64_t>(area.top) + source->height() - 1));
  }
  BorrowedLook look(*source, colorKey, opacity);
  const int32_t x0 = area.left, y0 = area.top, x1 = area.right, y1 = area.bottom;
  const int32_t ox = clampToInt32(sx), oy = clampToInt32(sy);
  // Tests the opacity as the source holds it after BorrowedLook, not the raw argument.
  if (source->opacity() >= 100) {
    if (keyed) {
      pimCopyKeyed(*canvas_, x0, y0, x1, y1, *source, ox, oy, rotation);
    } else {
      pimCopy(*canvas_, x0, y0, x1, y1, *source, ox, oy, rotation);
    }
  } else if (!keyed) {
    pimCopyRop(*canvas_, x0, y0, x1, y1, *source, ox, oy, PIM_ROP_BLEND, rotation);
  } else {
    // This path passes no rotation, matching turned being false for a keyed blend.
    pimCopyKeyedRop(*canvas_, x0, y0, x1, y1, *source, ox, oy, PIM_ROP_BLEND, 0, 0, 0);
  }
}

void PimPainter::drawImageMasked(int32_t x, int32_t y, int32_t w, int32_t h, PimBitmap* source, int32_t srcX,
                                 int32_t srcY, PimBitmap* mask, COLORREF maskColor) {
  if (source == nullptr || mask == nullptr || w <= 0 || h <= 0) return;
  // Any other pixel size, or an undrawable bitmap, returns silently.
  if (source->bytesPerPixel() != 3 || mask->bytesPerPixel() != 3 || !source->drawable() || !mask->drawable()) return;
  RECT area;
  if (!clipped(x, y, clampToInt32(static_cast<int64_t>(x) + w - 1), clampToInt32(static_cast<int64_t>(y) + h - 1),
               &area))
    return;
  // Only the left and top cuts shift the source origin, because this copy never turns.
  const int64_t sx = static_cast<int64_t>(srcX) + (area.left - x);
  const int64_t sy = static_cast<int64_t>(srcY) + (area.top - y);
  // The top byte is dropped before comparing with mask->pixel(). For example, 0xFF00FF00 matches
  // mask pixels of value 0x00FF00.
  const COLORREF wanted = maskColor & 0xFFFFFF;
  for (int64_t cy = area.top; cy <= area.bottom; ++cy) {
    const int64_t row = sy + (cy - area.top);
    // The mask is indexed by canvas position, not source position. Rows outside the source, or
    // past the mask's height, are skipped one by one rather than ending the loop.
    if (row < 0 || row >= source->height() || cy >= mask->height()) continue;
    for (int64_t cx = area.left; cx <= area.right; ++cx) {
      const int64_t column = sx + (cx - area.left);
      if (column < 0 || column >= source->width() || cx >= mask->width()) continue;
      if (mask->pixel(static_cast<int32_t>(cx), static_cast<int32_t>(cy)) != wanted) continue;
      canvas_->setPixel(static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                        source->pixel(static_cast<int32_t>(column), static_cast<int32_t>(row)));
    }
  }
}

void PimPainter::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth, COLORREF color) {
  // The line is not pre-cut by clipped(). The raster routine receives clip_ and clips the pen
  // itself.
  pimDrawLineClipped(*canvas_, penWidth, x1, y1, x2, y2, clip_, red(color), green(color), blue(color));
}

void PimPainter::fillRect(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF fill, COLORREF border,
                          int32_t opacity) {
  RECT area;
  // Example: x 10 with dx 9 covers columns 10 to 19.
  if (!clipped(x, y, clampToInt32(static_cast<int64_t>(x) + dx), clampToInt32(static_cast<int64_t>(y) + dy), &area))
    return;
  if (opacity >= 100) {
    pimFill(*canvas_, area.left, area.top, area.right, area.bottom, red(fill), green(fill), blue(fill));
  } else {
    pimFillBlend(*canvas_, area.left, area.top, area.right, area.bottom, red(fill), green(fill), blue(fill), opacity);
  }
  // The outline follows the cut rectangle, so a side cut by the clip gets its border at the clip
  // edge.
  if (border != fill) {
    pimDrawFrame(*canvas_, area.left, area.top, area.right, area.bottom, red(border), green(border), blue(border));
  }
}

void PimPainter::drawFrame(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF color) {
  RECT area;
  if (!clipped(x, y, clampToInt32(static_cast<int64_t>(x) + dx), clampToInt32(static_cast<int64_t>(y) + dy), &area))
    return;
  pimDrawFrame(*canvas_, area.left, area.top, area.right, area.bottom, red(color), green(color), blue(color));
}

void PimPainter::drawEllipse(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF color) {
  RECT area;
  if (!clipped(x, y, clampToInt32(static_cast<int64_t>(x) + dx), clampToInt32(static_cast<int64_t>(y) + dy), &area))
    return;
  // The cut rectangle serves as the bounds, and clip_ is handed to the raster routine as well.
  pimDrawEllipseClipped(*canvas_, area.left, area.top, area.right, area.bottom, clip_, red(color), green(color),
                        blue(color));
}

void PimPainter::beginUpdate(const RECT* newClip, RECT* oldClip) {
  // Either pointer may be null. The old clip is copied before the new one is set, so the same RECT
  // can serve both.
  if (oldClip != nullptr) *oldClip = clip_;
  if (newClip != nullptr) setClip(*newClip);
}

// A null savedClip keeps the current clip.
void PimPainter::endUpdate(const RECT* savedClip) {
  if (savedClip != nullptr) setClip(*savedClip);
}
