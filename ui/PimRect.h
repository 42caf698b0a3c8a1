// PimRect: a rectangular hit-test shape. The rectangle is stored inclusive
// like every element rectangle, but hit tests treat the right column and the
// bottom row as outside.
#pragma once

#include "ui/PimShape.h"

class PimRect : public PimShape {
public:
  PimRect() = default;
  explicit PimRect(const RECT& rect) : rect_(rect) {}

  void offset(int32_t dx, int32_t dy) override { offsetBy(dx, dy); }
  void offsetBy(int32_t dx, int32_t dy) override {
    rect_.left += dx;
    rect_.right += dx;
    rect_.top += dy;
    rect_.bottom += dy;
  }
  uint32_t contains(int32_t x, int32_t y) override {
    return x >= rect_.left && x < rect_.right && y >= rect_.top && y < rect_.bottom ? 1 : 0;
  }
  uint32_t containsPoint(POINT point) override { return contains(point.x, point.y); }
  PimShape* clone() override { return new PimRect(rect_); }

  // Each sets this rectangle from two others and returns whether it is
  // non-empty; an empty result is all zero.
  bool intersect(const RECT& first, const RECT& second);
  bool unite(const RECT& first, const RECT& second);
  // `first` without `second`, when what remains is still one rectangle;
  // otherwise `first` unchanged.
  bool subtract(const RECT& first, const RECT& second);

  const RECT& rect() const { return rect_; }
  void setRect(const RECT& rect) { rect_ = rect; }

private:
  RECT rect_{0, 0, 0, 0};
};
