// G2Painter: the game's display painter.
#pragma once

#include "graphics/PimPainterDisplay.h"

class G2Painter : public PimPainterDisplay {
public:
  explicit G2Painter(const PimDisplayProperties& display) : PimPainterDisplay(display) {}
  ~G2Painter() override;
};
