// GDI text over FreeType and fontconfig (the same for both backends).
#include "platform/gdi_text.h"
#include "platform/freetype/fontconfig_release.h"
#include "platform/unicode.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The object an HFONT points at: makeFont hands it out by releasing a unique_ptr, and deleteObject
// deletes it. It holds the FreeType face, the pixel metrics setSize derives, the style flags, and
// a cache of rendered glyphs.
struct PlatGdiFont {
  FT_Face face = nullptr;
  int32_t ascent = 0;
  int32_t descent = 0;
  // Set only when bold or italic was asked for but fontconfig matched a lighter or upright face,
  // so the glyph is thickened or slanted synthetically instead.
  bool embolden = false;
  bool oblique = false;
  bool underline = false;
  bool strikeOut = false;
  // Both values are at least 1. The thickness is also used for the strike-out bar.
  int32_t underlineOffset = 1;     // rows below the baseline
  int32_t underlineThickness = 1;

  // Coverage holds one byte per pixel, with rows packed `width` apart. `left` and `top` place the
  // bitmap relative to the pen and the baseline, with `top` counted upward.
  struct Glyph {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advance = 0;
    std::vector<uint8_t> coverage;
  };
  // Node-based map, so a reference returned by glyph() stays valid while later characters are
  // inserted.
  std::unordered_map<char32_t, Glyph> glyphs;

  // deleteObject runs this under libraryMutex, so the face is released while the lock is held.
  ~PlatGdiFont() {
    if (face) FT_Done_Face(face);
  }

  const Glyph& glyph(char32_t character);
};

namespace plat {

namespace {

// FreeType's library object is not thread-safe for face creation and
// destruction; glyph rendering on one face happens on the UI thread only.
std::mutex& libraryMutex() {
  // Guards face creation and destruction, and the liveFonts set.
  static std::mutex mutex;
  return mutex;
}

// Created once on first use. If FT_Init_FreeType fails, this stays null and is never retried, and
// makeFont then returns null.
FT_Library library() {
  static FT_Library instance = [] {
    FT_Library created = nullptr;
    if (FT_Init_FreeType(&created) != 0) return static_cast<FT_Library>(nullptr);
    return created;
  }();
  return instance;
}

// Every handle makeFont returned and deleteObject has not yet freed. deleteObject deletes only
// members, so an unknown or already deleted handle gets false rather than a second delete.
std::unordered_set<HFONT>& liveFonts() {
  static std::unordered_set<HFONT> fonts;
  return fonts;
}

// The matched font file and face index, with the weight and slant the match reports, used later to
// decide on synthetic styling.
struct FaceChoice {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// Asks fontconfig for a scalable face; an empty family becomes "sans-serif". The two substitute
// calls fill in configured and default properties before matching. Returns false when nothing
// matches or the match names no file.
bool chooseFace(const std::string& family, bool bold, bool italic, FaceChoice* choice) {
  // Registers FcFini at exit before fontconfig is first used.
  saltrunReleaseFontconfigAtExit();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    // Copied because `file` points into `match`, which is destroyed below.
    choice->file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &choice->index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &choice->weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &choice->slant);
  }
  FcPatternDestroy(match);
  return found;
}

// Sets the em size and the line metrics the way the system's fonts measure:
// the cell is the face's Windows ascent plus descent.
void setSize(PlatGdiFont* font, LONG height) {
  // A negative height is the em size in pixels, a positive one the whole cell, and zero means 12.
  // For example, 1000 units per em, Windows ascent 900 and descent 300, and height 15 give
  // 15*1000/1200 = 12.5 px, rounded to 13.
  FT_Face face = font->face;
  double cellAscent = face->ascender;
  double cellDescent = -face->descender;
  // The OS/2 Windows metrics replace the face's ascender and descender only when their sum is
  // nonzero.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      cellAscent = os2->usWinAscent;
      cellDescent = os2->usWinDescent;
    }
  }
  const double unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
  // Fallback for a face that reports no usable vertical metrics.
  if (cellAscent + cellDescent <= 0) {
    cellAscent = unitsPerEm * 0.9;
    cellDescent = unitsPerEm * 0.2;
  }
  double pixelsPerEm = 12.0;
  if (height < 0) pixelsPerEm = -static_cast<double>(height);
  if (height > 0) pixelsPerEm = height * unitsPerEm / (cellAscent + cellDescent);
  // The clamp keeps an extreme lfHeight from asking FreeType for absurd sizes.
  pixelsPerEm = std::clamp(pixelsPerEm, 1.0, 512.0);
  const auto em = static_cast<FT_UInt>(std::lround(pixelsPerEm));
  FT_Set_Pixel_Sizes(face, 0, std::max<FT_UInt>(1, em));
  const double scale = em / unitsPerEm;
  font->ascent = static_cast<int32_t>(std::lround(cellAscent * scale));
  font->descent = static_cast<int32_t>(std::lround(cellDescent * scale));
  // A positive height is honoured exactly through the descent. In the example above, the scale is
  // 0.013, the ascent rounds to 12 and the descent to 4, giving 16, so the descent becomes 15 - 12
  // = 3.
  if (height > 0 && font->ascent + font->descent != height) font->descent = std::max(0, height - font->ascent);
  font->underlineThickness = std::max(1, static_cast<int32_t>(std::lround(face->underline_thickness * scale)));
  // FreeType's underline position is negative below the baseline, so negating it gives rows below.
  font->underlineOffset = std::max(1, static_cast<int32_t>(std::lround(-face->underline_position * scale)));
}

// The face name is cut at its first NUL, or is all LF_FACESIZE characters when there is none.
// Weight 600 and above counts as bold. Until release(), the unique_ptr frees the font on every
// failure path.
HFONT makeFont(const LOGFONTW& record) {
  std::wstring_view face(record.lfFaceName, LF_FACESIZE);
  face = face.substr(0, face.find(L'\0'));
  const std::string family = plat::wideToUtf8(face);
  const bool bold = record.lfWeight >= 600;
  const bool italic = record.lfItalic != 0;
  FaceChoice choice;
  if (!chooseFace(family, bold, italic, &choice)) return nullptr;
  auto font = std::make_unique<PlatGdiFont>();
  {
    std::lock_guard<std::mutex> lock(libraryMutex());
    if (!library() || FT_New_Face(library(), choice.file.c_str(), choice.index, &font->face) != 0) {
      // Cleared so the destructor does not try to free a face that was never created.
      font->face = nullptr;
      return nullptr;
    }
  }
  font->embolden = bold && choice.weight < FC_WEIGHT_DEMIBOLD;
  font->oblique = italic && choice.slant == FC_SLANT_ROMAN;
  font->underline = record.lfUnderline != 0;
  font->strikeOut = record.lfStrikeOut != 0;
  setSize(font.get(), record.lfHeight);
  // From here the font is owned through liveFonts until deleteObject.
  HFONT handle = font.release();
  std::lock_guard<std::mutex> lock(libraryMutex());
  liveFonts().insert(handle);
  return handle;
}

// A null font means the stock font, which itself may be null if it could not be made, so callers
// still check.
HFONT orStock(HFONT font) { return font ? font : stockFont(); }

}  // namespace

}  // namespace plat

// Loads and renders a character on first use and caches the result, including failures, so a
// missing glyph costs one attempt. FT_LOAD_NO_BITMAP takes the outline, so emboldening and
// slanting apply to it.
const PlatGdiFont::Glyph& PlatGdiFont::glyph(char32_t character) {
  auto found = glyphs.find(character);
  if (found != glyphs.end()) return found->second;
  // Inserting a default entry first means an early return leaves an empty, zero-advance glyph
  // cached.
  Glyph& result = glyphs[character];
  const FT_UInt index = FT_Get_Char_Index(face, character);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return result;
  if (embolden) FT_GlyphSlot_Embolden(face->glyph);
  if (oblique) FT_GlyphSlot_Oblique(face->glyph);
  // The advance is 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel. For
  // example, 470 gives 502 >> 6 = 7, and 480 gives 8. It is read after emboldening, so the
  // widening counts.
  result.advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return result;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  result.left = face->glyph->bitmap_left;
  result.top = face->glyph->bitmap_top;
  result.width = static_cast<int32_t>(bitmap.width);
  result.rows = static_cast<int32_t>(bitmap.rows);
  result.coverage.resize(static_cast<size_t>(result.width) * static_cast<size_t>(result.rows));
  // Copied row by row because FreeType's pitch can differ from the width, while coverage packs
  // rows exactly `width` apart.
  for (int32_t y = 0; y < result.rows; ++y) {
    std::memcpy(result.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(result.width),
                bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, static_cast<size_t>(result.width));
  }
  return result;
}

namespace plat {

// 24-bit rows padded to 4 bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 = 16. Negative sizes
// become 0, and the pixels start zeroed.
DibSection::DibSection(int32_t width, int32_t height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      stride_((std::max(0, width) * 3 + 3) & ~3),
      bits_(static_cast<size_t>(stride_) * static_cast<size_t>(height_), 0) {}

HFONT createFontIndirect(const LOGFONTW& font) { return makeFont(font); }

// A null handle succeeds, while the stock font and unknown handles fail. stockFont() is called
// before locking because its first call runs makeFont, which takes the same non-recursive mutex.
bool deleteObject(HFONT font) {
  if (!font) return true;
  const HFONT stock = stockFont();
  std::lock_guard<std::mutex> lock(libraryMutex());
  if (font == stock || liveFonts().erase(font) == 0) return false;
  delete font;
  return true;
}

// Made once; -12 asks for a 12-pixel em. The copy includes the terminating NUL.
HFONT stockFont() {
  // The handheld's system font: a small sans-serif.
  static HFONT stock = [] {
    LOGFONTW record;
    record.lfHeight = -12;
    const wchar_t face[] = L"Liberation Sans";
    std::wmemcpy(record.lfFaceName, face, sizeof face / sizeof face[0]);
    return makeFont(record);
  }();
  return stock;
}

TextMetrics textMetrics(HFONT font) {
  font = orStock(font);
  if (!font) return {0, 0, 0};
  return {font->ascent + font->descent, font->ascent, font->descent};
}

// Each wchar_t is looked up as its own character. `fit` counts the leading characters whose
// running width stays within maxExtent and stops at the first that exceeds it. For example,
// advances 5, 5, 5 with maxExtent 12 give widths 5, 10, 15 and fit 2.
bool getTextExtentExPoint(HFONT font, const wchar_t* text, int32_t length, int32_t maxExtent, int32_t* fit,
                          int32_t* partialExtents, TextExtent* extent) {
  font = orStock(font);
  if (!font || !text || length < 0) return false;
  int32_t width = 0;
  int32_t fitting = 0;
  for (int32_t i = 0; i < length; ++i) {
    width += font->glyph(static_cast<char32_t>(text[i])).advance;
    if (partialExtents) partialExtents[i] = width;
    if (width <= maxExtent && fitting == i) fitting = i + 1;
  }
  if (fit) *fit = fitting;
  if (extent) *extent = {width, font->ascent + font->descent};
  return true;
}

namespace {

struct Line {
  std::wstring text;
  int32_t width = 0;
};

// Tab stops fall every eight space advances, and a tab jumps to the next stop past the pen. With a
// space of 4 the stop is 32, so width 10 goes to 32 and width 32 goes to 64. Without
// DT_EXPANDTABS, a tab is measured by its own glyph.
int32_t lineWidth(PlatGdiFont* font, const std::wstring& text, bool expandTabs) {
  int32_t width = 0;
  const int32_t tabStop = std::max(1, font->glyph(U' ').advance * 8);
  for (wchar_t character : text) {
    if (character == L'\t' && expandTabs) {
      width = (width / tabStop + 1) * tabStop;
    } else {
      width += font->glyph(static_cast<char32_t>(character)).advance;
    }
  }
  return width;
}

// Hard lines first, then greedy breaking at spaces within `limit`.
std::vector<Line> layout(PlatGdiFont* font, const std::wstring& text, UINT format, int32_t limit) {
  std::vector<std::wstring> hard;
  if (format & DT_SINGLELINE) {
    std::wstring joined;
    for (wchar_t character : text) {
      if (character != L'\r' && character != L'\n') joined.push_back(character);
    }
    hard.push_back(joined);
  } else {
    std::wstring current;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'\r' || text[i] == L'\n') {
        hard.push_back(current);
        current.clear();
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      } else {
        current.push_back(text[i]);
      }
    }
    hard.push_back(current);
  }
  const bool expandTabs = (format & DT_EXPANDTABS) != 0;
  std::vector<Line> lines;
  const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  for (const std::wstring& paragraph : hard) {
    if (!wrap) {
      lines.push_back({paragraph, lineWidth(font, paragraph, expandTabs)});
      continue;
    }
    size_t start = 0;
    while (true) {
      // Take words while they fit; always at least one.
      size_t end = start;
      size_t taken = start;
      while (end < paragraph.size()) {
        size_t wordEnd = end;
        while (wordEnd < paragraph.size() && paragraph[wordEnd] == L' ') ++wordEnd;
        while (wordEnd < paragraph.size() && paragraph[wordEnd] != L' ') ++wordEnd;
        const std::wstring candidate = paragraph.substr(start, wordEnd - start);
        if (taken != start && lineWidth(font, candidate, expandTabs) > limit) break;
        taken = wordEnd;
        end = wordEnd;
      }
      std::wstring piece = paragraph.substr(start, taken - start);
      while (!piece.empty() && piece.back() == L' ') piece.pop_back();
      lines.push_back({piece, lineWidth(font, piece, expandTabs)});
      start = taken;
      while (start < paragraph.size() && paragraph[start] == L' ') ++start;
      // An empty or all-space paragraph still yields one empty line.
      if (start >= paragraph.size()) break;
    }
  }
  return lines;
}

// Fills the half-open rectangle cut to `clip`, writing bytes in B, G, R order. It does nothing
// when the cut is empty.
void fillSpan(DibSection& target, const RECT& clip, int32_t left, int32_t top, int32_t right, int32_t bottom,
              COLORREF color) {
  left = std::max(left, clip.left);
  top = std::max(top, clip.top);
  right = std::min(right, clip.right);
  bottom = std::min(bottom, clip.bottom);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* pixel = target.row(y) + static_cast<ptrdiff_t>(left) * 3;
    for (int32_t x = left; x < right; ++x, pixel += 3) {
      pixel[0] = static_cast<uint8_t>(GetBValue(color));
      pixel[1] = static_cast<uint8_t>(GetGValue(color));
      pixel[2] = static_cast<uint8_t>(GetRValue(color));
    }
  }
}

// Blends the text colour over each pixel by coverage, with +127 rounding. Weight 128 of 255 over 0
// gives (32640 + 127) / 255 = 128, and weight 255 gives the exact colour.
void blendGlyph(DibSection& target, const RECT& clip, const PlatGdiFont::Glyph& glyph, int32_t originX,
                int32_t baseline, COLORREF color) {
  const int32_t red = GetRValue(color);
  const int32_t green = GetGValue(color);
  const int32_t blue = GetBValue(color);
  const int32_t left = originX + glyph.left;
  const int32_t top = baseline - glyph.top;
  const int32_t firstRow = std::max(0, clip.top - top);
  const int32_t lastRow = std::min(glyph.rows, clip.bottom - top);
  const int32_t firstColumn = std::max(0, clip.left - left);
  const int32_t lastColumn = std::min(glyph.width, clip.right - left);
  for (int32_t y = firstRow; y < lastRow; ++y) {
    const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(glyph.width);
    uint8_t* pixel = target.row(top + y) + static_cast<ptrdiff_t>(left + firstColumn) * 3;
    for (int32_t x = firstColumn; x < lastColumn; ++x, pixel += 3) {
      const int32_t weight = coverage[x];
      if (weight == 0) continue;
      pixel[0] = static_cast<uint8_t>((blue * weight + pixel[0] * (255 - weight) + 127) / 255);
      pixel[1] = static_cast<uint8_t>((green * weight + pixel[1] * (255 - weight) + 127) / 255);
      pixel[2] = static_cast<uint8_t>((red * weight + pixel[2] * (255 - weight) + 127) / 255);
    }
  }
}

}  // namespace

// Returns the drawn text's height. With DT_CALCRECT it only measures and widens `rect`.
int32_t drawText(DibSection& target, HFONT font, const wchar_t* text, int32_t length, RECT* rect, UINT format,
                 const TextStyle& style) {
  font = orStock(font);
  if (!font || !text || !rect) return 0;
  if (length < 0) length = static_cast<int32_t>(std::wcslen(text));

  std::wstring visible;
  visible.reserve(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    // Prefix handling shifts the positions of all following characters.
    if (!(format & DT_NOPREFIX) && text[i] == L'&') {
      // "&x" draws x (underlined on the device), "&&" one '&', a final '&' nothing.
      if (i + 1 < length) visible.push_back(text[++i]);
      continue;
    }
    visible.push_back(text[i]);
  }

  // Coordinates within ±2^28: sums of positions, widths and advances below
  // then never overflow, and no rectangle that large lays out differently.
  static constexpr int64_t kFar = int64_t{1} << 28;
  // Every coordinate is clamped so that the arithmetic below stays within 32 bits.
  auto bounded = [](int32_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, -kFar, kFar)); };
  RECT area{bounded(rect->left), bounded(rect->top), bounded(rect->right), bounded(rect->bottom)};
  const int32_t lineHeight = font->ascent + font->descent;
  const int32_t rectWidth = area.right - area.left;
  const int32_t rectHeight = area.bottom - area.top;
  const std::vector<Line> lines = layout(font, visible, format, rectWidth);
  const int32_t total = lineHeight * static_cast<int32_t>(lines.size());

  if (format & DT_CALCRECT) {
    int32_t widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    // Only right and bottom change, measured from the caller's left and top, and nothing is drawn.
    rect->right = static_cast<int32_t>(std::clamp<int64_t>(int64_t{rect->left} + widest, INT32_MIN, INT32_MAX));
    rect->bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t{rect->top} + total, INT32_MIN, INT32_MAX));
    return total;
  }

  int32_t top = area.top;
  // Vertical alignment applies only to single-line text; otherwise text starts at the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      top = area.top + (rectHeight - lineHeight) / 2;
    } else if (format & DT_BOTTOM) {
      top = area.bottom - lineHeight;
    }
  }
  // The clip always stays inside the target. DT_NOCLIP lets text leave the rectangle but not the
  // bitmap.
  RECT clip{0, 0, target.width(), target.height()};
  if (!(format & DT_NOCLIP)) {
    clip.left = std::max(clip.left, area.left);
    clip.top = std::max(clip.top, area.top);
    clip.right = std::min(clip.right, area.right);
    clip.bottom = std::min(clip.bottom, area.bottom);
  }
  const bool expandTabs = (format & DT_EXPANDTABS) != 0;
  // The same tab stop as lineWidth, so the pen ends at the measured width.
  const int32_t tabStop = std::max(1, font->glyph(U' ').advance * 8);

  int32_t y = top;
  for (const Line& line : lines) {
    int32_t x = area.left;
    if (format & DT_CENTER) {
      // A line wider than the rectangle gets a negative offset and overhangs both sides.
      x = area.left + (rectWidth - line.width) / 2;
    } else if (format & DT_RIGHT) {
      x = area.right - line.width;
    }
    // With an empty clip nothing is drawn, but `y` still advances.
    if (clip.left < clip.right && clip.top < clip.bottom) {
      if (style.backgroundMode == OPAQUE) {
        fillSpan(target, clip, x, y, x + line.width, y + lineHeight, style.backgroundColor);
      }
      const int32_t baseline = y + font->ascent;
      int32_t pen = x;
      for (wchar_t character : line.text) {
        if (character == L'\t' && expandTabs) {
          pen = x + ((pen - x) / tabStop + 1) * tabStop;
          continue;
        }
        const PlatGdiFont::Glyph& glyph = font->glyph(static_cast<char32_t>(character));
        blendGlyph(target, clip, glyph, pen, baseline, style.textColor);
        pen += glyph.advance;
      }
      if (font->underline) {
        const int32_t row = baseline + font->underlineOffset;
        fillSpan(target, clip, x, row, x + line.width, row + font->underlineThickness, style.textColor);
      }
      if (font->strikeOut) {
        // The strike-out bar sits a third of the ascent above the baseline.
        const int32_t row = baseline - font->ascent / 3;
        fillSpan(target, clip, x, row, x + line.width, row + font->underlineThickness, style.textColor);
      }
    }
    y += lineHeight;
  }
  // Returns the text's bottom measured from the rectangle's top. For example, height 30, line
  // height 16 and DT_VCENTER put the top at 7 and return 23.
  if (format & DT_SINGLELINE && format & (DT_VCENTER | DT_BOTTOM)) return top - area.top + total;
  return total;
}

}  // namespace plat
