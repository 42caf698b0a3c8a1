/*
 * Draws the image stretched to the widget's size at its screen position, using its colour key and
 * opacity. Nothing is drawn while the widget is hidden or has no image.
 */
#include "ui/AppImage.h"

#include <memory>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "ui/PimStretch.h"

uint32_t AppImage::paint(PimPainter* painter) {
  if (!showing() || !painter || !image_) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  std::unique_ptr<PimBitmap> stretched;
  if (PimBitmap* picture = pimStretchedTo(image_, getWidth(), getHeight(), stretched)) {
    painter->drawImage(position.x, position.y, getWidth(), getHeight(), picture, 0, 0, colourKey_, opacity_, 1);
  }
  // Returns 1 even when pimStretchedTo gave back no picture.
  return 1;
}
