/*
 * Holds a raster's geometry, its pixel address and a table with the start of each row. setGeometry
 * validates the size and format first. The address then comes from the caller, from its own
 * allocation or from the frame buffer, and every change of address rebuilds the row table. The
 * pixel setters and getters reach pixels through that table and check bounds first.
 */
#include "graphics/PimBitmap.h"

#include <algorithm>
#include <new>

#include "graphics/PimFrameBuffer.h"

PimBitmap::PimBitmap() { setGeometry(PimStorage::Heap, 0, 0, 3); }

PimBitmap::PimBitmap(uint8_t* pixels, PimStorage storage, int32_t width, int32_t height, int32_t bytesPerPixel) {
  setGeometry(storage, width, height, bytesPerPixel);
  pixels_ = pixels;
  rebuildRows();
}

std::unique_ptr<PimBitmap> PimBitmap::createHeap(int32_t width, int32_t height, int32_t bytesPerPixel) {
  auto bitmap = std::make_unique<PimBitmap>(nullptr, PimStorage::Heap, width, height, bytesPerPixel);
  bitmap->allocate();
  return bitmap;
}

PimBitmap::~PimBitmap() { release(); }

void PimBitmap::setGeometry(PimStorage storage, int32_t width, int32_t height, int32_t bytesPerPixel) {
  storage_ = storage;
  // Any value other than 2 is treated as 3 bytes per pixel.
  bytesPerPixel_ = bytesPerPixel == 2 ? 2 : 3;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // Sizes whose byte count does not fit the 32-bit size field are refused
  // rather than wrapped, so no primitive can run past a short buffer.
  uint64_t bytes = static_cast<uint64_t>(width_) * static_cast<uint64_t>(bytesPerPixel_) * static_cast<uint64_t>(height_);
  // For example, 100000 x 50000 at 3 bytes needs 15 billion bytes and becomes 0 x 0. The stride
  // limit keeps width times bytes per pixel inside int32_t.
  if (bytes > 0xFFFFFFFFu || static_cast<uint64_t>(width_) * static_cast<uint64_t>(bytesPerPixel_) > 0x7FFFFFFFu) {
    width_ = 0;
    height_ = 0;
    bytes = 0;
  }
  stride_ = width_ * bytesPerPixel_;
  byteSize_ = static_cast<uint32_t>(bytes);
  // Recomputed because the colour key survives a reset() of the geometry.
  colorKeyNative_ = pimPack565(colorKey_);
}

void PimBitmap::rebuildRows() {
  rows_.clear();
  if (pixels_ == nullptr) return;
  rows_.resize(static_cast<size_t>(height_));
  // Row y starts at y * stride; a bitmap without an address keeps an empty table.
  for (int32_t y = 0; y < height_; ++y) rows_[static_cast<size_t>(y)] = pixels_ + static_cast<size_t>(y) * static_cast<size_t>(stride_);
}

uint8_t* PimBitmap::reset(uint8_t* pixels, PimStorage storage, int32_t width, int32_t height, int32_t bytesPerPixel) {
  // Owned pixels are freed by the next line, so their address is not handed back.
  uint8_t* old = owned_ ? nullptr : pixels_;
  owned_.reset();
  setGeometry(storage, width, height, bytesPerPixel);
  pixels_ = pixels;
  rebuildRows();
  return old;
}

bool PimBitmap::allocate() {
  if (storage_ == PimStorage::Display) {
    owned_.reset();
    // Only the address is wanted: a lock taken here is given back at once,
    // so the frame buffer is not left locked (and unpresented) behind it.
    const bool wasLocked = pimFrameBufferLocked();
    pixels_ = pimLockFrameBuffer();
    if (!wasLocked) pimUnlockFrameBuffer();
    rebuildRows();
    return pixels_ != nullptr;
  }
  // At least one byte is requested, so even a 0 x 0 bitmap gets an address. The nothrow form gives
  // null on failure, and allocate() then returns false.
  owned_.reset(new (std::nothrow) uint8_t[std::max<uint32_t>(byteSize_, 1)]);
  pixels_ = owned_.get();
  rebuildRows();
  return pixels_ != nullptr;
}

uint8_t* PimBitmap::attach(uint8_t* address) {
  uint8_t* old = owned_ ? nullptr : pixels_;
  owned_.reset();
  pixels_ = address;
  rebuildRows();
  return old;
}

void PimBitmap::release() {
  owned_.reset();
  pixels_ = nullptr;
  rows_.clear();
  // Gives back the memory of the row table too, not only its entries.
  rows_.shrink_to_fit();
}

COLORREF PimBitmap::setColorKey(COLORREF key) {
  COLORREF old = colorKey_;
  colorKey_ = key;
  colorKeyNative_ = pimPack565(key);
  return old;
}

int32_t PimBitmap::setOpacity(int32_t percent) {
  int32_t old = opacity_;
  opacity_ = std::clamp(percent, 0, 100);
  return old;
}

void PimBitmap::setPixel(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
  if (pixels_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = row(y) + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel_);
  if (bytesPerPixel_ == 3) {
    p[0] = blue;
    p[1] = green;
    p[2] = red;
  } else {
    // Pure red (255, 0, 0) packs to 0xF800 and is stored as the bytes 0x00, 0xF8.
    uint16_t value = pimPack565(red, green, blue);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
  }
}

void PimBitmap::setPixel(int32_t x, int32_t y, COLORREF color) {
  setPixel(x, y, static_cast<uint8_t>(GetRValue(color)), static_cast<uint8_t>(GetGValue(color)),
           static_cast<uint8_t>(GetBValue(color)));
}

// Writes the RGB565 word as given and does nothing on 24-bit bitmaps.
void PimBitmap::setPixelRaw(int32_t x, int32_t y, uint16_t value) {
  if (pixels_ == nullptr || bytesPerPixel_ != 2 || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = row(y) + static_cast<size_t>(x) * 2;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

COLORREF PimBitmap::pixel(int32_t x, int32_t y) const {
  if (pixels_ == nullptr || bytesPerPixel_ != 3 || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = row(y) + static_cast<size_t>(x) * 3;
  return RGB(p[2], p[1], p[0]);
}
