// AppTextEx: a text whose background image is smoothed into the screen below
// and which can redraw itself in place. Meant for full-screen screens at the
// origin: the text rectangle is used as stored.
#pragma once

#include "ui/AppText.h"

class AppTextEx : public AppText {
public:
  using AppText::AppText;
  uint32_t paint(PimPainter* painter) override;
  // Redraws the screen below within the widget's rectangle, then the widget,
  // as one update.
  virtual void refresh(PimPainter* painter);
};
