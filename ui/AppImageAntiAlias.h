// AppImageAntiAlias: an image whose colour-keyed edges are smoothed into what
// lies below. The image must have exactly the widget's size.
#pragma once

#include "ui/AppImage.h"

class AppImageAntiAlias : public AppImage {
public:
  using AppImage::AppImage;
  uint32_t paint(PimPainter* painter) override;
};
