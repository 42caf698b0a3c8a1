/*
 * A horizontal slider. The value maps linearly onto the track between the margins, and the thumb
 * is drawn at that point over the track image. Pen and arrow-key messages change the value and
 * report it to the notify target as NC_CLICKED. A press inside the thumb starts a drag that holds
 * the pen capture. A press elsewhere steps the value toward the pen when the pen is released. Each
 * state change repaints only this widget through repaintSelf, which composes track and thumb
 * off-screen first.
 */
#include "ui/AppSlider.h"

#include <algorithm>
#include <cstdint>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "ui/PimStretch.h"
#include "shell/PimMessages.h"
#include "ui/AppButton.h"
#include "ui/PimCompositor.h"

AppSlider::AppSlider(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
    : PimComponent(id, nullptr, parent) {
  // Also gives the slider a rectangular shape, which makes it pen-enabled.
  setBoundsAndShape(RECT{x, y, x + width - 1, y + height - 1});
}

int32_t AppSlider::thumbWidth() const { return thumbImage_ ? thumbImage_->width() : 0; }
int32_t AppSlider::thumbHeight() const { return thumbImage_ ? thumbImage_->height() : 0; }

int32_t AppSlider::trackLength() const {
  // Width 200, margins 10 and 10, and a 20-wide thumb give 160, so the thumb's left edge runs from
  // 10 to 170.
  return (rect_.right - rect_.left + 1) - marginRight_ - marginLeft_ - thumbWidth();
}

POINT AppSlider::thumbPosition() const {
  int32_t x = marginLeft_;
  // Equal limits leave the thumb at the left margin.
  if (maximum_ != minimum_) {
    // 64 bits: the limits may be as far apart as int32 allows.
    x += static_cast<int32_t>((int64_t{value_} - minimum_) * trackLength() / (int64_t{maximum_} - minimum_));
  }
  // With the example above, value 5 of 0..10 gives x = 10 + 5 * 160 / 10 = 90. Vertically the
  // thumb is centred, rounding down: height 30 with thumb 11 gives y 9.
  return POINT{x, ((rect_.bottom - rect_.top + 1) - thumbHeight()) / 2};
}

RECT AppSlider::thumbScreenRect() {
  POINT screen;
  getScreenPos(&screen);
  POINT thumb = thumbPosition();
  int32_t left = screen.x + thumb.x;
  int32_t top = screen.y + thumb.y;
  // Right and bottom are exclusive here, unlike the bounds, to match the < tests in onMessage.
  return RECT{left, top, left + thumbWidth(), top + thumbHeight()};
}

int32_t AppSlider::valueAt(int32_t x) {
  POINT screen;
  getScreenPos(&screen);
  // 64 bits throughout: the range of two extreme limits does not fit 32.
  const int64_t range = int64_t{maximum_} - minimum_;
  const int64_t length = trackLength();
  if (length <= 0 || range <= 0 || step_ <= 0) {
    return value_;  // no track to point at, or no steps to land on
  }
  // Offset of the thumb's centre from the start of the track, for a pen at x.
  const int64_t offset = int64_t{x} - thumbWidth() / 2 - marginLeft_ - screen.x;
  // Capped at the range for a pen past the end of the track. A pen before the track gives a
  // negative q, which the max below turns into the minimum.
  const int64_t q = std::min(range * offset / length, range);
  const int64_t rest = q % step_;
  // Rounds to the nearest step, and a tie rounds down. Range 10, step 4, length 160: offset 112
  // gives q 7 and rest 3, so the result is 8; offset 80 gives q 5 and rest 1, so the result is 4.
  if (rest > step_ / 2) {
    // Rounding up can pass the maximum when the range is not a multiple of the step. Step 6 with q
    // 10 gives 12, which is clamped to 10.
    return static_cast<int32_t>(std::min<int64_t>((q / step_ + 1) * step_ + minimum_, maximum_));
  }
  return static_cast<int32_t>(std::max<int64_t>((q / step_) * step_ + minimum_, minimum_));
}

void AppSlider::repaintSelf() {
  // Draws just this widget, without its parent; paint supplies the background itself from the
  // track image or from the canvas already under the slider.
  if (PimPainter* painter = pimPainter()) {
    painter->beginUpdate(nullptr, nullptr);
    paint(painter);
    painter->endUpdate(nullptr);
  }
}

uint32_t AppSlider::paint(PimPainter* painter) {
  int32_t width = getWidth();
  int32_t height = getHeight();
  if (!showing() || !painter || width <= 0 || height <= 0) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  // Canvas the size of the widget. Track and thumb are composed here, then drawn to the screen in
  // one call with the slider's colour key and opacity.
  PimPainter composed(width, height);
  // For the track, disabled wins over active; for the thumb (below), disabled wins over dragging.
  PimBitmap* track = disabled_ ? disabledTrackImage_ : (active_ ? activeTrackImage_ : trackImage_);
  std::unique_ptr<PimBitmap> stretched;
  if (PimBitmap* background = pimStretchedTo(track, width, height, stretched)) {
    composed.drawImage(0, 0, width, height, background, 0, 0, 0xFFFFFFFF, 100, 0);
  } else {
    // With no track image, the pixels already on the canvas under the slider become the
    // background.
    composed.drawImage(0, 0, width, height, &painter->canvas(), position.x, position.y, 0xFFFFFFFF, 100, 0);
  }
  PimBitmap* thumb = disabled_ ? disabledThumbImage_ : (dragging_ ? draggingThumbImage_ : thumbImage_);
  if (thumb) {
    POINT at = thumbPosition();
    composed.drawImage(at.x, at.y, thumb->width(), thumb->height(), thumb, 0, 0, colourKey_, opacity_, 0);
  }
  painter->drawImage(position.x, position.y, width, height, &composed.canvas(), 0, 0, colourKey_, opacity_, 0);
  return 1;
}

uint32_t AppSlider::onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  // The pen point is in the parent's coordinates. Adding the parent's screen position gives the
  // screen coordinates that the thumb tests and valueAt use.
  POINT local = pimPenPoint(lParam);
  POINT parentScreen{0, 0};
  if (parent_) {
    parent_->getScreenPos(&parentScreen);
  }
  POINT pen{parentScreen.x + local.x, parentScreen.y + local.y};
  // A press anywhere makes the slider active; only a press inside the thumb starts a drag and
  // takes the capture.
  if (pimIsPenDown(message)) {
    active_ = 1;
    RECT thumb = thumbScreenRect();
    if (pen.x >= thumb.left && pen.x < thumb.right && pen.y >= thumb.top && pen.y < thumb.bottom) {
      dragging_ = 1;
      setPenCapture(this);
    }
    repaintSelf();
    *handled = 1;
  } else if (message == WM_MOUSEMOVE) {
    if (getPenCapture() == this) {
      // While captured, the value follows the pen only while it stays within rect_, and each such
      // move notifies the target even if the value is unchanged.
      if (local.x >= rect_.left && local.x < rect_.right && local.y >= rect_.top && local.y < rect_.bottom) {
        value_ = valueAt(pen.x);
        uint32_t ignored = 0;
        pimNotify(this, NC_CLICKED, &ignored);
      }
      repaintSelf();
      *handled = 1;
    }
  } else if (pimIsPenUp(message)) {
    // A release with no earlier press here only marks the message handled.
    if (active_) {
      active_ = 0;
      releasePenCapture();
      if (dragging_) {
        dragging_ = 0;
      } else {
        RECT thumb = thumbScreenRect();
        int32_t old = value_;
        // A tap right of the thumb steps up and a tap left of it steps down. A tap within the
        // thumb's columns changes nothing but still notifies.
        if (pen.x >= thumb.right && value_ < maximum_) {
          // Value 8, maximum 10, step 5: the step is cut to 2 and remembered, so the next tap down
          // returns to 8, not 5.
          if (int64_t{value_} + step_ > maximum_) {
            remainder_ = static_cast<int32_t>(int64_t{maximum_} - old);
            value_ = maximum_;
          } else {
            value_ += step_;
          }
        } else if (pen.x < thumb.left && value_ > minimum_) {
          // The remainder is used for one step down, then cleared; arrow keys and drags neither
          // use nor clear it.
          int64_t next = remainder_ != 0 ? int64_t{value_} - remainder_ : int64_t{value_} - step_;
          remainder_ = 0;
          value_ = static_cast<int32_t>(std::max<int64_t>(next, minimum_));
        }
      }
      repaintSelf();
      uint32_t ignored = 0;
      pimNotify(this, NC_CLICKED, &ignored);
    }
    *handled = 1;
  } else if (message == WM_KEYDOWN && (wParam == VK_RIGHT || wParam == VK_LEFT)) {
    // Arrow keys step and clamp at once and repaint; the notify waits for the key-up below.
    if (wParam == VK_RIGHT && value_ < maximum_) {
      value_ = static_cast<int32_t>(std::min<int64_t>(int64_t{value_} + step_, maximum_));
    } else if (wParam == VK_LEFT && value_ > minimum_) {
      value_ = static_cast<int32_t>(std::max<int64_t>(int64_t{value_} - step_, minimum_));
    }
    repaintSelf();
    *handled = 1;
  } else if (message == WM_KEYUP && (wParam == VK_RIGHT || wParam == VK_LEFT)) {
    uint32_t ignored = 0;
    pimNotify(this, NC_CLICKED, &ignored);
    *handled = 1;
  } else if (message == PIM_WM_SETFOCUS || message == PIM_WM_PENENTER) {
    active_ = 1;
    repaintSelf();
    *handled = 1;
  } else if (message == PIM_WM_KILLFOCUS) {
    active_ = 0;
    repaintSelf();
    *handled = 1;
  } else if (message == PIM_WM_PENLEAVE) {
    // Leaving clears the active look only when focusable_ is zero, so a focusable slider stays
    // highlighted.
    if (!focusable_) {
      active_ = 0;
    }
    repaintSelf();
    *handled = 1;
  }
  // Always 0; whether the message was taken is reported through *handled alone.
  return 0;
}
