// Small glyph strips for the font tests: glyph i is filled with its own
// colour below row 0, row 0 of glyph columns holds the key, row 0 of every
// marker column the separator.
#pragma once

#include <memory>
#include <vector>

#include "graphics/PimBitmap.h"

namespace textfixture {

constexpr COLORREF kKey = 0x00F800F8;        // magenta
constexpr COLORREF kRedMarker = 0x000000F8;  // red

inline COLORREF glyphColor(size_t index) { return RGB(20 + 20 * int(index), 200 - 10 * int(index), 40); }

inline std::unique_ptr<PimBitmap> makeStrip(const std::vector<int>& widths, int height, COLORREF separator,
                                            bool finalMarker = true) {
  int total = 0;
  for (int width : widths) total += width + 1;
  if (!finalMarker) --total;
  auto strip = PimBitmap::createHeap(total, height, 3);
  int x = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    for (int column = 0; column < widths[i]; ++column, ++x) {
      strip->setPixel(x, 0, kKey);
      for (int y = 1; y < height; ++y) strip->setPixel(x, y, glyphColor(i));
    }
    if (x < total) {
      strip->setPixel(x, 0, separator);
      for (int y = 1; y < height; ++y) strip->setPixel(x, y, kKey);
      ++x;
    }
  }
  return strip;
}

}  // namespace textfixture
