/*
 * Draws three scrolling columns, each a window into one tall strip bitmap of stacked pictures,
 * with a shade bitmap multiplied over them. buildStrip and buildGradient must run before drawing:
 * without a strip, drawReel draws nothing, and without a gradient it skips the shading. paint
 * draws the columns at their resting rows from reelPos_. spinTo animates to new rows through
 * frame, which can record each frame's source rows and report a frame count to a hook. Both paths
 * end in drawReel.
 */
#include "ui/AnimationControl.h"

#include <algorithm>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "ui/PimLayer.h"
#include "ui/PimShape.h"

namespace {

// Pixels are three bytes stored blue, green, red, so the colour's channels are written in that
// order.
void fill(PimBitmap& bitmap, COLORREF colour) {
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    uint8_t* row = bitmap.row(y);
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      row[3 * x] = GetBValue(colour);
      row[3 * x + 1] = GetGValue(colour);
      row[3 * x + 2] = GetRValue(colour);
    }
  }
}

// The painter would skip drawing while the application is away; the direct
// multiply must skip too, or it would darken pixels nobody redrew.
bool drawingAllowed() {
  PimApp* app = pimApp();
  return app == nullptr || (!app->suspended() && app->active());
}

}  // namespace

AnimationControl::AnimationControl(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                   PimElement* parent)
    : PimComponent(id, nullptr, parent) {
  // RECT right and bottom are inclusive, so a width of 10 at x 5 ends at 14.
  setBoundsAndShape(RECT{x, y, x + width - 1, y + height - 1});
}

AnimationControl::~AnimationControl() = default;

int32_t AnimationControl::symbolHeight() const {
  // The first picture's height is used as the row height for every picture; with no first picture
  // it is 0.
  return symbols_.empty() || !symbols_.front() ? 0 : symbols_.front()->height();
}

void AnimationControl::buildGradient(PimBitmap* picture) {
  gradient_ = PimBitmap::createHeap(getWidth(), getHeight(), 3);
  if (!gradient_) {
    return;
  }
  fill(*gradient_, keyColour_);
  // The picture is drawn over the solid key-colour fill and cut to the smaller size, so any part
  // of the control it does not cover keeps the key colour.
  if (picture && picture->drawable()) {
    PimPainter onto(getWidth(), getHeight());
    onto.drawImage(0, 0, getWidth(), getHeight(), gradient_.get(), 0, 0, 0xFFFFFFFF, 100, 1);
    onto.drawImage(0, 0, std::min(getWidth(), picture->width()), std::min(getHeight(), picture->height()), picture,
                   0, 0, 0xFFFFFFFF, 100, 1);
    for (int32_t y = 0; y < getHeight(); ++y) {
      std::copy_n(onto.canvas().row(y), 3 * getWidth(), gradient_->row(y));
    }
  }
}

void AnimationControl::buildStrip() {
  strip_.reset();
  if (symbols_.empty() || !symbols_.front() || !symbols_.back()) {
    return;
  }
  const int32_t symbolWidth = symbols_.front()->width();
  const int32_t symbolH = symbols_.front()->height();
  // One leading row, repeatCount_ copies of the picture set, and one trailing row: 2 copies of 10
  // pictures give 22 rows.
  const int32_t rows = repeatCount_ * kSymbolCount + 2;
  PimPainter onto(symbolWidth, rows * symbolH);
  onto.fillRect(0, 0, symbolWidth - 1, rows * symbolH - 1, keyColour_, keyColour_, 100);
  // Pictures are drawn at the size of the last one.
  const int32_t drawW = symbols_.back()->width();
  const int32_t drawH = symbols_.back()->height();
  auto place = [&](int32_t row, PimBitmap* picture) {
    if (picture) {
      onto.drawImage(0, row * symbolH, drawW, drawH, picture, 0, 0, 0xFFFFFFFF, 100, 1);
    }
  };
  const int32_t count = static_cast<int32_t>(symbols_.size());
  place(0, symbols_[0]);
  for (int32_t copy = 0; copy < repeatCount_; ++copy) {
    for (int32_t k = 0; k < kSymbolCount; ++k) {
      // Each copy lists the pictures in reverse. A missing index leaves its row filled with the
      // key colour.
      int32_t index = kSymbolCount - 1 - k;
      place(copy * kSymbolCount + 1 + k, index < count ? symbols_[static_cast<size_t>(index)] : nullptr);
    }
  }
  // The last row repeats row 1, and the row before it repeats row 0 (index 0 ends each copy), so
  // the strip ends as it begins.
  place(repeatCount_ * kSymbolCount + 1,
        kSymbolCount - 1 < count ? symbols_[kSymbolCount - 1] : nullptr);
  strip_ = PimBitmap::createHeap(symbolWidth, rows * symbolH, 3);
  if (strip_) {
    for (int32_t y = 0; y < strip_->height(); ++y) {
      std::copy_n(onto.canvas().row(y), 3 * symbolWidth, strip_->row(y));
    }
  }
}

void AnimationControl::drawReel(PimPainter* painter, int32_t screenX, int32_t sourceY) {
  if (!strip_) {
    return;
  }
  POINT position;
  getScreenPos(&position);
  const int32_t height = getHeight();
  painter->drawImage(screenX, position.y, strip_->width(), height, strip_.get(), 0, sourceY, keyColour_, opacity_,
                     1);
  if (!gradient_ || !drawingAllowed()) {
    return;
  }
  PimBitmap& canvas = painter->canvas();
  if (canvas.bytesPerPixel() != 3) {
    return;
  }
  const RECT& clip = painter->clip();
  // These bounds are the inclusive overlap of the gradient's rectangle, the canvas and the
  // painter's clip, so the loop never writes outside any of them.
  const int32_t left = std::max<int32_t>({screenX, 0, clip.left});
  const int32_t top = std::max<int32_t>({position.y, 0, clip.top});
  const int32_t right = std::min<int32_t>({screenX + gradient_->width() - 1, canvas.width() - 1, clip.right});
  const int32_t bottom = std::min<int32_t>({position.y + gradient_->height() - 1, canvas.height() - 1, clip.bottom});
  for (int32_t y = top; y <= bottom; ++y) {
    uint8_t* out = canvas.row(y) + 3 * left;
    const uint8_t* shade = gradient_->row(y - position.y) + 3 * (left - screenX);
    for (int32_t n = 3 * (right - left + 1); n > 0; --n) {
      *out = static_cast<uint8_t>((*out * *shade++) >> 8);
      ++out;
    }
  }
}

uint32_t AnimationControl::paint(PimPainter* painter) {
  if (!painter || !showing() || symbols_.empty()) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  const int32_t symbolH = symbolHeight();
  // Subtracting a quarter of the height shifts the resting row down by that much: with a row
  // height of 40, a control height of 120 and reelPos_ 5, the source row is 200 - 30 = 170.
  const int32_t q = getHeight() / 4;
  RECT clip{position.x, position.y, position.x + kAreaWidth, position.y + getHeight()};
  RECT saved;
  painter->beginUpdate(&clip, &saved);
  for (size_t k = 0; k < 3; ++k) {
    drawReel(painter, position.x + kReelOffsets[k], reelPos_[k] * symbolH - q);
  }
  painter->endUpdate(&saved);
  return 1;
}

void AnimationControl::frame(const RECT& clip, const std::array<int32_t, 3>& sourceY) {
  PimPainter* painter = pimPainter();
  if (recordFrames_) {
    // Frames are recorded before the painter check, so recording works even when there is nothing
    // to draw on.
    frames_.push_back(Frame{sourceY});
  }
  if (!painter) {
    return;
  }
  POINT position;
  getScreenPos(&position);
  RECT saved;
  painter->beginUpdate(&clip, &saved);
  for (size_t k = 0; k < 3; ++k) {
    if (sourceY[k] != kNotDrawn) {
      drawReel(painter, position.x + kReelOffsets[k], sourceY[k]);
    }
  }
  painter->endUpdate(&saved);
  if (frameHook_) {
    frameHook_(++frameNumber_);
  }
}

void AnimationControl::play(int index, bool wait) {
  if (sound_) {
    sound_(index, wait);
  }
}

void AnimationControl::spinTo(int32_t stop1, int32_t stop2, int32_t stop3) {
  if (symbols_.empty()) {
    return;
  }
  frames_.clear();
  frameNumber_ = 0;
  spinning_ = 1;
  const int32_t symbolH = symbolHeight();
  const int32_t height = getHeight();
  const int32_t q = height / 4;
  const int32_t stripHeight = strip_ ? strip_->height() : (repeatCount_ * kSymbolCount + 2) * symbolH;
  const std::array<int32_t, 3> stops{stop1, stop2, stop3};
  std::array<int32_t, 3> target{};
  std::array<int32_t, 3> scrolled{};
  for (size_t k = 0; k < 3; ++k) {
    const int32_t old = reelPos_[k];
    // A stop of 3 gives reelPos_ 20. The scroll starts from the old position's row plus two.
    reelPos_[k] = 23 - stops[k];
    target[k] = reelPos_[k] * symbolH - q;
    scrolled[k] = (25 - old) * symbolH - q;
  }
  POINT position;
  getScreenPos(&position);
  const RECT area{position.x, position.y, position.x + kAreaWidth, position.y + height};

  play(kEffectSpinning, false);
  // The source row is stripHeight - scrolled, so it drops by kScrollStep each frame. A column
  // stops once that row would reach its target row, so the last row drawn is still above the
  // target.
  auto moving = [&](size_t k) { return scrolled[k] < stripHeight - target[k]; };
  while (moving(0) || moving(1) || moving(2)) {
    std::array<int32_t, 3> rows{kNotDrawn, kNotDrawn, kNotDrawn};
    for (size_t k = 0; k < 3; ++k) {
      if (moving(k)) {
        rows[k] = stripHeight - scrolled[k];
      }
    }
    frame(area, rows);
    for (auto& value : scrolled) {
      value += kScrollStep;
    }
  }
  if (q >= 1) {
    for (size_t k = 0; k < 3; ++k) {
      // (q + 6) / 7 rounds q / 7 up. With q 30, each column in turn gets 5 frames stepping away
      // from its target row.
      for (int32_t n = 0; n < (q + 6) / 7; ++n) {
        std::array<int32_t, 3> rows{kNotDrawn, kNotDrawn, kNotDrawn};
        rows[k] = target[k] - kOvershootStep * n;
        frame(area, rows);
      }
    }
  }
  for (size_t k = 0; k < 3; ++k) {
    if (q >= 1) {
      const int32_t x = position.x + kReelOffsets[k];
      const RECT window{x, position.y, x + getWidth(), position.y + height};
      // The settle moves one pixel per frame up to the target row, clipped to this column's
      // window. The stop sound is played with waiting before the next column settles.
      for (int32_t n = q - 1; n >= 0; --n) {
        std::array<int32_t, 3> rows{kNotDrawn, kNotDrawn, kNotDrawn};
        rows[k] = target[k] - n;
        frame(window, rows);
      }
    }
    play(kEffectStop, true);
  }
  // A final full paint draws all three columns at their new reelPos_ rows.
  if (PimPainter* painter = pimPainter()) {
    paint(painter);
  }
}
