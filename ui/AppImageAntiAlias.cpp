/*
 * Unlike AppImage::paint, this checks neither visibility nor a null image before drawing.
 */
#include "ui/AppImageAntiAlias.h"

#include "graphics/PimPainter.h"
#include "ui/PimSmoothKeyed.h"

uint32_t AppImageAntiAlias::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  pimSmoothOnto(painter, image_, position.x, position.y, getWidth(), getHeight(), colourKey_, 1);
  return 1;
}
