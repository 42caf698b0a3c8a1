/*
 * Makes AppButton a check box: pressed_ holds the checked flag and flips once per pen tap released
 * inside it or per Return key-up, each followed by NC_CLICKED. It redraws itself at once through
 * the application painter instead of asking for a repaint, and hands the messages it doesn't take
 * to AppButton::onMessage.
 */
#include "ui/AppCheckBox.h"

#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"

void AppCheckBox::setDisabled(uint8_t disabled) {
  disabled_ = disabled;
  // Only the capture is released; pressed_, the checked flag, is left alone.
  if (disabled && getPenCapture() == this) {
    releasePenCapture();
  }
}

uint32_t AppCheckBox::paint(PimPainter* painter) {
  if (!showing()) {
    return 0;
  }
  PimBitmap* image = normalImage_;
  PimFont* font = normalFont_;
  if (disabled_) {
    image = disabledImage_;
    font = disabledFont_ ? disabledFont_ : normalFont_;
  } else if (pressed_) {
    // Checked: the checked-highlight picture if highlighted and set, else the pushed picture, else
    // the normal one.
    if (highlighted_ && checkedHighlightImage_) {
      image = checkedHighlightImage_;
    } else if (pushedImage_) {
      image = pushedImage_;
    }
    // The state font is chosen from the highlight, and the checked-highlight font takes precedence
    // over it when highlighted.
    PimFont* stateFont = highlighted_ ? highlightFont_ : pushedFont_;
    if (highlighted_ && checkedHighlightFont_) {
      font = checkedHighlightFont_;
    } else if (stateFont) {
      font = stateFont;
    }
  } else if (highlighted_) {
    image = highlightImage_ ? highlightImage_ : normalImage_;
    font = highlightFont_ ? highlightFont_ : (pushedFont_ ? pushedFont_ : normalFont_);
  }
  // Unlike the plain button, the caption takes the control's opacity.
  return paintWith(painter, image, font, opacity_);
}

void AppCheckBox::repaintSelf() {
  if (PimPainter* painter = pimPainter()) {
    painter->beginUpdate(nullptr, nullptr);
    paint(painter);
    painter->endUpdate(nullptr);
  }
}

uint32_t AppCheckBox::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (pimIsPenDown(message) || (message == WM_KEYDOWN && wParam == VK_RETURN)) {
    // The pending press shows the unhighlighted picture; the checked flag doesn't change until
    // release.
    highlighted_ = 0;
    setPenCapture(this);
    repaintSelf();
    *handled = 1;
  } else if (message == WM_MOUSEMOVE) {
    if (getPenCapture() == this) {
      *handled = 1;
    }
  } else if (pimIsPenUp(message)) {
    // Tests for any capture, not only this control's.
    if (getPenCapture()) {
      releasePenCapture();
      if (under(lParam)) {
        // Toggles only on a release inside the control.
        pressed_ = pressed_ ? 0 : 1;
        repaintSelf();
        uint32_t ignored = 0;
        pimNotify(this, NC_CLICKED, &ignored);
      }
    }
    *handled = 1;
  } else if (message == WM_KEYUP && wParam == VK_RETURN) {
    highlighted_ = 1;
    // Return toggles with no position test and leaves the control highlighted.
    pressed_ = pressed_ ? 0 : 1;
    releasePenCapture();
    repaintSelf();
    uint32_t ignored = 0;
    pimNotify(this, NC_CLICKED, &ignored);
    *handled = 1;
  } else if (message == PIM_WM_SETFOCUS || message == PIM_WM_KILLFOCUS) {
    highlighted_ = message == PIM_WM_SETFOCUS ? 1 : 0;
    repaintSelf();
    *handled = 1;
  } else {
    return AppButton::onMessage(app, message, wParam, lParam, handled);
  }
  return 0;
}
