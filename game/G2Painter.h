// G2Painter: the game's display painter.
#pragma once

#include "graphics/PimPainterDisplay.h"

// Adds nothing to PimPainterDisplay but an out-of-line destructor; the constructor passes its
// arguments straight through.
class G2Painter : public PimPainterDisplay {
public:
  G2Painter(const PimDisplayProperties& display, int32_t width, int32_t height, uint32_t designOrientation)
      : PimPainterDisplay(display, width, height, designOrientation) {}
  ~G2Painter() override;
};
