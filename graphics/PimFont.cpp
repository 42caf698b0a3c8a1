/*
 * Implements the glyph-strip scan and the lookups that the font answers from its glyph map.
 * pimScanGlyphStrip walks row 0 once from left to right, giving each character of the alphabet the
 * columns up to the next marker. glyphRect falls back to the space's glyph for characters without
 * their own, and textWidth adds up those widths.
 */
#include "graphics/PimFont.h"

std::map<wchar_t, RECT> pimScanGlyphStrip(const uint8_t* topRow, int32_t width, int32_t height,
                                          std::wstring_view alphabet, COLORREF separatorColor) {
  std::map<wchar_t, RECT> glyphs;
  if (topRow == nullptr || width <= 0 || height <= 0) return glyphs;
  const uint8_t red = static_cast<uint8_t>(GetRValue(separatorColor));
  const uint8_t green = static_cast<uint8_t>(GetGValue(separatorColor));
  const uint8_t blue = static_cast<uint8_t>(GetBValue(separatorColor));
  auto isMarker = [&](int32_t x) {
    const uint8_t* pixel = topRow + static_cast<size_t>(x) * 3;
    return pixel[0] == blue && pixel[1] == green && pixel[2] == red;
  };
  int32_t x = 0;
  for (wchar_t character : alphabet) {
    // Past the right edge the remaining characters get empty glyphs there.
    int32_t count = 0;
    while (x + count < width && !isMarker(x + count)) ++count;
    // With width 10, a marker at column 3 and the alphabet "ABC": A gets columns 0-3. B has no
    // marker and gets 4-10, and x becomes 11. C starts past the edge and gets the empty rectangle
    // 11-11.
    glyphs.try_emplace(character, RECT{x, 0, x + count, height});
    x = x + count + 1;
  }
  return glyphs;
}

PimFont::~PimFont() = default;

bool PimFont::glyphRect(wchar_t character, RECT* rect) const {
  auto found = glyphs_.find(character);
  if (found == glyphs_.end()) found = glyphs_.find(L' ');
  if (found == glyphs_.end()) {
    *rect = RECT{0, 0, 0, 0};
    return false;
  }
  *rect = found->second;
  return true;
}

bool PimFont::textWidth(std::wstring_view text, int32_t* width) const {
  *width = 0;
  for (wchar_t character : text) {
    RECT rect;
    // Stops at the first character that neither has its own glyph nor a space to fall back to.
    if (!glyphRect(character, &rect)) return false;
    *width += rect.right - rect.left;
  }
  return true;
}
