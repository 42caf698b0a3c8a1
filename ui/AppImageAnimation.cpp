/*
 * Steps through a list of frames on element timer 1. start arms the timer at the set interval.
 * Each tick moves to the next frame, wrapping to 0 after the last, and posts WM_PAINT. paint draws
 * the current frame stretched to the widget. The destructor kills the timer if it is still
 * running.
 */
#include "ui/AppImageAnimation.h"

#include <memory>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/PimStretch.h"

AppImageAnimation::~AppImageAnimation() {
  if (running_) {
    stop();
  }
}

void AppImageAnimation::start() {
  running_ = 1;
  setElementTimer(this, 1, interval_);
}

void AppImageAnimation::stop() {
  running_ = 0;
  killElementTimer(this, 1);
}

uint32_t AppImageAnimation::paint(PimPainter* painter) {
  if (!showing() || !painter || frames_.empty()) {
    return 0;
  }
  // current_ starts at -1, so frame 0 is shown until the first tick.
  size_t index = current_ < 0 || static_cast<size_t>(current_) >= frames_.size() ? 0 : static_cast<size_t>(current_);
  PimBitmap* frame = frames_[index];
  if (!frame) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  std::unique_ptr<PimBitmap> stretched;
  if (PimBitmap* picture = pimStretchedTo(frame, getWidth(), getHeight(), stretched)) {
    painter->drawImage(position.x, position.y, getWidth(), getHeight(), picture, 0, 0, colourKey_, opacity_, 1);
  }
  return 1;
}

uint32_t AppImageAnimation::onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM, uint32_t* handled) {
  if (message != PIM_WM_ELEMENT_TIMER || wParam != 1) {
    return 0;
  }
  *handled = 1;
  // With no frames the timer is killed here, but running_ stays 1.
  if (frames_.empty()) {
    killElementTimer(this, 1);
    return 0;
  }
  // With 3 frames the index runs -1, 0, 1, 2, 0.
  current_ = current_ + 1 >= static_cast<int32_t>(frames_.size()) ? 0 : current_ + 1;
  pimPostMessage(WM_PAINT, 0, 0);
  return 0;
}
