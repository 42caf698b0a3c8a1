/*
 * Opens the display and presents the canvas. Each drawing override returns at once while drawing
 * is disallowed; otherwise it draws through PimPainter and passes the touched rectangle to
 * presentNow, which presents only when no update is open. present() turns the clipped canvas
 * region into the 16-bit back buffer and takes a PimFrameBufferLock on the display bitmap. It then
 * copies, doubles or bilinearly scales that region to the frame buffer. The constructor fixes
 * orientation, scale mode and back-buffer size once.
 */
#include "graphics/PimPainterDisplay.h"

#include <algorithm>

#include "graphics/PimFrameBuffer.h"
#include "graphics/PimRaster.h"
#include "platform/display.h"

// The driver's values are copied without range checks; width and height are cast to unsigned.
bool pimReadRawFrameBuffer(PimDisplayProperties* properties) {
  plat::RawFrameBufferInfo raw{};
  if (!plat::getRawFrameBuffer(&raw)) return false;
  properties->width = static_cast<uint32_t>(raw.width);
  properties->height = static_cast<uint32_t>(raw.height);
  properties->xPitch = raw.xStride;
  properties->yPitch = raw.yStride;
  properties->bitsPerPixel = raw.bitsPerPixel;
  properties->format = raw.format;
  return true;
}

int pimOpenDisplay(HWND window, PimDisplayProperties* properties) {
  PimDisplayProperties record{};
  plat::RawFrameBufferInfo raw{};
  // A driver that reports a frame buffer fills the record from it even when its frame pointer is
  // null. In that case the display library is still opened below.
  const bool rawFrameBuffer = plat::getRawFrameBuffer(&raw);
  if (rawFrameBuffer) {
    pimReadRawFrameBuffer(&record);
  } else {
    const plat::GxDisplayProperties gx = plat::gxGetDisplayProperties();
    record.width = gx.width;
    record.height = gx.height;
    record.xPitch = gx.xPitch;
    record.yPitch = gx.yPitch;
    record.bitsPerPixel = static_cast<uint32_t>(gx.bitsPerPixel);
    record.format = gx.format;
  }
  // A driver that reports its frame buffer without a pointer to it is drawn
  // through the display library like one that reports none.
  if (!rawFrameBuffer || raw.framePointer == nullptr) {
    // A zero result means the display could not be opened; properties stays untouched on -1.
    if (plat::gxOpenDisplay(window, plat::GX_FULLSCREEN) == 0) return -1;
    plat::gxSetViewport(0, 320, 0, 0);
  }
  // Written only on success; a null properties is allowed.
  if (properties != nullptr) *properties = record;
  return 0;
}

PimPainterDisplay::PimPainterDisplay(const PimDisplayProperties& display, int32_t width, int32_t height,
                                     uint32_t designOrientation)
    : PimPainter(width, height), display_(display) {
  // Capped at INT32_MAX so unsigned sizes above it do not turn negative.
  int32_t displayWidth = static_cast<int32_t>(std::min<uint32_t>(display.width, INT32_MAX));
  int32_t displayHeight = static_cast<int32_t>(std::min<uint32_t>(display.height, INT32_MAX));
  uint32_t bitsPerPixel = display.bitsPerPixel;
  plat::RawFrameBufferInfo raw{};
  const bool rawFrameBuffer = plat::getRawFrameBuffer(&raw);
  // When the driver reports a frame buffer, its sizes and depth override the passed record.
  if (rawFrameBuffer) {
    displayWidth = raw.width;
    displayHeight = raw.height;
    bitsPerPixel = raw.bitsPerPixel;
  }
  // Only RGB565 displays can be drawn to; any other format leaves an empty
  // display bitmap, which draws nothing.
  if (bitsPerPixel != 16) displayWidth = displayHeight = 0;
  // Starts with no address; PimFrameBufferLock attaches the frame buffer each time pixels are
  // written.
  displayBitmap_ = std::make_unique<PimBitmap>(nullptr, PimStorage::Display, displayWidth, displayHeight, 2);
  // The frame-buffer address is taken whenever pixels are written (the
  // primitives lock it), so a display opened late or reopened is found.

  landscape_ = display.width > display.height;
  // True for a portrait design (0) on a portrait display, or a turned design (1 or 2) on a
  // landscape display. Only then does the back buffer keep the logical width x height. Example:
  // design 0 on a 320 x 240 display swaps them to 240 x 320.
  const bool unturned = (designOrientation == 0) == !landscape_;
  const int32_t backWidth = unturned ? width : height;
  const int32_t backHeight = unturned ? height : width;
  // Decided against the display bitmap, which is 0 x 0 for non-16-bit displays. Example: a 480 x
  // 640 display with a 240 x 320 back buffer gives mode 2.
  if (displayBitmap_->width() == backWidth && displayBitmap_->height() == backHeight) {
    scaleMode_ = 0;
  } else if (displayBitmap_->width() == 2 * backWidth && displayBitmap_->height() == 2 * backHeight) {
    scaleMode_ = 2;
  } else {
    scaleMode_ = 1;
  }
  backBuffer_ = PimBitmap::createHeap(backWidth, backHeight, 2);
  if (backBuffer_->drawable()) std::fill(backBuffer_->pixels(), backBuffer_->pixels() + backBuffer_->byteSize(), 0);
  // Portrait display: design 1 turns 270 and design 2 turns 90. Landscape display: design 0 turns
  // 90 and design 2 turns 180. Every other case is 0.
  if (!landscape_) {
    angle_ = designOrientation == 1 ? 270 : (designOrientation == 2 ? 90 : 0);
  } else {
    angle_ = designOrientation == 0 ? 90 : (designOrientation == 2 ? 180 : 0);
  }
}

PimPainterDisplay::~PimPainterDisplay() = default;

void PimPainterDisplay::presentNow(const RECT& area) {
  // Inside an update nothing is shown now; the closing endUpdate presents the clip then.
  if (updateDepth_ != 0) return;
  const RECT saved = clip();
  // setClip cuts area to the canvas only, so the presented region may lie outside the painter's
  // own clip. The saved clip is restored afterwards.
  setClip(area);
  present();
  setClip(saved);
}

void PimPainterDisplay::present() {
  if (!drawingAllowed()) return;
  const RECT& c = clip();
  // An empty clip, for example from an area wholly off the canvas, presents nothing.
  if (c.left > c.right || c.top > c.bottom) return;
  const int32_t w = backBuffer_->width(), h = backBuffer_->height();
  RECT back = c;
  int32_t rotation = kPimRotateNone;
  switch (angle_) {
    case 90:
      // Canvas pixel (cx, cy) lands at back (w - cy - 1, cx). Example: w 240 and clip {0, 0, 9, 4}
      // give back {235, 0, 239, 9}.
      back = {w - c.bottom - 1, c.left, w - c.top - 1, c.right};
      rotation = kPimRotate90;
      break;
    case 180:
      back = {w - c.right - 1, h - c.bottom - 1, w - c.left - 1, h - c.top - 1};
      rotation = kPimRotate180;
      break;
    case 270:
      // Canvas pixel (cx, cy) lands at back (cy, h - cx - 1).
      back = {c.top, h - c.right - 1, c.bottom, h - c.left - 1};
      rotation = kPimRotateMinus90;
      break;
    default:
      break;
  }
  // Negative corners are raised to 0, right and bottom included.
  back.left = std::max<LONG>(back.left, 0);
  back.top = std::max<LONG>(back.top, 0);
  back.right = std::max<LONG>(back.right, 0);
  back.bottom = std::max<LONG>(back.bottom, 0);
  pimCopy(*backBuffer_, back.left, back.top, back.right, back.bottom, canvas(), c.left, c.top, rotation);

  // One lock around the frame-buffer work: the display is presented once, and
  // only the part written here travels on to the window. Under a lock taken
  // by someone else the frame may hold other writes, so nothing is named and
  // the whole frame is shown.
  const bool ownLock = !pimFrameBufferLocked();
  PimFrameBufferLock lock(displayBitmap_.get());
  // Without an address the back buffer is already updated but the frame buffer is not.
  if (!lock.ok()) return;
  if (ownLock) plat::markFrameChanged(displayArea(back));
  switch (scaleMode_) {
    case 0:
      pimCopy(*displayBitmap_, back.left, back.top, back.right, back.bottom, *backBuffer_, back.left, back.top,
              kPimRotateNone);
      break;
    case 2:
      pimScaleDouble(*displayBitmap_, *backBuffer_, back.left, back.top, back.right, back.bottom);
      break;
    default:
      // Unlike the other modes, the right and bottom are passed exclusive, hence the + 1.
      pimScaleBilinear(*displayBitmap_, *backBuffer_, back.left, back.top, back.right + 1, back.bottom + 1, 1);
      break;
  }
}

RECT PimPainterDisplay::displayArea(const RECT& back) const {
  const int64_t displayWidth = displayBitmap_->width(), displayHeight = displayBitmap_->height();
  int64_t left = back.left, top = back.top, right = back.right, bottom = back.bottom;
  switch (scaleMode_) {
    case 0:
      break;
    case 2:
      left *= 2;
      top *= 2;
      right = 2 * right + 1;
      bottom = 2 * bottom + 1;
      break;
    default: {
      // The destination span of the bilinear scaling (its fixed-point factor
      // rounds up, so a span may reach a pixel further than the exact ratio).
      const int64_t sourceWidth = std::max(backBuffer_->width(), 1), sourceHeight = std::max(backBuffer_->height(), 1);
      // Example: a 320-wide display over a 240-wide back buffer gives fx 328703 / 240 = 1369. Back
      // columns 10 to 19 then map to 13690 / 1024 = 13 through 20 * 1369 / 1024 = 26.
      const int64_t fx = (displayWidth * 1024 + 1023) / sourceWidth;
      const int64_t fy = (displayHeight * 1024 + 1023) / sourceHeight;
      left = left * fx / 1024;
      top = top * fy / 1024;
      right = (right + 1) * fx / 1024;
      bottom = (bottom + 1) * fy / 1024;
      break;
    }
  }
  // Cut to the display. A 0 x 0 display bitmap gives right and bottom -1, an empty area.
  return RECT{clampToInt32(std::max<int64_t>(left, 0)), clampToInt32(std::max<int64_t>(top, 0)),
              clampToInt32(std::min(right, displayWidth - 1)), clampToInt32(std::min(bottom, displayHeight - 1))};
}

void PimPainterDisplay::adjustColor(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t deltaRed,
                                    int32_t deltaGreen, int32_t deltaBlue) {
  if (!drawingAllowed()) return;
  PimPainter::adjustColor(x, y, dx, dy, deltaRed, deltaGreen, deltaBlue);
  // The full requested rectangle is presented, uncut by the clip that drawing used.
  presentNow({x, y, clampToInt32(int64_t{x} + dx), clampToInt32(int64_t{y} + dy)});
}

void PimPainterDisplay::adjustColorRect(const RECT& rect, int32_t deltaRed, int32_t deltaGreen, int32_t deltaBlue) {
  if (!drawingAllowed()) return;
  // Calls the base adjustColor, not the override, so the rectangle is presented only once, by the
  // line below.
  PimPainter::adjustColor(rect.left, rect.top, clampToInt32(int64_t{rect.right} - rect.left),
                          clampToInt32(int64_t{rect.bottom} - rect.top), deltaRed, deltaGreen, deltaBlue);
  presentNow(rect);
}

void PimPainterDisplay::drawImage(int32_t x, int32_t y, int32_t w, int32_t h, PimBitmap* source, int32_t srcX,
                                  int32_t srcY, COLORREF colorKey, int32_t opacity, int32_t rotation) {
  if (!drawingAllowed()) return;
  PimPainter::drawImage(x, y, w, h, source, srcX, srcY, colorKey, opacity, rotation);
  // The presented size is the requested w x h, even where the source was smaller and drew less.
  presentNow({x, y, clampToInt32(int64_t{x} + w - 1), clampToInt32(int64_t{y} + h - 1)});
}

void PimPainterDisplay::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth, COLORREF color) {
  if (!drawingAllowed()) return;
  PimPainter::drawLine(x1, y1, x2, y2, penWidth, color);
  // The end points' bounding box, widened by the pen's square.
  const int64_t pen = std::max(penWidth, 1) - 1;
  presentNow({std::min(x1, x2), std::min(y1, y2), clampToInt32(int64_t{std::max(x1, x2)} + pen),
              clampToInt32(int64_t{std::max(y1, y2)} + pen)});
}

int32_t PimPainterDisplay::drawTextGdi(std::wstring_view text, const RECT& rect, UINT format, HFONT font,
                                       COLORREF textColor, int32_t textOpacity, COLORREF background,
                                       int32_t backgroundOpacity) {
  if (!drawingAllowed()) return 0;
  // The whole rectangle is presented, whatever text height is returned.
  const int32_t height =
      PimPainter::drawTextGdi(text, rect, format, font, textColor, textOpacity, background, backgroundOpacity);
  presentNow(rect);
  return height;
}

int32_t PimPainterDisplay::drawTextGdiDefault(std::wstring_view text, const RECT& rect, UINT format,
                                              COLORREF textColor, int32_t textOpacity, COLORREF background,
                                              int32_t backgroundOpacity) {
  if (!drawingAllowed()) return 0;
  const int32_t height =
      PimPainter::drawTextGdiDefault(text, rect, format, textColor, textOpacity, background, backgroundOpacity);
  presentNow(rect);
  return height;
}

void PimPainterDisplay::fillRect(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF fill, COLORREF border,
                                 int32_t opacity) {
  if (!drawingAllowed()) return;
  PimPainter::fillRect(x, y, dx, dy, fill, border, opacity);
  presentNow({x, y, clampToInt32(int64_t{x} + dx), clampToInt32(int64_t{y} + dy)});
}

void PimPainterDisplay::drawFrame(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF color) {
  if (!drawingAllowed()) return;
  PimPainter::drawFrame(x, y, dx, dy, color);
  presentNow({x, y, clampToInt32(int64_t{x} + dx), clampToInt32(int64_t{y} + dy)});
}

void PimPainterDisplay::beginUpdate(const RECT* newClip, RECT* oldClip) {
  PimPainter::beginUpdate(newClip, oldClip);
  // Counted after the base sets the clip; nested pairs only add depth.
  ++updateDepth_;
}

void PimPainterDisplay::endUpdate(const RECT* savedClip) {
  // Presents before restoring the saved clip, so the clip as it stands at the outermost close is
  // what reaches the display. An unmatched endUpdate only restores the clip.
  if (updateDepth_ > 0 && --updateDepth_ == 0) present();
  PimPainter::endUpdate(savedClip);
}
