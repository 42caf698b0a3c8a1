// AppHotZone: an invisible tappable area. It takes no capture, so it reports
// NC_CLICKED for any pen-up over it, wherever the pen went down.
#pragma once

#include "ui/AppButton.h"
#include "shell/PimMessages.h"
#include "ui/PimComponent.h"

class AppHotZone : public PimComponent {
public:
  AppHotZone(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
      : PimComponent(id, nullptr, parent) {
    setBoundsAndShape(RECT{x, y, x + width - 1, y + height - 1});
  }
  void setBounds(const RECT& rect) override { setBoundsAndShape(rect); }
  virtual void place(int32_t x, int32_t y, int32_t width, int32_t height) {
    setBounds(RECT{x, y, x + width - 1, y + height - 1});
  }
  uint32_t onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM, uint32_t* handled) override {
    if (pimIsPenDown(message) || (message == WM_KEYDOWN && wParam == VK_RETURN) || message == PIM_WM_SETFOCUS ||
        message == PIM_WM_KILLFOCUS) {
      *handled = 1;
    } else if (pimIsPenUp(message) || (message == WM_KEYUP && wParam == VK_RETURN)) {
      pimNotify(this, NC_CLICKED, handled);
    }
    return 0;
  }
};
