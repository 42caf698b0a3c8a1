// PimShape: the hit-test shape of a component, in its parent's coordinates.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class PimShape {
public:
  PimShape() = default;
  virtual ~PimShape() = default;
  PimShape(const PimShape&) = delete;
  PimShape& operator=(const PimShape&) = delete;

  virtual void offset(int32_t dx, int32_t dy) = 0;
  virtual void offsetBy(int32_t dx, int32_t dy) = 0;
  // 1 when the point lies inside; right and bottom edges are outside.
  virtual uint32_t contains(int32_t x, int32_t y) = 0;
  virtual uint32_t containsPoint(POINT point) = 0;
  // A new copy that the caller owns.
  virtual PimShape* clone() = 0;
};
