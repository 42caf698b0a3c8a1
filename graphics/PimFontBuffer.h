// PimFontBuffer: a PimFont built from a glyph strip and its alphabet.
#pragma once

#include <string>
#include <string_view>

#include "graphics/PimFont.h"

class PimFontBuffer : public PimFont {
 public:
  // Copies the alphabet (an 8-bit one is widened byte by byte), sets both
  // colours and finds the glyphs in row 0 of `image` (24-bit, not owned; it
  // must outlive the font). A null, empty or 16-bit image gives no glyphs.
  PimFontBuffer(PimBitmap* image, std::string_view alphabet, COLORREF separatorColor, COLORREF colorKey);
  PimFontBuffer(PimBitmap* image, std::wstring_view alphabet, COLORREF separatorColor, COLORREF colorKey);
  ~PimFontBuffer() override;

  const std::wstring& alphabet() const { return alphabet_; }

 private:
  void build();

  std::wstring alphabet_;
};
