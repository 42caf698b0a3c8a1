// PimSkinStore: one skin container ("SKINDAT" resource) — named images with
// their default screen position and colour key, turned into 24-bit pixels
// (blue, green, red) at load or on first use and handed out as cached
// PimBitmap objects.
//
// Container layout (little-endian): a 12-byte header ("SD", version 7,
// reserved, entry count); entry count x 108-byte entries (name[64], image
// slot, block offset, colour key, opacity, x, y, five reserved words); image
// blocks of a 44-byte header (share count, width, height, pixel format code,
// flags, stored size, ...) followed by the stored data. Pixel format codes:
// tens digit 1/2/3/4 = 1-bit, 8-bit grey, RGB565, 24-bit; units digit 1 =
// zlib stream.
//
// Damaged input: every offset, size and inflate result is checked. An entry
// whose block is unsound is dropped (its name reads as missing and is listed
// in damagedNames()); the rest of the container still loads. Image sizes are
// capped, so a lying header cannot make the store allocate absurd amounts.
//
// Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/PimBitmap.h"
#include "platform/wintypes.h"

class PimSkinStore {
 public:
  // Limits for one image and for all pixels of a store; the system's largest
  // picture is a 240 x 320 screen.
  static constexpr int32_t kMaxImageSide = 8192;
  static constexpr uint64_t kMaxImagePixels = 4096ull * 4096ull;
  static constexpr uint64_t kMaxStoreBytes = 512ull << 20;

  PimSkinStore();
  ~PimSkinStore();  // releases every image block once, then the cached bitmaps

  PimSkinStore(const PimSkinStore&) = delete;
  PimSkinStore& operator=(const PimSkinStore&) = delete;

  // Loads the "SKINDAT" resource `resourceId` of the module. Returns false,
  // with the store empty, when the resource is missing or its header is not
  // "SD" version 7. Loading again first empties the store.
  bool load(HINSTANCE instance, int resourceId);
  // Same from container bytes, which are copied (the span need not outlive
  // the call).
  bool load(std::span<const uint8_t> container);

  // When true (call before load), pixels are converted on first use instead
  // of at load. Default false.
  void setDeferredConversion(bool deferred) { deferredConversion_ = deferred; }
  bool deferredConversion() const { return deferredConversion_; }

  // The cached bitmap for the name, created on first request over the
  // store's pixels (24-bit, not owned by the bitmap). A missing name gives a
  // 0 x 0 bitmap without pixels, which draws nothing. Never null; the store
  // owns the bitmap.
  PimBitmap* getImage(std::string_view name);
  // The 24-bit pixels of the name (converting them if needed) and their size;
  // null, with the sizes untouched, for a missing name. Names sharing an image
  // share the pixels.
  uint8_t* getPixels(std::string_view name, int32_t& width, int32_t& height);
  // The entry's default position; false with `point` untouched when missing.
  bool getPosition(std::string_view name, POINT& point) const;
  // The entry's colour key (0xFFFFFFFF for none); false with `key` untouched
  // when missing.
  bool getColorKey(std::string_view name, COLORREF& key) const;

  // True when the name exists and its pixels are already 24-bit.
  bool converted(std::string_view name) const;
  // Every name of the store, in byte order.
  std::vector<std::string> names() const;
  size_t size() const { return entries_.size(); }
  // Names of entries dropped because their image was unsound (bad offset,
  // size or data), in the order they were found.
  const std::vector<std::string>& damagedNames() const { return damagedNames_; }

  HINSTANCE instance() const { return instance_; }
  int resourceId() const { return resourceId_; }

 private:
  struct ImageBlock;
  struct Entry {
    std::shared_ptr<ImageBlock> block;  // shared by every name that names it
    COLORREF colorKey = 0xFFFFFFFF;
    POINT position{0, 0};
  };

  void clear();
  bool parse(std::span<const uint8_t> container);
  std::shared_ptr<ImageBlock> readBlock(std::span<const uint8_t> container, uint32_t offset);
  bool convert(ImageBlock& block);
  // Drops every entry naming the block and lists them as damaged.
  void dropEntriesOf(const ImageBlock* block);

  std::map<std::string, Entry, std::less<>> entries_;
  // Declared after the entries so the bitmaps, which point into the blocks'
  // pixels, are destroyed first.
  std::map<std::string, std::unique_ptr<PimBitmap>, std::less<>> bitmaps_;
  std::vector<std::string> damagedNames_;
  uint64_t heldBytes_ = 0;
  bool deferredConversion_ = false;
  HINSTANCE instance_ = nullptr;
  int resourceId_ = 0;
};
