// AppSlider: a track with a draggable thumb and an integer value between
// minimum and maximum. A tap beside the thumb steps the value; a step cut off
// at the maximum is remembered so the next step down returns to where it was.
#pragma once

#include "ui/PimComponent.h"

class PimBitmap;

class AppSlider : public PimComponent {
public:
  AppSlider(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent);

  void setBounds(const RECT& rect) override { setBoundsAndShape(rect); }
  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  virtual void place(int32_t x, int32_t y, int32_t width, int32_t height) {
    setBounds(RECT{x, y, x + width - 1, y + height - 1});
  }

  void setImages(PimBitmap* track, PimBitmap* thumb) { trackImage_ = track; thumbImage_ = thumb; }
  void setDisabledImages(PimBitmap* track, PimBitmap* thumb) { disabledTrackImage_ = track; disabledThumbImage_ = thumb; }
  // The track while the slider is active, the thumb while it is dragged.
  void setActiveImages(PimBitmap* track, PimBitmap* thumb) { activeTrackImage_ = track; draggingThumbImage_ = thumb; }
  void setColourKey(COLORREF key) { colourKey_ = key; }
  void setOpacity(int32_t percent) { opacity_ = percent; }
  void setValue(int32_t value) { value_ = value; }
  void setMaximum(int32_t maximum) { maximum_ = maximum; }
  void setMinimum(int32_t minimum) { minimum_ = minimum; }
  void setStep(int32_t step) { step_ = step; }
  void setMargins(int32_t left, int32_t right) { marginLeft_ = left; marginRight_ = right; }

  int32_t value() const { return value_; }
  int32_t remainder() const { return remainder_; }
  bool active() const { return active_ != 0; }
  bool dragging() const { return dragging_ != 0; }
  // Width of the range the thumb's left edge moves over.
  int32_t trackLength() const;
  // The thumb's top-left corner relative to the slider.
  POINT thumbPosition() const;
  // The value a pen at screen column `x` points to, on the step grid.
  int32_t valueAt(int32_t x);

private:
  int32_t thumbWidth() const;
  int32_t thumbHeight() const;
  RECT thumbScreenRect();
  void repaintSelf();

  PimBitmap* trackImage_ = nullptr;
  PimBitmap* disabledTrackImage_ = nullptr;
  PimBitmap* activeTrackImage_ = nullptr;
  PimBitmap* thumbImage_ = nullptr;
  PimBitmap* disabledThumbImage_ = nullptr;
  PimBitmap* draggingThumbImage_ = nullptr;
  COLORREF colourKey_ = 0xFFFFFFFF;
  int32_t opacity_ = 100;
  uint8_t active_ = 0;
  uint8_t dragging_ = 0;
  int32_t value_ = 0;
  int32_t maximum_ = 10;
  int32_t minimum_ = 0;
  int32_t step_ = 1;
  int32_t marginLeft_ = 0;
  int32_t marginRight_ = 0;
  int32_t remainder_ = 0;
};
