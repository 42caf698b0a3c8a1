// GDI text: fonts chosen by face, height, weight, italic and underline; text
// drawn into 24-bit device-independent bitmaps with the alignment and
// word-break flags the system uses; text extents for layout.
//
// Face names are resolved by fontconfig, so "Arial" becomes a metric-
// compatible face (Liberation Sans) and unknown faces fall back to the
// system's sans-serif. Glyphs come from FreeType, anti-aliased. Fonts are used
// on the user-interface thread; creating and deleting them is thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wintypes.h"

struct PlatGdiFont;
using HFONT = PlatGdiFont*;

// DrawText format flags.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Font weights.
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

constexpr BYTE DEFAULT_CHARSET = 1;
constexpr int LF_FACESIZE = 32;

// The logical font record. lfHeight > 0 asks for that cell height (ascent
// plus descent) in pixels, < 0 for that character (em) height, 0 for a
// default. Width, escapement, orientation, character set, precisions,
// quality and pitch are accepted and not interpreted.
struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = DEFAULT_CHARSET;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  wchar_t lfFaceName[LF_FACESIZE] = {};
};

namespace plat {

// A 24-bit device-independent bitmap section: pixels blue, green, red; rows
// padded to a multiple of 4 bytes and stored bottom-up (the first stored row
// is the bottom one). Created zero-filled.
class DibSection {
 public:
  DibSection(int32_t width, int32_t height);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t stride() const { return stride_; }
  uint8_t* bits() { return bits_.data(); }
  const uint8_t* bits() const { return bits_.data(); }
  // Row y counted from the top.
  uint8_t* row(int32_t y) { return bits_.data() + static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(stride_); }
  const uint8_t* row(int32_t y) const {
    return bits_.data() + static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(stride_);
  }

 private:
  int32_t width_;
  int32_t height_;
  int32_t stride_;
  std::vector<uint8_t> bits_;
};

// Null when no face at all can be found. The face name is matched without
// regard to case; weight 600 and above picks a bold face (or emboldens).
HFONT createFontIndirect(const LOGFONTW& font);
// Deletes a font made by createFontIndirect; null is ignored. False for
// anything else (the stock font included), which stays valid.
bool deleteObject(HFONT font);
// The font a fresh device context draws with; owned by the layer.
HFONT stockFont();

struct TextMetrics {
  int32_t height;   // ascent + descent: the line height
  int32_t ascent;
  int32_t descent;
};
// Null `font` means the stock font.
TextMetrics textMetrics(HFONT font);

struct TextExtent {
  int32_t width;
  int32_t height;
};
// GetTextExtentExPointW: the extent of the first `length` characters.
// With `fit`, the number of characters whose extent stays within maxExtent;
// with `partialExtents` (room for `length` values), the extent after each
// character. False for a negative length or a missing text.
bool getTextExtentExPoint(HFONT font, const wchar_t* text, int32_t length, int32_t maxExtent, int32_t* fit,
                          int32_t* partialExtents, TextExtent* extent);

struct TextStyle {
  COLORREF textColor = 0;
  int backgroundMode = OPAQUE;  // OPAQUE fills each line's cell behind the text
  COLORREF backgroundColor = 0xFFFFFF;
};

// DrawTextW into `target`: `rect` is right/bottom-exclusive; length -1 means
// the text is NUL-terminated. Lines break at '\n' (a preceding '\r' is
// dropped); DT_WORDBREAK also breaks at spaces so that lines fit the width (a
// word wider than the rectangle stays whole); DT_SINGLELINE keeps one line, and
// only then do DT_VCENTER and DT_BOTTOM place it vertically. Without
// DT_NOPREFIX, '&' marks the next character ("&&" draws one '&'). Drawing is
// clipped to the rectangle (unless DT_NOCLIP) and to the bitmap. With
// DT_CALCRECT nothing is drawn and rect's right and bottom are set to the
// text's extent. Returns the height of the text, 0 on failure.
int32_t drawText(DibSection& target, HFONT font, const wchar_t* text, int32_t length, RECT* rect, UINT format,
                 const TextStyle& style);

}  // namespace plat
