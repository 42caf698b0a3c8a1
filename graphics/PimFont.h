// PimFont: a bitmap font whose glyphs lie side by side in one image (a glyph
// strip). Each glyph is a rectangle of the strip, right and bottom exclusive;
// every glyph is as high as the strip. Text keeps the strip's own colours, so
// another look (pushed, disabled, embossed) is another font.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "platform/wintypes.h"

class PimBitmap;

// Finds the glyphs of `alphabet` in a glyph strip of 24-bit pixels (bytes
// blue, green, red). Glyphs follow each other from column 0, each ended by a
// marker column whose pixel in row 0 has the separator colour (compared in
// red, green and blue); a glyph without marker extends to the right edge. The
// first occurrence of a character wins. `topRow` is row 0 of the strip,
// `width` pixels long.
std::map<wchar_t, RECT> pimScanGlyphStrip(const uint8_t* topRow, int32_t width, int32_t height,
                                          std::wstring_view alphabet, COLORREF separatorColor);

class PimFont {
 public:
  PimFont() = default;
  virtual ~PimFont();

  PimFont(const PimFont&) = delete;
  PimFont& operator=(const PimFont&) = delete;

  // The glyph strip; not owned.
  PimBitmap* image() const { return image_; }
  COLORREF colorKey() const { return colorKey_; }
  void setColorKey(COLORREF key) { colorKey_ = key; }
  COLORREF separatorColor() const { return separatorColor_; }
  void setSeparatorColor(COLORREF color) { separatorColor_ = color; }

  // True and the glyph's rectangle; a character without a glyph gets the
  // space's rectangle when the font has a space. Otherwise false and an
  // empty rectangle.
  bool glyphRect(wchar_t character, RECT* rect) const;
  // Whether the character itself has a glyph.
  bool hasGlyph(wchar_t character) const { return glyphs_.count(character) != 0; }
  // Sum of the glyph widths by glyphRect. False at the first character
  // without a rectangle, with the width summed up to there; "" gives 0, true.
  bool textWidth(std::wstring_view text, int32_t* width) const;
  const std::map<wchar_t, RECT>& glyphs() const { return glyphs_; }

 protected:
  PimBitmap* image_ = nullptr;
  std::map<wchar_t, RECT> glyphs_;
  COLORREF colorKey_ = 0xFFFFFFFF;
  COLORREF separatorColor_ = 0xFFFFFFFF;
};
