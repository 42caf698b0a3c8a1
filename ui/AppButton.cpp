/*
 * Implements the skinned push button. onMessage turns pen, Return, focus and pen-enter/leave
 * messages into the pressed_ and highlighted_ flags; paint picks a picture and font from those
 * flags; paintWith composes them off screen and blits the result. A press takes the pen capture,
 * and its release inside the button sends NC_CLICKED, while endPress (on hiding or on a lost
 * capture) clears the press without a click. The GDI font handle is owned here and deleted on
 * replacement or destruction.
 */
#include "ui/AppButton.h"

#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "ui/PimStretch.h"
#include "shell/PimMessages.h"
#include "ui/PimCompositor.h"

AppButton::AppButton(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
    : PimComponent(id, nullptr, parent) {
  // Right and bottom are inclusive: a 10x5 button at (2, 3) gets RECT{2, 3, 11, 7}.
  setBoundsAndShape(RECT{x, y, x + width - 1, y + height - 1});
}

AppButton::~AppButton() {
  if (gdiFont_) {
    plat::deleteObject(gdiFont_);
  }
}

void AppButton::setGdiFont(HFONT font) {
  // Only a different handle deletes the old one, so setting the same font twice never deletes the
  // font still in use.
  if (gdiFont_ && gdiFont_ != font) {
    plat::deleteObject(gdiFont_);
  }
  gdiFont_ = font;
}

void AppButton::setDisabled(uint8_t disabled) {
  disabled_ = disabled;
  if (disabled && getPenCapture() == this) {
    // Clears pressed_ directly rather than through endPress, so the highlight stays as it was.
    pressed_ = 0;
    releasePenCapture();
  }
}

void AppButton::setVisible(uint32_t visible) {
  PimComponent::setVisible(visible);
  if (!visible) {
    endPress();
  }
}

void AppButton::penCaptureLost() { endPress(); }

void AppButton::endPress() {
  if (!pressed_) {
    return;
  }
  pressed_ = 0;
  // A button that can't take focus gets its highlight from the press or the pen, so ending the
  // press drops it; a focusable one keeps the highlight its focus gave it.
  if (!focusable_) {
    highlighted_ = 0;
  }
}

bool AppButton::under(LPARAM lParam) const {
  POINT point = pimPenPoint(lParam);
  // Right and bottom are excluded in this test.
  return point.x >= rect_.left && point.x < rect_.right && point.y >= rect_.top && point.y < rect_.bottom;
}

uint32_t AppButton::paintWith(PimPainter* painter, PimBitmap* image, PimFont* font, int32_t captionOpacity) {
  int32_t width = getWidth();
  int32_t height = getHeight();
  if (!painter || width <= 0 || height <= 0) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  // An off-screen surface of the button's size, so background and caption reach the screen in a
  // single blit.
  PimPainter composed(width, height);
  std::unique_ptr<PimBitmap> stretched;
  if (PimBitmap* background = pimStretchedTo(image, width, height, stretched)) {
    composed.drawImage(0, 0, width, height, background, 0, 0, 0xFFFFFFFF, 100, 0);
  } else {
    // Without a picture for this state the button shows what lies below.
    composed.drawImage(0, 0, width, height, &painter->canvas(), position.x, position.y, 0xFFFFFFFF, 100, 0);
  }
  if (!caption_.empty()) {
    // Margins inset the caption area, with an inclusive right and bottom: width 80 and
    // marginRight_ 4 give right 75.
    RECT area{marginLeft_, marginTop_, width - marginRight_ - 1, height - marginBottom_ - 1};
    // Font preference: the PimFont for this state, then the owned GDI font, then the default GDI
    // font.
    if (font) {
      composed.drawText(caption_, area, textFormat_, font, captionOpacity, 0xFFFFFF);
    } else if (gdiFont_) {
      composed.drawTextGdi(caption_, area, textFormat_, gdiFont_, textColour_, 100, 0xFFFFFF);
    } else {
      composed.drawTextGdiDefault(caption_, area, textFormat_, textColour_, 100, 0xFFFFFF);
    }
  }
  // The colour key and opacity apply to picture and caption together.
  painter->drawImage(position.x, position.y, width, height, &composed.canvas(), 0, 0, colourKey_, opacity_, 0);
  return 1;
}

uint32_t AppButton::paint(PimPainter* painter) {
  if (!showing()) {
    return 0;
  }
  // Disabled wins over pressed, which wins over highlighted; a highlight without its own picture
  // shows the pushed one, and every missing font falls back towards normalFont_.
  PimBitmap* image = normalImage_;
  PimFont* font = normalFont_;
  if (disabled_) {
    image = disabledImage_;
    font = disabledFont_ ? disabledFont_ : normalFont_;
  } else if (pressed_) {
    image = pushedImage_;
    font = pushedFont_ ? pushedFont_ : normalFont_;
  } else if (highlighted_) {
    image = highlightImage_ ? highlightImage_ : pushedImage_;
    font = highlightFont_ ? highlightFont_ : (pushedFont_ ? pushedFont_ : normalFont_);
  }
  return paintWith(painter, image, font, 100);
}

uint32_t AppButton::onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (pimIsPenDown(message)) {
    pressed_ = 1;
    // The capture makes the pen-up come back here even if the pen has left the button.
    setPenCapture(this);
    pimRepaint(nullptr);
    *handled = 1;
  } else if (message == WM_MOUSEMOVE) {
    if (getPenCapture() == this) {
      *handled = 1;
    }
  } else if (pimIsPenUp(message)) {
    if (pressed_) {
      pressed_ = 0;
      if (!focusable_) {
        highlighted_ = 0;
      }
      releasePenCapture();
      pimRepaint(nullptr);
      // Lifting the pen outside the button cancels the press without a click.
      if (under(lParam)) {
        uint32_t ignored = 0;
        pimNotify(this, NC_CLICKED, &ignored);
      }
    } else if (getPenCapture() == this) {
      // A press ended while the pen was down (the button was hidden): the
      // pen-up only lets go of the pen.
      releasePenCapture();
    }
    *handled = 1;
  } else if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    // Return acts like a pen press, taking the capture too.
    pressed_ = 1;
    setPenCapture(this);
    pimRepaint(nullptr);
    *handled = 1;
  } else if (message == WM_KEYUP && wParam == VK_RETURN) {
    // The key-up clicks without checking pressed_ or position, and pimNotify gets the caller's
    // handled flag.
    pressed_ = 0;
    releasePenCapture();
    pimRepaint(nullptr);
    pimNotify(this, NC_CLICKED, handled);
  } else if (message == PIM_WM_SETFOCUS || message == PIM_WM_PENENTER) {
    highlighted_ = 1;
    pimRepaint(nullptr);
    *handled = 1;
  } else if (message == PIM_WM_KILLFOCUS) {
    highlighted_ = 0;
    pimRepaint(nullptr);
    *handled = 1;
  } else if (message == PIM_WM_PENLEAVE) {
    // A focusable button keeps its highlight when the pen leaves.
    if (!focusable_) {
      highlighted_ = 0;
    }
    pimRepaint(nullptr);
    *handled = 1;
  }
  return 0;
}
