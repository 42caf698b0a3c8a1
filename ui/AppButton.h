// AppButton: a skinned push button with an optional caption. Reports
// NC_CLICKED when a press that started on it is released inside it, or when
// Return is pressed and released while it has the input.
#pragma once

#include <string>

#include "platform/gdi_text.h"
#include "shell/PimMessages.h"
#include "ui/PimComponent.h"

class PimBitmap;
class PimFont;

class AppButton : public PimComponent {
public:
  AppButton(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent);
  ~AppButton() override;

  void setBounds(const RECT& rect) override { setBoundsAndShape(rect); }
  // Disabling a button that holds the capture releases it.
  void setDisabled(uint8_t disabled) override;
  // Hiding a pressed button ends its press: no click follows, and it shows
  // its normal picture when it appears again. The pen stays with the screen
  // until it is lifted.
  void setVisible(uint32_t visible) override;
  // A press whose capture was taken away (its layer hidden, the window's
  // capture cancelled) is over.
  void penCaptureLost() override;
  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  virtual void place(int32_t x, int32_t y, int32_t width, int32_t height) {
    setBounds(RECT{x, y, x + width - 1, y + height - 1});
  }

  void setNormalImage(PimBitmap* image) { normalImage_ = image; }
  void setPushedImage(PimBitmap* image) { pushedImage_ = image; }
  void setDisabledImage(PimBitmap* image) { disabledImage_ = image; }
  void setHighlightImage(PimBitmap* image) { highlightImage_ = image; }
  void setColourKey(COLORREF key) { colourKey_ = key; }
  void setOpacity(int32_t percent) { opacity_ = percent; }
  void setTextFormat(UINT format) { textFormat_ = format; }
  void setTextColour(COLORREF colour) { textColour_ = colour; }
  uint32_t setNormalFont(PimFont* font) { normalFont_ = font; return 1; }
  uint32_t setPushedFont(PimFont* font) { pushedFont_ = font; return 1; }
  uint32_t setDisabledFont(PimFont* font) { disabledFont_ = font; return 1; }
  uint32_t setHighlightFont(PimFont* font) { highlightFont_ = font; return 1; }
  // The button owns the font and deletes it.
  void setGdiFont(HFONT font);
  void setHorizontalMargins(int32_t left, int32_t right) { marginLeft_ = left; marginRight_ = right; }
  void setVerticalMargins(int32_t top, int32_t bottom) { marginTop_ = top; marginBottom_ = bottom; }
  void setCaption(const wchar_t* caption) { caption_ = caption ? caption : L""; }

  const std::wstring& caption() const { return caption_; }
  bool pressed() const { return pressed_ != 0; }
  bool highlighted() const { return highlighted_ != 0; }

protected:
  // Composes background and caption off screen, then blits the result with
  // the colour key and opacity.
  uint32_t paintWith(PimPainter* painter, PimBitmap* image, PimFont* font, int32_t captionOpacity);
  // True when a point in the parent's coordinates lies on the button.
  bool under(LPARAM lParam) const;
  // Ends a press without a click.
  virtual void endPress();

  PimBitmap* pushedImage_ = nullptr;
  PimBitmap* normalImage_ = nullptr;
  PimBitmap* disabledImage_ = nullptr;
  PimBitmap* highlightImage_ = nullptr;
  HFONT gdiFont_ = nullptr;
  PimFont* normalFont_ = nullptr;
  PimFont* pushedFont_ = nullptr;
  PimFont* highlightFont_ = nullptr;
  PimFont* disabledFont_ = nullptr;
  COLORREF textColour_ = 0;
  UINT textFormat_ = 0x805;
  std::wstring caption_;
  int32_t marginLeft_ = 0;
  int32_t marginRight_ = 0;
  int32_t marginTop_ = 0;
  int32_t marginBottom_ = 0;
  COLORREF colourKey_ = 0xFFFFFFFF;
  int32_t opacity_ = 100;
  uint8_t pressed_ = 0;
  uint8_t highlighted_ = 0;
};
