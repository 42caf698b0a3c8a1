/*
 * Reads a container of named images into memory and hands out their pixels as 24-bit data. parse
 * collects the entry table per name, then reads each image block once per distinct offset, so
 * names sharing a picture share one ImageBlock through shared pointers. Blocks are converted to
 * 24-bit either during parse or on the first getPixels, and every allocation is counted in
 * heldBytes_ against kMaxStoreBytes. Names whose entry or block fails go to damagedNames_ instead
 * of entries_. getImage wraps pixels in cached PimBitmaps that point into block data, which is why
 * clear drops bitmaps before entries.
 */
#include "graphics/PimSkinStore.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Offsets used below: in the header, version at byte 2 and count at byte 8; in each entry, a
// zero-terminated name in the first 64 bytes, block offset at 68, colour key at 72 and position at
// 80 and 84.
constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 108;
constexpr size_t kNameSize = 64;
constexpr size_t kImageHeaderSize = 44;
constexpr uint16_t kVersion = 7;

// Little-endian, whatever the host byte order.
uint32_t read32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The tens digit picks the pixel kind and a units digit of 1 means zlib-compressed data, as
// rowBytes and convert read it.
bool isKnownFormat(uint32_t format) {
  switch (format) {
    case 10: case 11: case 20: case 21: case 30: case 31: case 40: case 41:
      return true;
    default:
      return false;
  }
}

// Bytes of one stored row for a pixel format code.
uint64_t rowBytes(uint32_t format, uint64_t width) {
  // For example, format 10 with width 10 stores (10 + 7) / 8 = 2 bytes per row.
  switch (format / 10) {
    case 1: return (width + 7) / 8;
    case 2: return width;
    case 3: return width * 2;
    default: return width * 3;
  }
}

// Reads each pixel as a little-endian word; output byte 0 takes the low 5 bits, byte 1 the middle
// 6 and byte 2 the top 5, so word 0xFFFF becomes 0xF8, 0xFC, 0xF8.
void expandRgb565(const uint8_t* source, uint8_t* destination, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, source += 2, destination += 3) {
    uint32_t word = source[0] | static_cast<uint32_t>(source[1]) << 8;
    destination[0] = static_cast<uint8_t>(word << 3);
    destination[1] = static_cast<uint8_t>((word >> 3) & 0xFC);
    destination[2] = static_cast<uint8_t>((word >> 8) & 0xF8);
  }
}

void expandGrey(const uint8_t* source, uint8_t* destination, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, destination += 3)
    destination[0] = destination[1] = destination[2] = source[i];
}

// Rows are padded to whole bytes and bits run from the most significant one; a set bit gives 0xFF
// in all three bytes, a clear bit 0x00.
void expandBits(const uint8_t* source, uint8_t* destination, size_t width, size_t height) {
  const size_t stride = (width + 7) / 8;
  for (size_t y = 0; y < height; ++y, source += stride)
    for (size_t x = 0; x < width; ++x, destination += 3) {
      uint8_t value = (source[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
      destination[0] = destination[1] = destination[2] = value;
    }
}

}  // namespace

// An image block in memory: the fields of its 44-byte header the store uses,
// and the data — as stored until converted, 24-bit pixels afterwards.
struct PimSkinStore::ImageBlock {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  // Taken from header byte 19; only then does parse convert the block itself instead of leaving it
  // to getPixels.
  bool convertAtLoad = false;
  bool unconverted = false;
  // Set when conversion fails; a broken block is never converted again and its names are reported
  // as damaged.
  bool broken = false;
  uint64_t size = 0;  // bytes in data
  std::unique_ptr<uint8_t[]> data;
};

PimSkinStore::PimSkinStore() = default;

PimSkinStore::~PimSkinStore() { clear(); }

void PimSkinStore::clear() {
  // Bitmaps first: they point into the blocks, which the entries' shared
  // pointers release once the last name naming each is gone.
  bitmaps_.clear();
  entries_.clear();
  damagedNames_.clear();
  heldBytes_ = 0;
}

bool PimSkinStore::load(std::span<const uint8_t> container) {
  // Clearing again after a failed parse leaves the store empty rather than half filled; parse
  // fails only on a bad header, while bad entries or blocks merely land in damagedNames_.
  clear();
  if (!parse(container)) {
    clear();
    return false;
  }
  return true;
}

bool PimSkinStore::parse(std::span<const uint8_t> container) {
  if (container.size() < kHeaderSize) return false;
  const uint8_t* bytes = container.data();
  if (bytes[0] != 'S' || bytes[1] != 'D') return false;
  if ((bytes[2] | bytes[3] << 8) != kVersion) return false;

  // A count larger than the table that fits is truncated to what is there.
  uint64_t count = std::min<uint64_t>(read32(bytes + 8), (container.size() - kHeaderSize) / kEntrySize);
  // Entries are gathered by name first, so duplicate names collapse before any block is read.
  struct RawEntry {
    uint32_t offset;
    Entry entry;
  };
  std::map<std::string, RawEntry, std::less<>> raw;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* field = bytes + kHeaderSize + i * kEntrySize;
    // The name must end within its 64 bytes.
    const void* end = std::memchr(field, 0, kNameSize);
    if (!end) {
      // Without its terminator the name cannot be trusted; keep a readable
      // stand-in for the report.
      damagedNames_.push_back("#" + std::to_string(i));
      continue;
    }
    std::string name(reinterpret_cast<const char*>(field), static_cast<const uint8_t*>(end) - field);
    RawEntry& slot = raw[name];  // a later entry of the same name replaces an earlier one
    slot.offset = read32(field + 68);
    slot.entry.colorKey = read32(field + 72);
    slot.entry.position.x = static_cast<LONG>(read32(field + 80));
    slot.entry.position.y = static_cast<LONG>(read32(field + 84));
  }

  // Blocks are found by offset: names that share a picture name one block,
  // read and converted once.
  std::map<uint32_t, std::shared_ptr<ImageBlock>> blocks;
  // The blocks map also caches a null result, so an unreadable offset is read once and reported
  // for every name that uses it.
  for (auto& [name, item] : raw) {
    auto found = blocks.find(item.offset);
    std::shared_ptr<ImageBlock> block;
    if (found != blocks.end()) {
      block = found->second;
    } else {
      block = readBlock(container, item.offset);
      // A failed conversion marks the shared block broken, so every later name with the same
      // offset is reported as damaged too.
      if (block && !deferredConversion_ && block->convertAtLoad && block->unconverted && !convert(*block))
        block->broken = true;
      blocks.emplace(item.offset, block);
    }
    if (!block || block->broken) {
      damagedNames_.push_back(name);
      continue;
    }
    item.entry.block = std::move(block);
    entries_.emplace(name, std::move(item.entry));
  }
  return true;
}

std::shared_ptr<PimSkinStore::ImageBlock> PimSkinStore::readBlock(std::span<const uint8_t> container,
                                                                   uint32_t offset) {
  // Testing offset against the size first keeps the subtraction from wrapping.
  if (offset > container.size() || container.size() - offset < kImageHeaderSize) return nullptr;
  const uint8_t* header = container.data() + offset;
  auto block = std::make_shared<ImageBlock>();
  block->width = read32(header + 4);
  block->height = read32(header + 8);
  block->format = read32(header + 12);
  block->convertAtLoad = header[19] == 1;
  block->unconverted = read32(header + 20) == 1;
  const uint64_t width = block->width, height = block->height;
  // Sizes are multiplied in 64 bits from 32-bit fields, so the limit checks cannot wrap.
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels || !isKnownFormat(block->format))
    return nullptr;

  const uint64_t pixelBytes = width * height * 3;
  // Already 24-bit data is sized as width * height * 3, for example 4 x 2 pixels take 24 bytes;
  // for format 40 the stored size field is not consulted.
  if (block->format == 40 || !block->unconverted) {
    // Already 24-bit: the data must hold every pixel.
    block->size = pixelBytes;
    if (block->format != 40) {
      uint64_t stored = read32(header + 24);
      if (stored < pixelBytes) return nullptr;
    }
    block->unconverted = false;
  } else {
    block->size = read32(header + 24);
    const bool compressed = block->format % 10 == 1;
    // A compressed size can only be checked once it has been inflated in convert.
    if (!compressed && block->size < rowBytes(block->format, width) * height) return nullptr;
  }
  const uint64_t available = container.size() - offset - kImageHeaderSize;
  // The cap counts every byte the store holds, checked before copying.
  if (block->size > available || heldBytes_ + block->size > kMaxStoreBytes) return nullptr;
  // At least one byte is allocated.
  block->data = std::make_unique_for_overwrite<uint8_t[]>(std::max<uint64_t>(block->size, 1));
  std::memcpy(block->data.get(), header + kImageHeaderSize, block->size);
  heldBytes_ += block->size;
  return block;
}

bool PimSkinStore::convert(ImageBlock& block) {
  if (!block.unconverted) return true;
  const uint64_t width = block.width, height = block.height, pixels = width * height;
  const uint64_t pixelBytes = pixels * 3;
  const uint64_t rawSize = rowBytes(block.format, width) * height;
  const bool compressed = block.format % 10 == 1;

  std::unique_ptr<uint8_t[]> inflated;
  const uint8_t* source = block.data.get();
  if (compressed) {
    // The cap is checked before inflating, so a small compressed block cannot grow past the limit.
    if (heldBytes_ + rawSize > kMaxStoreBytes) return false;
    inflated = std::make_unique_for_overwrite<uint8_t[]>(rawSize);
    uLongf inflatedSize = static_cast<uLongf>(rawSize);
    // The inflated data must be exactly the expected size, not just fit.
    if (uncompress(inflated.get(), &inflatedSize, block.data.get(), static_cast<uLong>(block.size)) != Z_OK ||
        inflatedSize != rawSize)
      return false;
    source = inflated.get();
    // For format 41 rowBytes gives width * 3, so the inflated data is already 24-bit pixels and
    // needs no expansion.
    if (block.format == 41) {
      heldBytes_ += rawSize;
      block.data = std::move(inflated);
      block.size = rawSize;
      block.unconverted = false;
      return true;
    }
  }

  if (heldBytes_ + pixelBytes > kMaxStoreBytes) return false;
  auto converted = std::make_unique_for_overwrite<uint8_t[]>(pixelBytes);
  switch (block.format / 10) {
    case 1: expandBits(source, converted.get(), width, height); break;
    case 2: expandGrey(source, converted.get(), pixels); break;
    case 3: expandRgb565(source, converted.get(), pixels); break;
    default: std::memcpy(converted.get(), source, pixelBytes); break;  // 40 with the flag still set
  }
  heldBytes_ += pixelBytes;
  block.data = std::move(converted);
  block.size = pixelBytes;
  block.unconverted = false;
  return true;
}

// Every name sharing the block moves to damagedNames_, so later lookups of those names fail with
// not-found.
void PimSkinStore::dropEntriesOf(const ImageBlock* block) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.block.get() == block) {
      damagedNames_.push_back(it->first);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

uint8_t* PimSkinStore::getPixels(std::string_view name, int32_t& width, int32_t& height) {
  auto found = entries_.find(name);
  if (found == entries_.end()) return nullptr;
  std::shared_ptr<ImageBlock> block = found->second.block;  // keeps it alive through a drop
  // Conversion happens here on first use when parse left it.
  if (block->unconverted && !convert(*block)) {
    block->broken = true;
    dropEntriesOf(block.get());
    return nullptr;
  }
  width = static_cast<int32_t>(block->width);
  height = static_cast<int32_t>(block->height);
  return block->data.get();
}

PimBitmap* PimSkinStore::getImage(std::string_view name) {
  // A name that failed is cached as an empty bitmap, so later calls return that same bitmap
  // without retrying.
  auto cached = bitmaps_.find(name);
  if (cached != bitmaps_.end()) return cached->second.get();
  int32_t width = 0, height = 0;
  uint8_t* pixels = getPixels(name, width, height);
  // The bitmap points into the block's data at 3 bytes per pixel, so the block must outlive it.
  auto bitmap = pixels ? std::make_unique<PimBitmap>(pixels, PimStorage::Heap, width, height, 3)
                       : std::make_unique<PimBitmap>();
  return bitmaps_.emplace(std::string(name), std::move(bitmap)).first->second.get();
}

bool PimSkinStore::getPosition(std::string_view name, POINT& point) const {
  auto found = entries_.find(name);
  if (found == entries_.end()) return false;
  point = found->second.position;
  return true;
}

bool PimSkinStore::getColorKey(std::string_view name, COLORREF& key) const {
  auto found = entries_.find(name);
  if (found == entries_.end()) return false;
  key = found->second.colorKey;
  return true;
}

bool PimSkinStore::converted(std::string_view name) const {
  auto found = entries_.find(name);
  // False both for unknown names and for blocks still awaiting conversion.
  return found != entries_.end() && !found->second.block->unconverted;
}

std::vector<std::string> PimSkinStore::names() const {
  std::vector<std::string> result;
  result.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) result.push_back(name);
  return result;
}
