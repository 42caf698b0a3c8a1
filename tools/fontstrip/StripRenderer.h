// Paints a font strip from a TrueType face: the glyphs of the alphabet side by
// side, each followed by one marker column whose row 0 holds the separator
// colour, on a background of the colour key. Row 0 of every glyph column is
// background, so the program's marker scan never stops inside a glyph.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/fontstrip/FontDefinition.h"

namespace fontstrip {

struct StripImage {
  int width = 0;
  int height = 0;
  int pixelSize = 0;               // the em size the glyphs were rendered at
  std::vector<uint8_t> rgb;        // width × height pixels, bytes red, green, blue
  std::vector<int> glyphWidths;    // one per alphabet character, marker excluded
};

// The 8-bit value a stored channel must have so that both truncating and
// rounding RGB565 conversions give back the expanded COLORREF channel.
Rgb pictureColour(uint32_t colorRef);

// True when the two 8-bit colours land on the same RGB565 value under a
// truncating or a rounding conversion.
bool sameAfterRgb565(const Rgb& first, const Rgb& second);

class StripRenderer {
 public:
  StripRenderer();
  ~StripRenderer();
  StripRenderer(const StripRenderer&) = delete;
  StripRenderer& operator=(const StripRenderer&) = delete;

  // False with `error` set when the face cannot be found or loaded, a
  // character has no glyph in the face, or the glyphs cannot fit the height.
  bool render(const FontDefinition& font, StripImage* image, std::string* error);

 private:
  struct Library;
  std::unique_ptr<Library> library_;
};

// Writes an 8-bit RGB PNG; false with `error` set on failure.
bool writePng(const std::string& path, const StripImage& image, std::string* error);

}  // namespace fontstrip
