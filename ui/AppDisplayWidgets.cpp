// The display widgets: images, texts and animations.
#include <cstring>
#include <vector>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "ui/PimStretch.h"
#include "shell/PimMessages.h"
#include "ui/AppImage.h"
#include "ui/AppImageAnimation.h"
#include "ui/AppImageAntiAlias.h"
#include "ui/AppText.h"
#include "ui/AppTextEx.h"
#include "ui/PimSmoothKeyed.h"

namespace {

// The game's logical screen, the surface the smoothed blits address.
constexpr int32_t kSurfaceWidth = 240;
// The surface is 240x320 pixels.
constexpr int32_t kSurfaceHeight = 320;

// Smoothed keyed blit of an image of exactly width x height onto the
// painter's canvas, which must be 24-bit and cover the logical screen.
void smoothOnto(PimPainter* painter, PimBitmap* image, int32_t x, int32_t y, int32_t width, int32_t height,
                COLORREF key, int32_t radius) {
  PimBitmap& canvas = painter->canvas();
  // No stretching happens here: the image must already be exactly width x height, or nothing is
  // drawn.
  if (!image || !image->drawable() || image->width() != width || image->height() != height ||
      !canvas.drawable() || canvas.bytesPerPixel() != 3 || canvas.width() < kSurfaceWidth ||
      canvas.height() < kSurfaceHeight) {
    return;
  }
  // Packed 3-byte BGR pixels with no row padding: a 10x4 image takes 120 bytes.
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
  // The canvas's top-left 240x320 area is copied row by row into a packed buffer of 720 bytes per
  // row.
  const size_t rowBytes = static_cast<size_t>(kSurfaceWidth) * 3;
  std::vector<uint8_t> surface(rowBytes * kSurfaceHeight);
  for (int32_t row = 0; row < kSurfaceHeight; ++row) {
    std::memcpy(surface.data() + rowBytes * static_cast<size_t>(row), canvas.row(row), rowBytes);
  }
  // The keyed, smoothed drawing happens on the packed copies.
  drawSmoothKeyed(surface.data(), kSurfaceWidth, kSurfaceHeight, source.data(), width, height, x, y, key, radius);
  // The blended surface is copied back over the same canvas rows.
  for (int32_t row = 0; row < kSurfaceHeight; ++row) {
    std::memcpy(canvas.row(row), surface.data() + rowBytes * static_cast<size_t>(row), rowBytes);
  }
}

}  // namespace

uint32_t AppImage::paint(PimPainter* painter) {
  if (!showing() || !painter || !image_) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  std::unique_ptr<PimBitmap> stretched;
  // Returns 1 even when no picture comes back to draw.
  if (PimBitmap* picture = pimStretchedTo(image_, getWidth(), getHeight(), stretched)) {
    painter->drawImage(position.x, position.y, getWidth(), getHeight(), picture, 0, 0, colourKey_, opacity_, 1);
  }
  return 1;
}

uint32_t AppImageAntiAlias::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  // AppImageAntiAlias uses smoothing radius 1, AppTextEx uses 2.
  smoothOnto(painter, image_, position.x, position.y, getWidth(), getHeight(), colourKey_, 1);
  return 1;
}

AppText::AppText(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
    : PimComponent(id, nullptr, parent) {
  // Bounds are inclusive: right = x + width - 1.
  setBounds(RECT{x, y, x + width - 1, y + height - 1});
}

AppText::~AppText() {
  if (gdiFont_) {
    plat::deleteObject(gdiFont_);
  }
}

void AppText::setGdiFont(HFONT font) {
  // As for the button, the old handle is deleted only when a different one replaces it.
  if (gdiFont_ && gdiFont_ != font) {
    plat::deleteObject(gdiFont_);
  }
  gdiFont_ = font;
}

void AppText::setBounds(const RECT& rect) {
  PimElement::setBounds(rect);
  // The text area follows the bounds each time they are set.
  textRect_ = rect;
}

void AppText::drawTextIn(PimPainter* painter, const RECT& area) {
  if (font_) {
    painter->drawText(text_, area, textFormat_, font_, opacity_, colour_);
  } else if (gdiFont_) {
    painter->drawTextGdi(text_, area, textFormat_, gdiFont_, textColour_, opacity_, colour_);
  } else {
    painter->drawTextGdiDefault(text_, area, textFormat_, textColour_, opacity_, colour_);
  }
}

uint32_t AppText::paint(PimPainter* painter) {
  // Only a visibility value of exactly 1 draws.
  if (isVisible() != 1 || !painter) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  if (backgroundImage_) {
    painter->drawImage(position.x, position.y, backgroundImage_->width(), backgroundImage_->height(),
                       backgroundImage_, 0, 0, colourKey_, opacity_, 0);
  }
  if (!text_.empty()) {
    // textRect_ is in parent coordinates and is moved by the element's screen offset: rect_.left
    // 10 at screen x 50 gives dx 40.
    int32_t dx = position.x - rect_.left;
    int32_t dy = position.y - rect_.top;
    drawTextIn(painter, RECT{textRect_.left + dx, textRect_.top + dy, textRect_.right + dx, textRect_.bottom + dy});
  }
  return 1;
}

uint32_t AppTextEx::paint(PimPainter* painter) {
  if (isVisible() != 1 || !painter) {
    return 0;
  }
  if (backgroundImage_) {
    POINT position;
    getScreenPos(&position);
    smoothOnto(painter, backgroundImage_, position.x, position.y, getWidth(), getHeight(), colourKey_, 2);
  }
  if (!text_.empty()) {
    // Unlike AppText, textRect_ is drawn without a shift to screen coordinates.
    drawTextIn(painter, textRect_);
  }
  return 1;
}

void AppTextEx::refresh(PimPainter* painter) {
  if (!painter) {
    return;
  }
  // Clipped to the control, the parent repaints underneath first, so old text is covered before
  // the new text is drawn.
  painter->setClip(rect_);
  painter->beginUpdate(nullptr, nullptr);
  if (parent_) {
    parent_->paint(painter);
  }
  paint(painter);
  painter->endUpdate(nullptr);
  painter->resetClip();
}

AppImageAnimation::~AppImageAnimation() {
  // Stopping kills timer 1.
  if (running_) {
    stop();
  }
}

void AppImageAnimation::start() {
  running_ = 1;
  setElementTimer(this, 1, interval_);
}

void AppImageAnimation::stop() {
  running_ = 0;
  killElementTimer(this, 1);
}

uint32_t AppImageAnimation::paint(PimPainter* painter) {
  if (!showing() || !painter || frames_.empty()) {
    return 0;
  }
  // An out-of-range current_ shows the first frame.
  size_t index = current_ < 0 || static_cast<size_t>(current_) >= frames_.size() ? 0 : static_cast<size_t>(current_);
  PimBitmap* frame = frames_[index];
  if (!frame) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  std::unique_ptr<PimBitmap> stretched;
  if (PimBitmap* picture = pimStretchedTo(frame, getWidth(), getHeight(), stretched)) {
    painter->drawImage(position.x, position.y, getWidth(), getHeight(), picture, 0, 0, colourKey_, opacity_, 1);
  }
  return 1;
}

uint32_t AppImageAnimation::onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM, uint32_t* handled) {
  if (message != PIM_WM_ELEMENT_TIMER || wParam != 1) {
    return 0;
  }
  *handled = 1;
  // With no frames the timer is stopped, so the ticks end.
  if (frames_.empty()) {
    killElementTimer(this, 1);
    return 0;
  }
  // Wraps around: with 3 frames, current_ 2 becomes 0.
  current_ = current_ + 1 >= static_cast<int32_t>(frames_.size()) ? 0 : current_ + 1;
  // Posts a paint request instead of drawing the frame here.
  pimPostMessage(WM_PAINT, 0, 0);
  return 0;
}
