// PimPainter's text operations: bitmap-font text (drawText) and GDI text
// (drawTextGdi, drawTextGdiDefault), and GDI text measurement.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "graphics/PimFont.h"
#include "graphics/PimPainter.h"
#include "graphics/PimRaster.h"

namespace {

// The largest text box the bitmap-font path lays out: far beyond any display.
constexpr int64_t kLargestTextBox = 16384;

constexpr COLORREF kTransparentBackground = 0xFFFFFF;
constexpr COLORREF kNoBackground = 0xFF000000;

struct Word {
  std::wstring_view characters;
  int32_t width = 0;   // line feeds not counted
  int32_t spaces = 0;  // spaces that follow the word
};

std::vector<Word> splitWords(std::wstring_view text, const PimFont& font) {
  std::vector<Word> words;
  size_t index = 0;
  while (index < text.size() && text[index] == L' ') ++index;
  while (index < text.size()) {
    const size_t start = index;
    while (index < text.size() && text[index] != L' ') ++index;
    Word word;
    word.characters = text.substr(start, index - start);
    for (wchar_t character : word.characters) {
      RECT rect;
      if (character != L'\n' && font.glyphRect(character, &rect)) word.width += rect.right - rect.left;
    }
    while (index < text.size() && text[index] == L' ') {
      ++word.spaces;
      ++index;
    }
    words.push_back(word);
  }
  return words;
}

void fillWith(PimBitmap& bitmap, COLORREF color) {
  pimFill(bitmap, 0, 0, bitmap.width() - 1, bitmap.height() - 1, static_cast<uint8_t>(GetRValue(color)),
          static_cast<uint8_t>(GetGValue(color)), static_cast<uint8_t>(GetBValue(color)));
}

// Lays words out line by line into `layout`; one width per band of glyph
// height. Returns the pen's final row.
class TextLayout {
 public:
  TextLayout(PimBitmap& layout, PimFont& font, int32_t lineHeight)
      : layout_(layout),
        font_(font),
        image_(*font.image()),
        width_(layout.width()),
        height_(layout.height()),
        lineHeight_(lineHeight),
        lineWidths_(static_cast<size_t>(layout.height() / lineHeight + 1), 0) {
    hasSpace_ = font.hasGlyph(L' ');
    if (hasSpace_) font.glyphRect(L' ', &space_);
  }

  void run(const std::vector<Word>& words) {
    for (const Word& word : words) {
      if (y_ + lineHeight_ > height_) break;
      bool broken = false;
      if (word.width >= width_) {
        broken = true;
        // A line feed has no place here: it draws as a blank like any
        // character without a glyph.
        for (wchar_t character : word.characters) {
          RECT glyph;
          if (!font_.glyphRect(character, &glyph)) continue;
          // An empty line keeps even a glyph wider than the rectangle.
          if (x_ > 0 && x_ + (glyph.right - glyph.left) >= width_) newLine();
          if (y_ + lineHeight_ > height_) break;
          drawGlyph(glyph);
        }
      } else {
        if (x_ + word.width >= width_) newLine();
        for (wchar_t character : word.characters) {
          if (character == L'\n') {
            newLine();
            continue;
          }
          RECT glyph;
          if (font_.glyphRect(character, &glyph)) drawGlyph(glyph);
        }
      }
      const int32_t spaces = broken ? 1 : word.spaces;
      if (hasSpace_ && spaces > 0 && x_ + spaces * (space_.right - space_.left) < width_) {
        for (int32_t i = 0; i < spaces; ++i) drawGlyph(space_);
      }
      setLineWidth();
    }
  }

  int32_t y() const { return y_; }
  int32_t lineWidth(int32_t line) const {
    return line >= 0 && static_cast<size_t>(line) < lineWidths_.size() ? lineWidths_[static_cast<size_t>(line)] : 0;
  }

 private:
  // A new line always moves down by a whole line, even past the bottom:
  // text that does not fit is then cut instead of drawn over the last line.
  void newLine() {
    setLineWidth();
    x_ = 0;
    y_ += lineHeight_;
  }

  void setLineWidth() {
    const int32_t line = y_ / lineHeight_;
    if (static_cast<size_t>(line) < lineWidths_.size()) lineWidths_[static_cast<size_t>(line)] = x_;
  }

  void drawGlyph(const RECT& glyph) {
    const int32_t glyphWidth = glyph.right - glyph.left;
    if (y_ + lineHeight_ <= height_ && glyphWidth > 0) {
      pimCopyKeyed(layout_, x_, y_, x_ + glyphWidth - 1, y_ + lineHeight_ - 1, image_, glyph.left, glyph.top,
                   kPimRotateNone);
    }
    x_ += glyphWidth;
  }

  PimBitmap& layout_;
  PimFont& font_;
  PimBitmap& image_;
  int32_t width_;
  int32_t height_;
  int32_t lineHeight_;
  std::vector<int32_t> lineWidths_;
  bool hasSpace_ = false;
  RECT space_{0, 0, 0, 0};
  int32_t x_ = 0;
  int32_t y_ = 0;
};

// Copies line `line` of the layout (its first `width` columns) to (x, y).
void placeLine(PimBitmap& output, PimBitmap& layout, int32_t line, int32_t width, int32_t lineHeight, int32_t x,
               int32_t y) {
  if (width <= 0) return;
  pimCopy(output, x, y, x + width - 1, y + lineHeight - 1, layout, 0, line * lineHeight, kPimRotateNone);
}

}  // namespace

void PimPainter::drawText(std::wstring_view text, const RECT& rect, UINT format, PimFont* font, int32_t opacity,
                          COLORREF background) {
  // 64 bits: an extreme rectangle's width does not fit 32. The text is laid
  // out in bitmaps of the rectangle's size, so one beyond any display is
  // refused rather than allocated.
  const int64_t wideWidth = int64_t{rect.right} - rect.left + 1;
  const int64_t wideHeight = int64_t{rect.bottom} - rect.top + 1;
  if (font == nullptr || font->image() == nullptr || wideWidth <= 0 || wideHeight <= 0 ||
      wideWidth > kLargestTextBox || wideHeight > kLargestTextBox)
    return;
  const int32_t width = static_cast<int32_t>(wideWidth);
  const int32_t height = static_cast<int32_t>(wideHeight);
  PimBitmap& image = *font->image();
  const int32_t lineHeight = image.height();
  if (lineHeight <= 0 || image.bytesPerPixel() != 3 || !image.drawable()) return;

  std::unique_ptr<PimBitmap> layout = PimBitmap::createHeap(width, height, 3);
  std::unique_ptr<PimBitmap> output = PimBitmap::createHeap(width, height, 3);
  if (!layout || !output || !layout->drawable() || !output->drawable()) return;
  const COLORREF fill = background == kTransparentBackground ? font->colorKey() : background;
  fillWith(*layout, fill);
  fillWith(*output, fill);
  image.setColorKey(font->colorKey());

  TextLayout lines(*layout, *font, lineHeight);
  lines.run(splitWords(text, *font));

  int32_t textHeight = lines.y() + lineHeight;
  if (textHeight > height) textHeight = lines.y();
  textHeight = std::min(textHeight, height / lineHeight * lineHeight);
  const int32_t lineCount = textHeight / lineHeight;
  const int32_t spare = height - textHeight;
  const int32_t gap = (spare + 1) / (lineCount + 1);
  auto centred = [&](int32_t line) { return (width - lines.lineWidth(line)) / 2; };
  auto right = [&](int32_t line) { return width - lines.lineWidth(line); };

  switch (format) {
    case 1:
      for (int32_t k = 0; k < lineCount; ++k) {
        placeLine(*output, *layout, k, lines.lineWidth(k), lineHeight, centred(k), k * lineHeight);
      }
      break;
    case 2:
      for (int32_t k = 0; k < lineCount; ++k) {
        placeLine(*output, *layout, k, lines.lineWidth(k), lineHeight, right(k), k * lineHeight);
      }
      break;
    case 4:
      for (int32_t k = 0; k < lineCount; ++k) {
        placeLine(*output, *layout, k, lines.lineWidth(k), lineHeight, 0, gap * (k + 1) + k * lineHeight);
      }
      break;
    case 5:
    case 6:
      for (int32_t k = 0; k < lineCount && lines.lineWidth(k) != 0; ++k) {
        placeLine(*output, *layout, k, lines.lineWidth(k), lineHeight, format == 5 ? centred(k) : right(k),
                  gap * (k + 1) + k * lineHeight);
      }
      break;
    case 8:
      pimCopy(*output, 0, spare, width - 1, height - 1, *layout, 0, 0, kPimRotateNone);
      break;
    case 9:
      for (int32_t k = 0; k < lineCount; ++k) {
        placeLine(*output, *layout, k, lines.lineWidth(k), lineHeight, centred(k),
                  height - (lineCount - k) * lineHeight);
      }
      break;
    case 32:
      placeLine(*output, *layout, 0, lines.lineWidth(0), lineHeight, 0, 0);
      break;
    case 34:
      placeLine(*output, *layout, 0, lines.lineWidth(0), lineHeight, right(0), 0);
      break;
    case 40:
      placeLine(*output, *layout, 0, lines.lineWidth(0), lineHeight, 0, height - lineHeight);
      break;
    default:
      pimCopy(*output, 0, 0, width - 1, height - 1, *layout, 0, 0, kPimRotateNone);
      break;
  }

  drawImage(rect.left, rect.top, width, height, output.get(), 0, 0, font->colorKey(), opacity, kPimRotateNone);
}

namespace {

// The text drawn on the GDI path, into a section of the rectangle's size and
// from there into the canvas, limited to the clip.
int32_t drawGdi(PimBitmap& canvas, const RECT& clip, std::wstring_view text, const RECT& rect, UINT format,
                HFONT font, COLORREF textColor, int32_t textOpacity, COLORREF background, int32_t backgroundOpacity) {
  if (int64_t{rect.right} < rect.left || int64_t{rect.bottom} < rect.top || canvas.bytesPerPixel() != 3 ||
      !canvas.drawable())
    return 0;
  textOpacity = std::clamp(textOpacity, 0, 100);
  backgroundOpacity = std::clamp(backgroundOpacity, 0, 100);
  format |= DT_WORDBREAK;

  // The part of the rectangle inside both the clip and the canvas.
  const int32_t left = std::max({rect.left, clip.left, 0});
  const int32_t top = std::max({rect.top, clip.top, 0});
  const int32_t right = std::min({rect.right, clip.right, canvas.width() - 1});
  const int32_t bottom = std::min({rect.bottom, clip.bottom, canvas.height() - 1});

  const bool visible = left <= right && top <= bottom;
  // Only that part is drawn, in a section of its size (one pixel when none
  // shows, for the height the text takes): the rectangle itself may be far
  // larger than any canvas. The text is placed by the rectangle, given in the
  // section's coordinates (64-bit differences, kept to 32 bits).
  plat::DibSection section(visible ? right - left + 1 : 1, visible ? bottom - top + 1 : 1);
  auto relative = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
  const int32_t originX = visible ? left : 0, originY = visible ? top : 0;
  RECT area{relative(int64_t{rect.left} - originX), relative(int64_t{rect.top} - originY),
            relative(int64_t{rect.right} - originX), relative(int64_t{rect.bottom} - originY)};
  const int32_t width = section.width(), height = section.height();

  if (backgroundOpacity == 0) {
    for (int32_t y = top; visible && y <= bottom; ++y) {
      std::copy_n(canvas.row(y) + left * 3, (right - left + 1) * 3, section.row(y - top));
    }
    const int32_t textHeight = plat::drawText(section, font, text.data(), static_cast<int32_t>(text.size()), &area,
                                              format, {textColor, TRANSPARENT, 0});
    for (int32_t y = top; visible && y <= bottom; ++y) {
      std::copy_n(section.row(y - top), (right - left + 1) * 3, canvas.row(y) + left * 3);
    }
    return textHeight;
  }

  const COLORREF fill = background == kNoBackground
                            ? RGB(255 - GetRValue(textColor), 255 - GetGValue(textColor), 255 - GetBValue(textColor))
                            : (background & 0xFFFFFF);
  const uint8_t fillBlue = static_cast<uint8_t>(GetBValue(fill));
  const uint8_t fillGreen = static_cast<uint8_t>(GetGValue(fill));
  const uint8_t fillRed = static_cast<uint8_t>(GetRValue(fill));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* pixel = section.row(y);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      pixel[0] = fillBlue;
      pixel[1] = fillGreen;
      pixel[2] = fillRed;
    }
  }
  const int32_t textHeight = plat::drawText(section, font, text.data(), static_cast<int32_t>(text.size()), &area,
                                            format, {textColor, OPAQUE, fill});
  for (int32_t y = top; visible && y <= bottom; ++y) {
    const uint8_t* source = section.row(y - top);
    uint8_t* destination = canvas.row(y) + left * 3;
    for (int32_t x = left; x <= right; ++x, source += 3, destination += 3) {
      const bool isFill = source[0] == fillBlue && source[1] == fillGreen && source[2] == fillRed;
      const int32_t weight = isFill ? backgroundOpacity : textOpacity;
      for (int channel = 0; channel < 3; ++channel) {
        destination[channel] =
            static_cast<uint8_t>((destination[channel] * (100 - weight) + source[channel] * weight) / 100);
      }
    }
  }
  return textHeight;
}

}  // namespace

int32_t PimPainter::drawTextGdi(std::wstring_view text, const RECT& rect, UINT format, HFONT font,
                                COLORREF textColor, int32_t textOpacity, COLORREF background,
                                int32_t backgroundOpacity) {
  return drawGdi(canvas(), clip(), text, rect, format, font, textColor, textOpacity, background, backgroundOpacity);
}

int32_t PimPainter::drawTextGdiDefault(std::wstring_view text, const RECT& rect, UINT format, COLORREF textColor,
                                       int32_t textOpacity, COLORREF background, int32_t backgroundOpacity) {
  return drawGdi(canvas(), clip(), text, rect, format, nullptr, textColor, textOpacity, background,
                 backgroundOpacity);
}

bool measureTextGdi(HFONT font, const wchar_t* text, int32_t length, int32_t* width, int32_t* height) {
  plat::TextExtent extent{};
  if (!plat::getTextExtentExPoint(font, text, length, 0, nullptr, nullptr, &extent)) return false;
  if (width) *width = extent.width;
  if (height) *height = extent.height;
  return true;
}
