// AppText: a text laid out in a rectangle, over an optional background image
// drawn at its own size at the widget's top-left corner. Never hit.
#pragma once

#include <string>

#include "platform/gdi_text.h"
#include "ui/PimComponent.h"

class PimBitmap;
class PimFont;

class AppText : public PimComponent {
public:
  AppText(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent);
  ~AppText() override;

  // Also moves the text rectangle to the new bounds.
  void setBounds(const RECT& rect) override;
  uint32_t paint(PimPainter* painter) override;

  void setBackgroundImage(PimBitmap* image) { backgroundImage_ = image; }
  COLORREF setColourKey(COLORREF key) {
    COLORREF previous = colourKey_;
    colourKey_ = key;
    return previous;
  }
  void setOpacity(int32_t percent) { opacity_ = percent; }
  void setTextColour(COLORREF colour) { textColour_ = colour; }
  void setColour(COLORREF colour) { colour_ = colour; }
  void setTextFormat(UINT format) { textFormat_ = format; }
  uint32_t setFont(PimFont* font) {
    font_ = font;
    return 1;
  }
  // The widget owns the font and deletes it.
  void setGdiFont(HFONT font);
  void setTextRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    textRect_ = RECT{x, y, x + width - 1, y + height - 1};
  }
  void setText(const wchar_t* text) { text_ = text ? text : L""; }

  PimBitmap* backgroundImage() const { return backgroundImage_; }
  COLORREF colourKey() const { return colourKey_; }
  COLORREF textColour() const { return textColour_; }
  UINT textFormat() const { return textFormat_; }
  PimFont* font() const { return font_; }
  const RECT& textRect() const { return textRect_; }
  const std::wstring& text() const { return text_; }

protected:
  // Draws the text into `area` with the bitmap font, else the GDI font.
  void drawTextIn(PimPainter* painter, const RECT& area);

  COLORREF colourKey_ = 0xFFFFFFFF;
  int32_t opacity_ = 100;
  PimBitmap* backgroundImage_ = nullptr;
  HFONT gdiFont_ = nullptr;
  PimFont* font_ = nullptr;
  COLORREF textColour_ = 0;
  COLORREF colour_ = 0xFFFFFF;
  RECT textRect_;
  UINT textFormat_ = 0x805;
  std::wstring text_;
};
