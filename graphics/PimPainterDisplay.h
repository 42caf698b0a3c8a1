// PimPainterDisplay: the painter whose canvas reaches the screen. It owns a
// back buffer in the display's pixel format, turned to the display's
// orientation, and a bitmap over the display's frame buffer. Finished regions
// of the canvas are presented: turned and converted into the back buffer in
// one pass, then copied, doubled or bilinearly scaled onto the frame buffer,
// which is locked once and presented once per presentation.
//
// Drawing outside an update presents the drawn rectangle at once; inside
// beginUpdate/endUpdate pairs the display receives the clip rectangle once,
// when the outermost pair closes. While drawing is not allowed (the
// application that owns the painter is suspended or not active and says so
// through setDrawingAllowed) nothing is drawn, not even into the canvas, and
// nothing presented.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/PimPainter.h"
#include "graphics/PimDisplayProperties.h"

class PimPainterDisplay : public PimPainter {
 public:
  // A canvas of the logical width x height, designed for `designOrientation`
  // (0 portrait, 1 turned 90 degrees, 2 turned 270 degrees).
  PimPainterDisplay(const PimDisplayProperties& display, int32_t width, int32_t height, uint32_t designOrientation);
  ~PimPainterDisplay() override;

  void adjustColor(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t deltaRed, int32_t deltaGreen,
                   int32_t deltaBlue) override;
  void adjustColorRect(const RECT& rect, int32_t deltaRed, int32_t deltaGreen, int32_t deltaBlue) override;
  void drawImage(int32_t x, int32_t y, int32_t w, int32_t h, PimBitmap* source, int32_t srcX, int32_t srcY,
                 COLORREF colorKey, int32_t opacity, int32_t rotation) override;
  void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth, COLORREF color) override;
  int32_t drawTextGdi(std::wstring_view text, const RECT& rect, UINT format, HFONT font, COLORREF textColor,
                      int32_t textOpacity, COLORREF background = 0xFF000000, int32_t backgroundOpacity = 0) override;
  int32_t drawTextGdiDefault(std::wstring_view text, const RECT& rect, UINT format, COLORREF textColor,
                             int32_t textOpacity, COLORREF background = 0xFF000000,
                             int32_t backgroundOpacity = 0) override;
  void fillRect(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF fill, COLORREF border,
                int32_t opacity) override;
  void drawFrame(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF color) override;
  // Also counts the open updates.
  void beginUpdate(const RECT* newClip, RECT* oldClip) override;
  // When the outermost update closes, presents the clip rectangle as it is
  // at that moment, then restores the saved clip.
  void endUpdate(const RECT* savedClip) override;

  // Presents the clip rectangle of the canvas.
  void present();
  void setDrawingAllowed(bool allowed) override { drawingAllowed_ = allowed; }

  const PimDisplayProperties& display() const { return display_; }
  PimBitmap& displayBitmap() { return *displayBitmap_; }
  PimBitmap& backBuffer() { return *backBuffer_; }
  uint32_t updateDepth() const { return updateDepth_; }
  // 0: same size as the back buffer; 2: exactly twice as wide and high; 1: other.
  int32_t scaleMode() const { return scaleMode_; }
  bool landscape() const { return landscape_; }
  // How far the canvas is turned on its way to the back buffer: 0, 90, 180 or 270.
  int32_t angle() const { return angle_; }

 protected:
  bool drawingAllowed() const { return drawingAllowed_; }
  // Presents `area` of the canvas when no update is open.
  void presentNow(const RECT& area);

 private:
  // The display pixels that presenting back-buffer rectangle `back` writes.
  RECT displayArea(const RECT& back) const;

  PimDisplayProperties display_;
  std::unique_ptr<PimBitmap> displayBitmap_;
  std::unique_ptr<PimBitmap> backBuffer_;
  uint32_t updateDepth_ = 0;
  int32_t scaleMode_ = 0;
  bool landscape_ = false;
  int32_t angle_ = 0;
  bool drawingAllowed_ = true;
};
