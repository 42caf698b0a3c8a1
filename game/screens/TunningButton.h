// TunningButton: a push button that repeats while held: one click at once,
// then one every 200 ms until released.
#pragma once

#include "ui/AppButton.h"

class TunningButton : public AppButton {
public:
  static constexpr uint16_t kRepeatTimer = 1;
  static constexpr uint32_t kRepeatMs = 200;

  using AppButton::AppButton;
  ~TunningButton() override;

  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;

protected:
  // A press that ends without the pen being lifted on it stops repeating.
  void endPress() override;
};
