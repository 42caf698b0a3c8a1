/*
 * Turns entries and RGBA pictures into the bytes of one skin container. buildContainer first
 * checks and sorts the entries. It then groups them by picture index, so each picture is
 * flattened, compressed and stored once, along with a count of the entries sharing it. The entry
 * table is reserved right after the header and left zeroed while the image blocks are appended,
 * because each entry records its block's offset, which is known only once the block is placed; the
 * table is filled last. Multi-byte fields go through put32 in little-endian order.
 */
#include "tools/skintool/SkinContainerWriter.h"

#include <zlib.h>

#include <algorithm>
#include <map>

namespace skintool {

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 108;
constexpr size_t kImageHeaderSize = 44;
constexpr uint32_t kPixelFormatRgb565Zlib = 31;

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  // Little-endian: 0x12345678 is stored as the bytes 78 56 34 12.
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool hasSeeThroughPixels(const RgbaPicture& picture) {
  // Checks only every fourth byte, each pixel's alpha; any value below 255 counts as see-through.
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    if (picture.pixels[i] != 255) return true;
  return false;
}

}  // namespace

std::vector<uint16_t> flattenToRgb565(const RgbaPicture& picture, uint32_t colorKey) {
  const bool keyed = colorKey != 0xFFFFFFFF;
  // The key's low byte is red, then green, then blue, so it packs into the same RGB565 word as a
  // pixel of that colour.
  const uint16_t keyWord = packRgb565(colorKey & 0xFF, (colorKey >> 8) & 0xFF, (colorKey >> 16) & 0xFF);
  std::vector<uint16_t> words(static_cast<size_t>(picture.width) * picture.height);
  const uint8_t* source = picture.pixels.data();
  for (size_t i = 0; i < words.size(); ++i, source += 4) {
    uint8_t red = source[0], green = source[1], blue = source[2], alpha = source[3];
    if (keyed) {
      // Alpha below 128 becomes exactly the key word; other pixels keep their colour and their
      // alpha is dropped.
      words[i] = alpha < 128 ? keyWord : packRgb565(red, green, blue);
    } else {
      // Composites over black with rounding: a channel of 200 at alpha 128 gives (25600 + 127) /
      // 255 = 100.
      auto over = [alpha](uint8_t channel) { return static_cast<uint8_t>((channel * alpha + 127) / 255); };
      words[i] = packRgb565(over(red), over(green), over(blue));
    }
  }
  return words;
}

std::optional<std::vector<uint8_t>> buildContainer(const std::vector<ContainerEntry>& entries,
                                                   const std::vector<RgbaPicture>& pictures, std::string& error) {
  std::vector<const ContainerEntry*> sorted;
  for (const auto& entry : entries) {
    // A name fills at most 63 bytes of a table that starts zeroed, so a zero byte always follows
    // it in its field.
    if (entry.name.empty() || entry.name.size() > 63 || entry.name.find('\0') != std::string::npos) {
      error = "entry name '" + entry.name + "' must be 1 to 63 bytes without NUL";
      return std::nullopt;
    }
    if (entry.picture >= pictures.size()) {
      error = "entry '" + entry.name + "' names no picture";
      return std::nullopt;
    }
    sorted.push_back(&entry);
  }
  // std::string compares bytes as unsigned char, the container's byte order.
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  // Sorting puts equal names next to each other, so comparing neighbours finds every duplicate.
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i]->name == sorted[i - 1]->name) {
      error = "entry name '" + sorted[i]->name + "' used twice";
      return std::nullopt;
    }

  // One block per picture; every entry sharing it must flatten it the same way.
  struct Block {
    const ContainerEntry* first = nullptr;
    uint32_t shareCount = 0;
    uint32_t offset = 0;
  };
  std::map<size_t, Block> blocks;
  std::vector<size_t> blockOrder;
  for (const auto* entry : sorted) {
    // blocks is keyed by picture index; blockOrder records the order in which the sorted entries
    // first name each picture, and that order fixes the block order in the file.
    Block& block = blocks[entry->picture];
    if (!block.first) {
      block.first = entry;
      blockOrder.push_back(entry->picture);
    } else if (block.first->colorKey != entry->colorKey && hasSeeThroughPixels(pictures[entry->picture])) {
      error = "entries '" + block.first->name + "' and '" + entry->name +
              "' share a picture with see-through pixels but have different colour keys";
      return std::nullopt;
    }
    ++block.shareCount;
  }

  // Header plus an entry table of zeros; the image blocks are appended after it.
  std::vector<uint8_t> out(kHeaderSize + kEntrySize * sorted.size(), 0);
  out[0] = 'S';
  out[1] = 'D';
  out[2] = 7;
  put32(out, 8, static_cast<uint32_t>(sorted.size()));

  for (size_t pictureIndex : blockOrder) {
    Block& block = blocks[pictureIndex];
    const RgbaPicture& picture = pictures[pictureIndex];
    // Sizes are checked once per block, before flattening reads width * height * 4 bytes.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxPictureSide ||
        picture.height > kMaxPictureSide ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
      error = "picture of entry '" + block.first->name + "' has a bad size";
      return std::nullopt;
    }
    // The block is flattened with the key of its first entry in name order; the sharing check
    // above makes that result fit every entry using it.
    std::vector<uint16_t> words = flattenToRgb565(picture, block.first->colorKey);
    std::vector<uint8_t> raw(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) {
      raw[2 * i] = static_cast<uint8_t>(words[i]);
      raw[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    // compress2 lowers compressedSize to the bytes actually produced, so only that many are
    // copied.
    uLongf compressedSize = compressBound(raw.size());
    std::vector<uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), raw.size(), Z_BEST_COMPRESSION) != Z_OK) {
      error = "zlib failed on the picture of entry '" + block.first->name + "'";
      return std::nullopt;
    }
    // Offsets and sizes are 32-bit fields, so the whole file has to stay within their range.
    if (out.size() + kImageHeaderSize + compressedSize > 0xFFFFFFFFu) {
      error = "container would exceed 4 GiB";
      return std::nullopt;
    }
    // The offset recorded here is read back when the entries are filled in below.
    block.offset = static_cast<uint32_t>(out.size());
    size_t at = out.size();
    out.resize(at + kImageHeaderSize + compressedSize, 0);
    put32(out, at + 0, block.shareCount);
    put32(out, at + 4, static_cast<uint32_t>(picture.width));
    put32(out, at + 8, static_cast<uint32_t>(picture.height));
    put32(out, at + 12, kPixelFormatRgb565Zlib);
    out[at + 16] = out[at + 17] = out[at + 18] = 1;  // reserved, 1 in every image
    out[at + 19] = 1;                                // convert at load
    put32(out, at + 20, 1);                          // unconverted
    put32(out, at + 24, static_cast<uint32_t>(compressedSize));
    std::copy(compressed.begin(), compressed.begin() + compressedSize, out.begin() + at + kImageHeaderSize);
  }

  for (size_t i = 0; i < sorted.size(); ++i) {
    const ContainerEntry& entry = *sorted[i];
    size_t at = kHeaderSize + kEntrySize * i;
    std::copy(entry.name.begin(), entry.name.end(), out.begin() + at);
    // Each entry points at its picture's block; entries sharing a picture get the same offset.
    put32(out, at + 68, blocks[entry.picture].offset);
    put32(out, at + 72, entry.colorKey);
    put32(out, at + 76, 100);
    // Negative positions are stored as their 32-bit two's-complement pattern.
    put32(out, at + 80, static_cast<uint32_t>(entry.x));
    put32(out, at + 84, static_cast<uint32_t>(entry.y));
  }
  return out;
}

}  // namespace skintool
