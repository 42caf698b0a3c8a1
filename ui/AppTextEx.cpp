/*
 * Draws the background image smoothed onto the screen below, then the text in textRect_ with no
 * shift. refresh redraws the parent and then this widget, clipped to the bounds, as one update.
 */
#include "ui/AppTextEx.h"

#include "graphics/PimPainter.h"
#include "ui/PimSmoothKeyed.h"

uint32_t AppTextEx::paint(PimPainter* painter) {
  if (isVisible() != 1 || !painter) {
    return 0;
  }
  if (backgroundImage_) {
    POINT position;
    getScreenPos(&position);
    pimSmoothOnto(painter, backgroundImage_, position.x, position.y, getWidth(), getHeight(), colourKey_, 2);
  }
  if (!text_.empty()) {
    drawTextIn(painter, textRect_);
  }
  return 1;
}

void AppTextEx::refresh(PimPainter* painter) {
  if (!painter) {
    return;
  }
  painter->setClip(rect_);
  painter->beginUpdate(nullptr, nullptr);
  if (parent_) {
    parent_->paint(painter);
  }
  paint(painter);
  painter->endUpdate(nullptr);
  painter->resetClip();
}
