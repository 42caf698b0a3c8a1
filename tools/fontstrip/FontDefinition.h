// The reviewable description of one bitmap font strip: which TrueType face,
// how high, which characters in which order, the marker and transparent
// colours the program reads back, and the look (gradient fill, outline,
// shadows) the strip is painted with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontstrip {

// An 8-bit-per-channel colour as artwork is usually written (#RRGGBB).
struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// A copy of the glyph mask drawn under the fill, moved by (dx, dy).
struct ShadowLayer {
  int dx = 0;
  int dy = 0;
  Rgb colour;
  double opacity = 1.0;
};

struct FontDefinition {
  std::string name;
  std::string face;            // fontconfig pattern, e.g. "Liberation Sans:bold"
  int height = 0;              // strip height in pixels, row 0 included
  int pixelSize = 0;           // em size; 0 picks the largest that fits the height
  std::u32string alphabet;     // exact, trailing space included
  uint32_t separator = 0;      // COLORREF of the marker pixels (expanded RGB565 form)
  uint32_t colorKey = 0;       // COLORREF of the background (expanded RGB565 form)
  std::vector<Rgb> fill;       // 1 to 3 stops of a vertical gradient over the caps
  double embolden = 0;         // pixels the strokes are thickened by, across and down
  int outline = 0;             // outline radius in pixels, 0 for none
  Rgb outlineColour;
  std::vector<ShadowLayer> shadows;
  Rgb matte;                   // what soft edge pixels are blended against
  bool matteSet = false;
  int offsetX = 0;             // moves every glyph inside its cell (pushed looks)
  int offsetY = 0;
  int spacing = 1;             // empty columns added to every glyph
  bool tabularDigits = false;  // all digits as wide as the widest
  double threshold = 0.3;      // coverage below this becomes transparent
};

// Parses a definitions file. Blocks start with "font <Name>"; "like <Other>"
// copies an earlier font's settings. Returns false with `error` set
// ("<file>:<line>: <reason>") on the first problem.
bool parseDefinitions(const std::string& text, const std::string& fileName,
                      std::vector<FontDefinition>* fonts, std::string* error);

}  // namespace fontstrip
