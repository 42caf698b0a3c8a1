// PimPainter: draws into its own 24-bit canvas, limited by a clip rectangle.
// Used as it is for off-screen drawing (the canvas is then drawn elsewhere with
// drawImage); PimPainterDisplay adds the way to the screen.
//
// Colours are COLORREF values (red in the low byte); a colour key of
// 0xFFFFFFFF means no transparent colour; opacities are percentages.
// The rectangle arguments (x, y, dx, dy) of adjustColor, fillRect, drawFrame
// and drawEllipse name the last covered column and row as x + dx and y + dy
// (callers pass width - 1 and height - 1); drawImage takes a width and height.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/PimBitmap.h"
#include "platform/gdi_text.h"
#include "platform/wintypes.h"

class PimFont;

class PimPainter {
 public:
  // An off-screen painter with a black width x height canvas; the clip is
  // the whole canvas.
  PimPainter(int32_t width, int32_t height);
  virtual ~PimPainter();

  PimPainter(const PimPainter&) = delete;
  PimPainter& operator=(const PimPainter&) = delete;

  // Adds the signed deltas to every channel of the canvas pixels from (x, y)
  // to (x + dx, y + dy), saturating; not limited by the clip (only by the
  // canvas).
  virtual void adjustColor(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t deltaRed, int32_t deltaGreen,
                           int32_t deltaBlue);
  virtual void adjustColorRect(const RECT& rect, int32_t deltaRed, int32_t deltaGreen, int32_t deltaBlue);
  // Copies the source's (srcX, srcY) onwards to (x, y) with size w x h, cut to
  // the clip and the source. colorKey 0xFFFFFFFF draws every pixel; opacity
  // below 100 blends. rotation 0 or 1: none; 90, 180, -90 turn the source
  // (not applied when both a key and an opacity below 100 are given).
  virtual void drawImage(int32_t x, int32_t y, int32_t w, int32_t h, PimBitmap* source, int32_t srcX,
                         int32_t srcY, COLORREF colorKey, int32_t opacity, int32_t rotation);
  // Copies source pixels only where the mask pixel at the same canvas
  // position equals maskColor. Both bitmaps must be 24-bit.
  virtual void drawImageMasked(int32_t x, int32_t y, int32_t w, int32_t h, PimBitmap* source, int32_t srcX,
                               int32_t srcY, PimBitmap* mask, COLORREF maskColor);
  // A line with a square pen of penWidth pixels.
  virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth, COLORREF color);
  // Lays `text` out in `rect` (inclusive) with the bitmap font's own glyphs:
  // words wrap at spaces, a word wider than the rectangle breaks between
  // characters, lines that do not fit are cut. format picks the placement
  // (DT_CENTER 1, DT_RIGHT 2, DT_VCENTER 4, DT_BOTTOM 8, DT_SINGLELINE 32 and
  // their combinations 5, 6, 9, 34, 40; anything else: top left). background
  // 0xFFFFFF leaves the rectangle's pixels as they were, any other colour
  // fills it. Drawn with one drawImage at `opacity`.
  virtual void drawText(std::wstring_view text, const RECT& rect, UINT format, PimFont* font, int32_t opacity,
                        COLORREF background);
  // DrawText with a GDI font (DT_WORDBREAK always added) into `rect`
  // (inclusive). backgroundOpacity 0: the text is drawn fully opaque over the
  // canvas, whatever textOpacity. Otherwise the rectangle is filled with
  // background (0xFF000000: none, the inverse of the text colour is used and
  // blended away) and blended in: fill pixels at backgroundOpacity, the rest at
  // textOpacity. Returns the text height.
  virtual int32_t drawTextGdi(std::wstring_view text, const RECT& rect, UINT format, HFONT font,
                              COLORREF textColor, int32_t textOpacity, COLORREF background = 0xFF000000,
                              int32_t backgroundOpacity = 0);
  // drawTextGdi with the default font.
  virtual int32_t drawTextGdiDefault(std::wstring_view text, const RECT& rect, UINT format, COLORREF textColor,
                                     int32_t textOpacity, COLORREF background = 0xFF000000,
                                     int32_t backgroundOpacity = 0);
  // Blends `fill` at `opacity` over (x, y)-(x + dx, y + dy) cut to the clip;
  // when border differs from fill, then outlines the cut rectangle in border.
  virtual void fillRect(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF fill, COLORREF border,
                        int32_t opacity);
  // Outline of (x, y)-(x + dx, y + dy) after clipping.
  virtual void drawFrame(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF color);
  // Ellipse outline inscribed in (x, y)-(x + dx, y + dy) after clipping.
  virtual void drawEllipse(int32_t x, int32_t y, int32_t dx, int32_t dy, COLORREF color);
  // Stores the current clip into *oldClip (when given), then sets *newClip
  // (when given).
  virtual void beginUpdate(const RECT* newClip, RECT* oldClip);
  // Sets the clip back from *savedClip (when given).
  virtual void endUpdate(const RECT* savedClip);
  // Told by the owner of a painter that reaches the screen whether it may
  // draw now (not while its application is suspended or inactive). An
  // off-screen canvas is never shown, so it draws regardless.
  virtual void setDrawingAllowed(bool) {}

  int32_t width() const { return canvas_->width(); }
  int32_t height() const { return canvas_->height(); }
  PimBitmap& canvas() { return *canvas_; }
  const PimBitmap& canvas() const { return *canvas_; }
  // The clip never exceeds the canvas: a rectangle reaching outside is cut
  // (an empty intersection leaves an empty clip, which draws nothing).
  void setClip(const RECT& clip);
  const RECT& clip() const { return clip_; }
  void resetClip();

 protected:
  // The clip rectangle cut by (x, y)-(right, bottom); false when empty.
  bool clipped(int32_t x, int32_t y, int32_t right, int32_t bottom, RECT* out) const;

 private:
  std::unique_ptr<PimBitmap> canvas_;
  RECT clip_{0, 0, -1, -1};
};

// Width and height of the first `length` characters of `text` in `font`
// (null: the default font), measured as GDI measures; false on failure.
bool measureTextGdi(HFONT font, const wchar_t* text, int32_t length, int32_t* width, int32_t* height);

