/*
 * Makes an AppButton that keeps clicking while the pen holds it: pen down clicks once if over the
 * button and arms a one-shot timer. Each tick re-arms it and clicks again while pressed_ is set;
 * pen up, endPress, disabling or hiding ends the repeats.
 */
#include "game/screens/TunningButton.h"

#include "shell/PimApp.h"
#include "shell/PimMessages.h"

TunningButton::~TunningButton() { killElementTimer(this, kRepeatTimer); }

void TunningButton::endPress() {
  AppButton::endPress();
  killElementTimer(this, kRepeatTimer);
}

uint32_t TunningButton::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (pimIsPenDown(message)) {
    pressed_ = 1;
    setPenCapture(this);
    pimRepaint(nullptr);
    *handled = 1;
    setElementTimer(this, kRepeatTimer, kRepeatMs);
    // The timer is armed before this check, so repeats follow even when the first press was not
    // over the button.
    if (under(lParam)) {
      pimNotify(this, NC_CLICKED, handled);
      *handled = 1;
    }
    return 0;
  }
  if (message == PIM_WM_ELEMENT_TIMER && (wParam & 0xFFFF) == kRepeatTimer) {
    // The timer is re-armed only while still pressed, so clearing pressed_ stops it after one
    // tick.
    killElementTimer(this, kRepeatTimer);
    if (disabled_ || !showing()) {
      pressed_ = 0;
    }
    if (pressed_) {
      setElementTimer(this, kRepeatTimer, kRepeatMs);
      uint32_t ignored = 0;
      pimNotify(this, NC_CLICKED, &ignored);
    }
    pimRepaint(nullptr);
    *handled = 1;
    return 0;
  }
  if (pimIsPenUp(message)) {
    // Without a press, pen up only gives back a capture this button still holds.
    if (pressed_) {
      pressed_ = 0;
      killElementTimer(this, kRepeatTimer);
      releasePenCapture();
      pimRepaint(nullptr);
    } else if (getPenCapture() == this) {
      releasePenCapture();
    }
    *handled = 1;
    return 0;
  }
  // The Return key clicks once and arms no repeat.
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    pressed_ = 1;
    pimNotify(this, NC_CLICKED, handled);
    *handled = 1;
    return 0;
  }
  if (message == WM_KEYUP && wParam == VK_RETURN) {
    pressed_ = 0;
    *handled = 1;
    return 0;
  }
  return AppButton::onMessage(app, message, wParam, lParam, handled);
}
