// AppImageAnimation: images shown in turn, one per tick of element timer 1.
// Each tick asks for a repaint of the whole screen. Never hit.
#pragma once

#include <vector>

#include "ui/PimComponent.h"

class PimBitmap;

class AppImageAnimation : public PimComponent {
public:
  AppImageAnimation(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
      : PimComponent(id, nullptr, parent) {
    PimElement::setBounds(RECT{x, y, x + width - 1, y + height - 1});
  }
  ~AppImageAnimation() override;

  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;

  void addFrame(PimBitmap* frame) { frames_.push_back(frame); }
  void start();
  void stop();
  void setInterval(uint32_t milliseconds) { interval_ = milliseconds; }
  void setColourKey(COLORREF key) { colourKey_ = key; }
  void setOpacity(int32_t percent) { opacity_ = percent; }
  int32_t current() const { return current_; }
  bool running() const { return running_ != 0; }

private:
  COLORREF colourKey_ = 0xFFFFFFFF;
  int32_t opacity_ = 100;
  std::vector<PimBitmap*> frames_;
  int32_t current_ = -1;
  uint32_t running_ = 0;
  uint32_t interval_ = 250;
};
