// OptionsControlAnimation: a frame animation that steps forward or backward
// on its element timer 1 and rests on the last frame of its direction (the
// options screen's music disc).
#pragma once

#include <vector>

#include "shell/PimApp.h"
#include "ui/PimComponent.h"

class PimBitmap;

class OptionsControlAnimation : public PimComponent {
public:
  static constexpr uint16_t kTimer = 1;

  OptionsControlAnimation(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent);
  ~OptionsControlAnimation() override;

  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;

  void addFrame(PimBitmap* frame) { frames_.push_back(frame); }
  // 1 forward, 0 backward.
  void setDirection(uint8_t forward) { direction_ = forward; }
  void setColourKey(COLORREF key) { key_ = key; }
  void start() { setElementTimer(this, kTimer, interval_); }
  void stop() { killElementTimer(this, kTimer); }
  // The frame shown before the first step.
  void setFrameIndex(int32_t index) { index_ = index; }
  int32_t frameIndex() const { return index_; }

private:
  std::vector<PimBitmap*> frames_;
  int32_t index_ = -1;
  uint8_t direction_ = 1;
  int32_t opacity_ = 100;
  uint32_t interval_ = 10;
  COLORREF key_ = 0xFFFFFFFF;
};
