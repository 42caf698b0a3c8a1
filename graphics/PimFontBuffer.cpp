/*
 * Builds a font from a glyph strip and its alphabet. Both constructors store the image, alphabet
 * and colours, then call build(), which fills the inherited glyph map from the strip's top row.
 */
#include "graphics/PimFontBuffer.h"

#include "graphics/PimBitmap.h"

PimFontBuffer::PimFontBuffer(PimBitmap* image, std::string_view alphabet, COLORREF separatorColor,
                             COLORREF colorKey) {
  image_ = image;
  alphabet_.reserve(alphabet.size());
  // Each byte goes through unsigned char, so bytes 0x80 to 0xFF become U+0080 to U+00FF rather
  // than negative values.
  for (char character : alphabet) alphabet_.push_back(static_cast<wchar_t>(static_cast<unsigned char>(character)));
  separatorColor_ = separatorColor;
  colorKey_ = colorKey;
  build();
}

PimFontBuffer::PimFontBuffer(PimBitmap* image, std::wstring_view alphabet, COLORREF separatorColor,
                             COLORREF colorKey)
    : alphabet_(alphabet) {
  image_ = image;
  separatorColor_ = separatorColor;
  colorKey_ = colorKey;
  build();
}

PimFontBuffer::~PimFontBuffer() = default;

void PimFontBuffer::build() {
  // Only a drawable 24-bit heap bitmap is scanned; otherwise the glyph map stays empty and
  // glyphRect fails for every character.
  if (image_ == nullptr || image_->bytesPerPixel() != 3 || image_->storage() != PimStorage::Heap ||
      !image_->drawable()) {
    return;
  }
  glyphs_ = pimScanGlyphStrip(image_->row(0), image_->width(), image_->height(), alphabet_, separatorColor_);
}
