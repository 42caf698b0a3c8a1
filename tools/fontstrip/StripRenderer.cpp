/*
 * Paints a font strip into an RGB byte buffer and writes it as PNG. StripRenderer::Library turns a
 * fontconfig pattern into a cached FreeType face, loadGlyph rasterises one character, and render
 * picks the em size, lays out one cell per alphabet character plus a marker column, and composites
 * shadows, outline and gradient fill per pixel with over before flattening onto the matte.
 * pictureColour and sameAfterRgb565 keep the key and marker bytes exact through RGB565 storage and
 * keep ink from collapsing onto the key. writePng saves either a strip or a review sheet built
 * from the same StripImage layout.
 */
#include "tools/fontstrip/StripRenderer.h"

#include "platform/freetype/fontconfig_release.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace fontstrip {

namespace {

// A straight (not premultiplied) colour with coverage; a default value is fully transparent, which
// over treats as empty.
struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;
};

// Keeps the top five bits and copies their top three into the low bits: 0xFF gives 31, then 248|7
// = 255; 132 gives 16, then 128|4 = 132.
uint8_t replicate5(uint8_t expanded) {
  const int value = expanded >> 3;
  return static_cast<uint8_t>((value << 3) | (value >> 2));
}

// Keeps the top six bits and copies their top two into the low bits: 128 gives 32, then 128|2 =
// 130.
uint8_t replicate6(uint8_t expanded) {
  const int value = expanded >> 2;
  return static_cast<uint8_t>((value << 2) | (value >> 4));
}

// Drops the low bits of each channel: green 130 becomes 32, red 255 becomes 31.
uint32_t truncated565(const Rgb& colour) {
  return (uint32_t(colour.red >> 3) << 11) | (uint32_t(colour.green >> 2) << 5) | uint32_t(colour.blue >> 3);
}

// Scales each channel to 31 or 63 levels with rounding: red 132 gives (4092 + 127) / 255 = 16.
uint32_t rounded565(const Rgb& colour) {
  const uint32_t red = (colour.red * 31u + 127u) / 255u;
  const uint32_t green = (colour.green * 63u + 127u) / 255u;
  const uint32_t blue = (colour.blue * 31u + 127u) / 255u;
  return (red << 11) | (green << 5) | blue;
}

// Rounds each channel to the nearest byte; the difference b - a is computed as int, so a falling
// channel works as well.
Rgb lerp(const Rgb& from, const Rgb& to, double t) {
  auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
  return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

// One stop is flat, two are a straight blend, and with three the first half of t runs stop 0 to 1
// and the second half stop 1 to 2: t = 0.25 blends stops 0 and 1 half and half.
Rgb gradientAt(const std::vector<Rgb>& stops, double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (stops.size() == 1) return stops[0];
  if (stops.size() == 2) return lerp(stops[0], stops[1], t);
  return t < 0.5 ? lerp(stops[0], stops[1], t * 2.0) : lerp(stops[1], stops[2], t * 2.0 - 1.0);
}

// Source-over compositing of a colour with coverage alpha onto destination. Zero alpha returns
// early, which also avoids dividing by outAlpha 0 on an empty destination. Example: empty
// destination and alpha 0.5 give outAlpha 0.5 and each channel equals the new colour.
void over(Rgba* destination, const Rgb& colour, double alpha) {
  if (alpha <= 0.0) return;
  const double outAlpha = alpha + destination->alpha * (1.0 - alpha);
  auto channel = [&](double below, uint8_t above) {
    return (above * alpha + below * destination->alpha * (1.0 - alpha)) / outAlpha;
  };
  destination->red = channel(destination->red, colour.red);
  destination->green = channel(destination->green, colour.green);
  destination->blue = channel(destination->blue, colour.blue);
  destination->alpha = outAlpha;
}

// A grey coverage mask of one glyph cell.
struct Mask {
  // at returns 0 outside the cell, so dilation neighbours past an edge and shifted shadow lookups
  // read as empty; operator() has no such check.
  int width = 0;
  int height = 0;
  std::vector<double> values;
  Mask(int w, int h) : width(w), height(h), values(size_t(w) * size_t(h), 0.0) {}
  double at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0;
    return values[size_t(y) * size_t(width) + size_t(x)];
  }
  double& operator()(int x, int y) { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

// Each pixel takes the highest coverage inside a disc of the radius. The bound r² + r rounds the
// disc out: radius 1 gives 2, so diagonals count and the disc is the full 3×3 square; radius 2
// gives 6, so (2, 1) at 5 counts and (2, 2) at 8 does not.
Mask dilate(const Mask& source, int radius) {
  Mask result(source.width, source.height);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      double best = 0.0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          if (dx * dx + dy * dy > radius * radius + radius) continue;
          best = std::max(best, source.at(x + dx, y + dy));
        }
      }
      result(x, y) = best;
    }
  }
  return result;
}

// Coverage rows are stored tightly, width bytes each, and advance is in whole pixels.
struct GlyphBitmap {
  int left = 0;     // columns from the pen to the first ink column
  int top = 0;      // rows from the first ink row up to the baseline
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
};

}  // namespace

// The COLORREF holds red in its low byte, then green, then blue; each is run through the
// replication above, so 0x00FF00FF gives red 255, green 0, blue 255.
Rgb pictureColour(uint32_t colorRef) {
  return {replicate5(static_cast<uint8_t>(colorRef)), replicate6(static_cast<uint8_t>(colorRef >> 8)),
          replicate5(static_cast<uint8_t>(colorRef >> 16))};
}

// A match under either conversion counts, so a colour that differs from the key only under one
// conversion is still treated as the key.
bool sameAfterRgb565(const Rgb& first, const Rgb& second) {
  return truncated565(first) == truncated565(second) || rounded565(first) == rounded565(second);
}

// Owns the FreeType library and every face it loaded; faces are cached by the exact pattern text
// and are released before the library they came from.
struct StripRenderer::Library {
  FT_Library freetype = nullptr;
  std::map<std::string, FT_Face> faces;

  ~Library() {
    for (auto& [pattern, face] : faces) FT_Done_Face(face);
    if (freetype) FT_Done_FreeType(freetype);
  }

  // Resolves a fontconfig pattern to a face; refuses a fallback to another
  // family, which would silently change the artwork.
  FT_Face face(const std::string& pattern, std::string* error) {
    // A repeated pattern returns the cached face, still at the pixel size of its last use; render
    // sets the size again before loading glyphs.
    auto found = faces.find(pattern);
    if (found != faces.end()) return found->second;
    // FreeType is started only on the first uncached lookup.
    if (!freetype && FT_Init_FreeType(&freetype) != 0) {
      *error = "cannot start FreeType";
      return nullptr;
    }
    saltrunReleaseFontconfigAtExit();
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!query) {
      *error = "bad face pattern '" + pattern + "'";
      return nullptr;
    }
    // Substitution fills in the configured and default properties so FcFontMatch can rank the
    // installed faces.
    FcConfigSubstitute(nullptr, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, query, &result);
    FcChar8* wantedFamily = nullptr;
    std::string wanted;
    // The pattern is parsed again because substitution may have added families to the query; this
    // copy yields only the family the pattern names.
    FcPattern* parsed = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (parsed && FcPatternGetString(parsed, FC_FAMILY, 0, &wantedFamily) == FcResultMatch) {
      wanted = reinterpret_cast<const char*>(wantedFamily);
    }
    std::string file;
    std::string family;
    int index = 0;
    if (match) {
      FcChar8* value = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch) file = reinterpret_cast<const char*>(value);
      if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
        family = reinterpret_cast<const char*>(value);
      }
      // FC_INDEX picks a face inside a collection file; index stays 0 when the match has none.
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternDestroy(match);
    }
    if (parsed) FcPatternDestroy(parsed);
    FcPatternDestroy(query);
    // An empty file name means fontconfig gave no match at all.
    if (file.empty()) {
      *error = "no face matches '" + pattern + "'";
      return nullptr;
    }
    // The family check ignores case; a pattern that names no family, such as ":bold", accepts
    // whichever family matches.
    if (!wanted.empty() && strcasecmp(wanted.c_str(), family.c_str()) != 0) {
      *error = "face '" + pattern + "' is not installed (fontconfig offers " + family + ")";
      return nullptr;
    }
    FT_Face loaded = nullptr;
    if (FT_New_Face(freetype, file.c_str(), index, &loaded) != 0) {
      *error = "cannot load " + file;
      return nullptr;
    }
    // Only successful loads are cached, so a failed pattern is retried on the next call.
    faces[pattern] = loaded;
    return loaded;
  }
};

StripRenderer::StripRenderer() : library_(std::make_unique<Library>()) {}
StripRenderer::~StripRenderer() = default;

namespace {

// `embolden` thickens the outline's strokes by that many pixels (26.6 fixed
// point inside FreeType) before it is rendered: a heavier weight than the face
// has, for captions that may not grow wider by a whole outline.
bool loadGlyph(FT_Face face, char32_t character, double embolden, GlyphBitmap* glyph, std::string* error) {
  // Index 0 is the missing-glyph slot; a space that the face lacks still loads glyph 0, and only
  // its advance is used later, since spaces are never drawn.
  const FT_UInt index = FT_Get_Char_Index(face, character);
  if (index == 0 && character != U' ') {
    *error = "the face has no glyph for U+" + [&] {
      char text[16];
      snprintf(text, sizeof text, "%04X", unsigned(character));
      return std::string(text);
    }();
    return false;
  }
  // FT_LOAD_NO_BITMAP forces the outline, so embedded bitmaps are skipped and emboldening can act
  // on it.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) {
    *error = "cannot load a glyph";
    return false;
  }
  const FT_GlyphSlot slot = face->glyph;
  if (embolden > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Pixels become 26.6 fixed point, so 1.5 becomes 96. The advance grows by the same amount so
    // the thicker strokes do not run into the next glyph.
    const FT_Pos strength = FT_Pos(std::lround(embolden * 64));
    FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    slot->advance.x += strength;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) {
    *error = "cannot render a glyph";
    return false;
  }
  glyph->left = slot->bitmap_left;
  glyph->top = slot->bitmap_top;
  glyph->width = int(slot->bitmap.width);
  glyph->rows = int(slot->bitmap.rows);
  // Rounds the 26.6 advance to whole pixels: 600 (9.375 px) + 32 = 632, shifted right by 6 gives
  // 9.
  glyph->advance = int((slot->advance.x + 32) >> 6);
  glyph->coverage.assign(size_t(glyph->width) * size_t(glyph->rows), 0);
  for (int y = 0; y < glyph->rows; ++y) {
    // The bitmap pitch can be wider than its width, so rows are copied one by one, taking width
    // bytes each.
    const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
    std::memcpy(glyph->coverage.data() + size_t(y) * size_t(glyph->width), row, size_t(glyph->width));
  }
  return true;
}

// Every character but the space counts as ink, and only ASCII 0 to 9 count as digits.
bool isInk(char32_t character) { return character != U' '; }
bool isDigit(char32_t character) { return character >= U'0' && character <= U'9'; }

}  // namespace

bool StripRenderer::render(const FontDefinition& font, StripImage* image, std::string* error) {
  FT_Face face = library_->face(font.face, error);
  if (!face) return false;

  // Only the farthest shadow in each direction decides the padding on that side.
  int maxShadowLeft = 0, maxShadowRight = 0, maxShadowUp = 0, maxShadowDown = 0;
  for (const ShadowLayer& layer : font.shadows) {
    maxShadowLeft = std::max(maxShadowLeft, -layer.dx);
    maxShadowRight = std::max(maxShadowRight, layer.dx);
    maxShadowUp = std::max(maxShadowUp, -layer.dy);
    maxShadowDown = std::max(maxShadowDown, layer.dy);
  }
  // Each side gets the outline radius, the farthest shadow that way and any push of the offset
  // that way. Outline 2, a shadow at dx 3 and offsetX 1 give padLeft 2 and padRight 6.
  const int padLeft = font.outline + maxShadowLeft + std::max(0, -font.offsetX);
  const int padRight = font.outline + maxShadowRight + std::max(0, font.offsetX);
  const int padTop = font.outline + maxShadowUp + std::max(0, -font.offsetY);
  const int padBottom = font.outline + maxShadowDown + std::max(0, font.offsetY);
  const int usableRows = font.height - 1;  // row 0 belongs to the markers

  // Glyphs are reused across trial sizes; inkTop and inkBottom end up as the largest rise above
  // and drop below the baseline among inked glyphs at the last size rendered.
  std::vector<GlyphBitmap> glyphs(font.alphabet.size());
  int inkTop = 0;
  int inkBottom = 0;
  // Each call resets the extents and renders the whole alphabet at one em size, failing on the
  // first glyph that cannot be loaded.
  auto renderAll = [&](int pixelSize) {
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
      *error = "the face cannot be set to " + std::to_string(pixelSize) + " pixels";
      return false;
    }
    inkTop = 0;
    inkBottom = 0;
    for (size_t i = 0; i < font.alphabet.size(); ++i) {
      if (!loadGlyph(face, font.alphabet[i], font.embolden, &glyphs[i], error)) return false;
      // Glyphs with no rows, such as inkless marks, leave the extents alone.
      if (isInk(font.alphabet[i]) && glyphs[i].rows > 0) {
        inkTop = std::max(inkTop, glyphs[i].top);
        inkBottom = std::max(inkBottom, glyphs[i].rows - glyphs[i].top);
      }
    }
    return true;
  };
  // The tallest rise plus the deepest drop plus the vertical padding must fit in the rows below
  // the marker row.
  auto fits = [&] { return inkTop + inkBottom + padTop + padBottom <= usableRows; };

  int pixelSize = font.pixelSize;
  if (pixelSize == 0) {
    // The largest em size whose ink, effects included, fits below row 0.
    for (pixelSize = usableRows * 2; pixelSize > 3; --pixelSize) {
      if (!renderAll(pixelSize)) return false;
      if (fits()) break;
    }
  } else if (!renderAll(pixelSize)) {
    return false;
  }
  // The same check covers an explicit pixelSize, which is never reduced.
  if (!fits()) {
    *error = "font " + font.name + ": glyphs of " + std::to_string(pixelSize) + " pixels and their effects need " +
             std::to_string(inkTop + inkBottom + padTop + padBottom + 1) + " rows, the strip has " +
             std::to_string(font.height);
    return false;
  }
  // Spare rows are split with the smaller half above. Usable 19, ink 12 + 3 and pads 1 + 1 leave
  // slack 2, so baseline = 1 + 1 + 12 + 1 = 15.
  const int slack = usableRows - (inkTop + inkBottom + padTop + padBottom);
  const int baseline = 1 + padTop + inkTop + slack / 2;

  // digitWidth is the widest digit's ink; it stays 0 when tabular digits are off or the alphabet
  // has none.
  int digitWidth = 0;
  if (font.tabularDigits) {
    for (size_t i = 0; i < font.alphabet.size(); ++i) {
      if (isDigit(font.alphabet[i])) digitWidth = std::max(digitWidth, glyphs[i].width);
    }
  }

  // Key and marker bytes come from pictureColour, so the written pixels return the definition's
  // COLORREFs after RGB565 storage.
  const Rgb key = pictureColour(font.colorKey);
  const Rgb separator = pictureColour(font.separator);
  Rgb matte = font.matte;
  // Without an explicit matte, soft edges blend against the outline colour when there is an
  // outline, otherwise against black.
  if (!font.matteSet) matte = font.outline > 0 ? font.outlineColour : Rgb{0, 0, 0};
  // The gradient spans the ink above the baseline, so every glyph shares it.
  const double gradientTop = baseline - inkTop + font.offsetY;
  // The gradient runs from t = 0 at the top of the tallest ink to t = 1 at the baseline, and below
  // that it is clamped to the last stop. The minimum of 1 avoids a zero divisor when nothing rises
  // above the baseline.
  const double gradientHeight = std::max(1, inkTop);

  // The extra column of an odd spacing goes to the right: spacing 3 gives 1 on the left and 2 on
  // the right.
  const int spacingLeft = font.spacing / 2;
  const int spacingRight = font.spacing - spacingLeft;
  std::vector<int> widths(font.alphabet.size());
  int total = 0;
  for (size_t i = 0; i < font.alphabet.size(); ++i) {
    const GlyphBitmap& glyph = glyphs[i];
    // Spaces and inkless glyphs take their advance plus spacing, at least one column; inked cells
    // ignore the advance and the left bearing and fit tightly around the ink box and its padding.
    if (!isInk(font.alphabet[i]) || glyph.width == 0) {
      widths[i] = std::max(1, glyph.advance + font.spacing);
    } else {
      const int inkWidth = (font.tabularDigits && isDigit(font.alphabet[i])) ? digitWidth : glyph.width;
      widths[i] = spacingLeft + padLeft + inkWidth + padRight + spacingRight;
    }
    // The extra column per glyph is the marker column that follows each cell.
    total += widths[i] + 1;
  }

  image->width = total;
  image->height = font.height;
  image->pixelSize = pixelSize;
  image->glyphWidths = widths;
  // The buffer starts zeroed; every pixel is written below, either in a cell or in a marker
  // column.
  image->rgb.assign(size_t(total) * size_t(font.height) * 3, 0);
  // put does not check its bounds; callers stay within total columns and the strip height.
  auto put = [&](int x, int y, const Rgb& colour) {
    uint8_t* pixel = image->rgb.data() + (size_t(y) * size_t(total) + size_t(x)) * 3;
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
  };

  int x0 = 0;
  for (size_t i = 0; i < font.alphabet.size(); ++i) {
    const GlyphBitmap& glyph = glyphs[i];
    const int width = widths[i];
    // A fresh full-height coverage mask per cell, so ink never bleeds into a neighbour.
    Mask fill(width, font.height);
    if (isInk(font.alphabet[i])) {
      int inkLeft = spacingLeft + padLeft + font.offsetX;
      // Narrower digits are centred in the tabular width, with an odd remainder going to the
      // right: digitWidth 9 and width 6 shift the ink by 1.
      if (font.tabularDigits && isDigit(font.alphabet[i])) inkLeft += (digitWidth - glyph.width) / 2;
      // The glyph's top row sits top rows above the baseline, moved by the vertical offset.
      const int inkRow = baseline - glyph.top + font.offsetY;
      for (int y = 0; y < glyph.rows; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
          const int cx = inkLeft + x;
          const int cy = inkRow + y;
          // Ink that would land on row 0 or outside the cell is dropped, so the marker row and the
          // neighbours stay clear.
          if (cx < 0 || cy < 1 || cx >= width || cy >= font.height) continue;
          fill(cx, cy) = glyph.coverage[size_t(y) * size_t(glyph.width) + size_t(x)] / 255.0;
        }
      }
    }
    // The dilated mask drives both the outline and every shadow, so shadows include the outline's
    // shape.
    const Mask body = font.outline > 0 ? dilate(fill, font.outline) : fill;

    for (int y = 0; y < font.height; ++y) {
      // The fill colour is sampled at the row's pixel centre; because gradientTop is shared, every
      // glyph gets the same gradient at the same row.
      const Rgb fillColour = gradientAt(font.fill, (y + 0.5 - gradientTop) / gradientHeight);
      for (int x = 0; x < width; ++x) {
        Rgba pixel;
        // Layers stack bottom to top: shadows in the order listed, then the outline, then the
        // gradient fill.
        for (const ShadowLayer& layer : font.shadows) {
          over(&pixel, layer.colour, body.at(x - layer.dx, y - layer.dy) * layer.opacity);
        }
        if (font.outline > 0) over(&pixel, font.outlineColour, body.at(x, y));
        over(&pixel, fillColour, fill.at(x, y));
        Rgb result = key;
        // Row 0 and pixels below the threshold become the key. Other pixels lose their alpha by
        // blending onto the matte, because the PNG has no alpha channel: red 200 at alpha 0.5 over
        // black gives 100.
        if (y > 0 && pixel.alpha >= font.threshold) {
          auto flatten = [&](double channel, uint8_t below) {
            return static_cast<uint8_t>(std::clamp(std::lround(channel * pixel.alpha + below * (1.0 - pixel.alpha)), 0L, 255L));
          };
          result = {flatten(pixel.red, matte.red), flatten(pixel.green, matte.green), flatten(pixel.blue, matte.blue)};
          // A glyph pixel must never read back as the transparent colour.
          while (sameAfterRgb565(result, key)) result.green = static_cast<uint8_t>(result.green + 8);
        }
        put(x0 + x, y, result);
      }
    }
    // After each cell comes its marker column: separator at row 0 and key in every row below.
    x0 += width;
    put(x0, 0, separator);
    for (int y = 1; y < font.height; ++y) put(x0, y, key);
    ++x0;
  }
  return true;
}

// Uses libpng's simplified write API with tightly packed rows of width × 3 bytes and no colormap;
// on failure png.message carries libpng's reason.
bool writePng(const std::string& path, const StripImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.width * 3, nullptr)) {
    *error = "cannot write " + path + ": " + png.message;
    return false;
  }
  return true;
}

}  // namespace fontstrip
