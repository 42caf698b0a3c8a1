/*
 * Draws a text label. An optional background image goes first, at the widget's top-left corner.
 * Then the text is drawn in textRect_, shifted by the gap between the screen position and the
 * bounds, so the stored rectangle uses the same coordinates as the bounds. The font used is the
 * PimFont if set, else the owned GDI font, else the painter's default GDI font.
 */
#include "ui/AppText.h"

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"

AppText::AppText(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
    : PimComponent(id, nullptr, parent) {
  setBounds(RECT{x, y, x + width - 1, y + height - 1});
}

AppText::~AppText() {
  if (gdiFont_) {
    plat::deleteObject(gdiFont_);
  }
}

void AppText::setGdiFont(HFONT font) {
  // Setting the same handle again keeps it, since deleting it first would leave the label holding
  // a deleted font.
  if (gdiFont_ && gdiFont_ != font) {
    plat::deleteObject(gdiFont_);
  }
  gdiFont_ = font;
}

void AppText::setBounds(const RECT& rect) {
  PimElement::setBounds(rect);
  // Any rectangle given earlier through setTextRect is replaced.
  textRect_ = rect;
}

void AppText::drawTextIn(PimPainter* painter, const RECT& area) {
  if (font_) {
    // This path gets colour_ but not textColour_.
    painter->drawText(text_, area, textFormat_, font_, opacity_, colour_);
  } else if (gdiFont_) {
    painter->drawTextGdi(text_, area, textFormat_, gdiFont_, textColour_, opacity_, colour_);
  } else {
    painter->drawTextGdiDefault(text_, area, textFormat_, textColour_, opacity_, colour_);
  }
}

uint32_t AppText::paint(PimPainter* painter) {
  if (isVisible() != 1 || !painter) {
    return 0;
  }
  POINT position;
  getScreenPos(&position);
  if (backgroundImage_) {
    painter->drawImage(position.x, position.y, backgroundImage_->width(), backgroundImage_->height(),
                       backgroundImage_, 0, 0, colourKey_, opacity_, 0);
  }
  if (!text_.empty()) {
    int32_t dx = position.x - rect_.left;
    int32_t dy = position.y - rect_.top;
    drawTextIn(painter, RECT{textRect_.left + dx, textRect_.top + dy, textRect_.right + dx, textRect_.bottom + dy});
  }
  return 1;
}
