// AppImage: one skin image, stretched to the widget's rectangle. Never hit.
#pragma once

#include "ui/PimComponent.h"

class PimBitmap;

class AppImage : public PimComponent {
public:
  AppImage(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimBitmap* image, PimElement* parent)
      : PimComponent(id, nullptr, parent), image_(image) {
    // Right and bottom are inclusive: x 10 with width 20 gives right 29.
    PimElement::setBounds(RECT{x, y, x + width - 1, y + height - 1});
  }
  uint32_t paint(PimPainter* painter) override;

  PimBitmap* image() const { return image_; }
  COLORREF colourKey() const { return colourKey_; }
  // Each setter returns the previous value.
  PimBitmap* setImage(PimBitmap* image) { return exchange(image_, image); }
  COLORREF setColourKey(COLORREF key) { return exchange(colourKey_, key); }
  int32_t setOpacity(int32_t percent) { return exchange(opacity_, percent); }

protected:
  template <typename T>
  static T exchange(T& field, T value) {
    T previous = field;
    field = value;
    return previous;
  }

  // Passed unchanged as the colour key of the drawImage call in paint, like opacity_ below.
  COLORREF colourKey_ = 0xFFFFFFFF;
  PimBitmap* image_ = nullptr;
  // A percent that is stored as given, with no range check here.
  int32_t opacity_ = 100;
};
