// PimBitmap: the framework's raster image. Pixels are either 16-bit RGB565
// (one little-endian word: red in bits 15-11, green 10-5, blue 4-0) or 24-bit
// (three bytes per pixel: blue, green, red). Rows are `stride` bytes apart and
// reached through a row table, so the primitives never compute addresses per
// pixel.
//
// Storage: a heap bitmap's pixels live in memory; a display bitmap lies over
// the frame buffer, whose address is obtained per operation (see
// PimFrameBuffer.h): primitives on it lock the frame buffer first and do
// nothing when no address is available.
//
// Ownership: a bitmap frees only pixels it allocated itself with allocate().
// Pixels handed in through the constructor, reset() or attach() stay the
// caller's; detach() gives them back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wintypes.h"

enum class PimStorage : int32_t {
  Display = 1,  // the display frame buffer
  Heap = 2,     // memory in the process
};

// A colour key with a non-zero top byte means "no transparent colour".
constexpr COLORREF kPimNoColorKey = 0xFF000000;
constexpr bool pimIsColorKey(COLORREF key) { return (key & 0xFF000000) == 0; }

// The conversions every format pair uses.
constexpr uint16_t pimPack565(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | ((blue & 0xFF) >> 3));
}
constexpr uint16_t pimPack565(COLORREF color) {
  return pimPack565(GetRValue(color), GetGValue(color), GetBValue(color));
}
constexpr uint32_t pimRed565(uint16_t pixel) { return (pixel >> 8) & 0xF8; }
constexpr uint32_t pimGreen565(uint16_t pixel) { return (pixel >> 3) & 0xFC; }
constexpr uint32_t pimBlue565(uint16_t pixel) { return (pixel & 0x1F) << 3; }

class PimBitmap {
 public:
  // An empty 0 x 0 heap bitmap without pixels; draws nothing.
  PimBitmap();
  // create: sets size and format, opacity 100, no colour key; builds the row
  // table when `pixels` is given (they are not copied and not owned).
  // `bytesPerPixel` is 2 or 3; negative sizes count as 0.
  PimBitmap(uint8_t* pixels, PimStorage storage, int32_t width, int32_t height, int32_t bytesPerPixel);
  // A heap bitmap of the given size with its own (uninitialised) pixels.
  static std::unique_ptr<PimBitmap> createHeap(int32_t width, int32_t height, int32_t bytesPerPixel);
  ~PimBitmap();  // destroy: release()

  PimBitmap(const PimBitmap&) = delete;
  PimBitmap& operator=(const PimBitmap&) = delete;

  // Takes new pixels and size, keeps colour key and opacity, rebuilds the row
  // table and returns the old pixel address. Owned pixels are freed first (and
  // null is returned for them), so nothing leaks.
  uint8_t* reset(uint8_t* pixels, PimStorage storage, int32_t width, int32_t height, int32_t bytesPerPixel);
  // Heap: allocates byteSize uninitialised bytes owned by the bitmap. Display:
  // takes the frame buffer's current address (the primitives take it again
  // whenever they draw). Returns false when no memory or no address is
  // available.
  bool allocate();
  // Replaces the pixel address without freeing it; returns the old one.
  // Owned pixels are freed instead (and null is returned).
  uint8_t* attach(uint8_t* address);
  // Gives up the pixels without freeing them (the bitmap keeps its size but
  // has no address afterwards, so it draws nothing).
  uint8_t* detach() { return attach(nullptr); }
  // Frees owned pixels, forgets the address and the row table.
  void release();

  // Returns the old key. Also updates the RGB565 form used by 16-bit sources.
  COLORREF setColorKey(COLORREF key);
  // Returns the old opacity. Values are clamped to 0..100.
  int32_t setOpacity(int32_t percent);

  // Pixel access; coordinates outside the bitmap are ignored (set) or read as
  // 0 (get). pixel() reads 24-bit bitmaps only and answers 0 for 16-bit ones.
  void setPixel(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);
  void setPixel(int32_t x, int32_t y, COLORREF color);
  void setPixelRaw(int32_t x, int32_t y, uint16_t value);  // 16-bit bitmaps
  COLORREF pixel(int32_t x, int32_t y) const;

  uint8_t* pixels() const { return pixels_; }
  // The row table; empty when the bitmap has no address.
  uint8_t* const* rows() const { return rows_.empty() ? nullptr : rows_.data(); }
  uint8_t* row(int32_t y) const { return rows_[static_cast<size_t>(y)]; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  uint32_t byteSize() const { return byteSize_; }
  COLORREF colorKey() const { return colorKey_; }
  bool hasColorKey() const { return pimIsColorKey(colorKey_); }
  uint16_t colorKeyNative() const { return colorKeyNative_; }
  int32_t opacity() const { return opacity_; }
  int32_t bytesPerPixel() const { return bytesPerPixel_; }
  int32_t stride() const { return stride_; }
  PimStorage storage() const { return storage_; }
  bool ownsPixels() const { return owned_ != nullptr; }
  // True when the bitmap has an address and at least one pixel.
  bool drawable() const { return pixels_ != nullptr && width_ > 0 && height_ > 0; }

 private:
  void setGeometry(PimStorage storage, int32_t width, int32_t height, int32_t bytesPerPixel);
  void rebuildRows();

  uint8_t* pixels_ = nullptr;
  std::vector<uint8_t*> rows_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t byteSize_ = 0;
  COLORREF colorKey_ = kPimNoColorKey;
  uint16_t colorKeyNative_ = 0;
  int32_t opacity_ = 100;
  int32_t bytesPerPixel_ = 3;
  int32_t stride_ = 0;
  PimStorage storage_ = PimStorage::Heap;
  std::unique_ptr<uint8_t[]> owned_;
};
