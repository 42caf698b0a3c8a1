/*
 * Shows one bitmap from its frame list and, on each tick of element timer kTimer, moves the index
 * one step in its direction, resting on the end frame of that direction. Each step posts WM_PAINT
 * so paint draws the new frame; an index outside the list draws nothing.
 */
#include "game/screens/OptionsControlAnimation.h"

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"

OptionsControlAnimation::OptionsControlAnimation(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                                 PimElement* parent)
    : PimComponent(id, nullptr, parent) {
  // Bounds are inclusive, so right and bottom are one less than position plus size.
  PimElement::setBounds(RECT{x, y, x + width - 1, y + height - 1});
}

OptionsControlAnimation::~OptionsControlAnimation() { killElementTimer(this, kTimer); }

uint32_t OptionsControlAnimation::paint(PimPainter* painter) {
  if (!painter || !showing() || index_ < 0 || index_ >= static_cast<int32_t>(frames_.size())) {
    return 0;
  }
  PimBitmap* frame = frames_[static_cast<size_t>(index_)];
  if (!frame) {
    return 0;
  }
  POINT at;
  getScreenPos(&at);
  painter->drawImage(at.x, at.y, frame->width(), frame->height(), frame, 0, 0, key_, opacity_, 1);
  return 1;
}

uint32_t OptionsControlAnimation::onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM, uint32_t* handled) {
  if (message != PIM_WM_ELEMENT_TIMER || (wParam & 0xFFFF) != kTimer) {
    return 0;
  }
  *handled = 1;
  // With no frames there is nothing to step through, so the timer is stopped.
  if (frames_.empty()) {
    stop();
    return 0;
  }
  const int32_t last = static_cast<int32_t>(frames_.size()) - 1;
  if (direction_) {
    index_ = index_ < last ? index_ + 1 : last;
  } else {
    // Backward from the unset index -1 jumps to the last frame; otherwise it counts down and rests
    // on 0. Forward from -1 gives frame 0.
    index_ = index_ < 0 ? last : (index_ > 0 ? index_ - 1 : 0);
  }
  pimPostMessage(WM_PAINT, 0, 0);
  return 0;
}
