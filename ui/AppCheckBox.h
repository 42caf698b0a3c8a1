// AppCheckBox: a button whose pressed state is a checked flag that toggles
// once per complete tap inside it. Redraws itself at once.
#pragma once

#include "ui/AppButton.h"

class AppCheckBox : public AppButton {
public:
  AppCheckBox(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
      : AppButton(id, x, y, width, height, parent) {}

  // Disabling a check box that holds the capture releases it; the checked
  // state stays as it is.
  void setDisabled(uint8_t disabled) override;
  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;

  bool checked() const { return pressed_ != 0; }
  void setChecked(bool checked) { pressed_ = checked ? 1 : 0; }
  void setCheckedHighlightImage(PimBitmap* image) { checkedHighlightImage_ = image; }
  void setCheckedHighlightFont(PimFont* font) { checkedHighlightFont_ = font; }

protected:
  // The pressed state is the checked flag: a press that ends without a tap
  // leaves it as it is.
  void endPress() override {}

private:
  void repaintSelf();

  PimFont* checkedHighlightFont_ = nullptr;
  PimBitmap* checkedHighlightImage_ = nullptr;
};
