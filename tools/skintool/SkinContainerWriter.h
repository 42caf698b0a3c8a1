// Builds a version-7 "SD" skin container: a 12-byte header, the 108-byte
// entries sorted by name in byte order, then one image block per distinct
// picture (44-byte header + zlib-compressed RGB565, pixel format code 31),
// in the order the sorted entries first name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skintool {

// Straight (not premultiplied) RGBA, rows top to bottom.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4
};

struct ContainerEntry {
  std::string name;
  size_t picture = 0;  // index into the pictures; entries naming the same index share one block
  int32_t x = 0;
  int32_t y = 0;
  uint32_t colorKey = 0xFFFFFFFF;
};

// Largest side the tool writes; the store refuses larger images too.
constexpr int kMaxPictureSide = 8192;

// RGB565 word of 8-bit channels, keeping the high bits of each.
constexpr uint16_t packRgb565(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
}

// Flattens a picture for one colour key: with a key, pixels with alpha < 128
// become the key and the rest keep their colour; without one (0xFFFFFFFF),
// every pixel is composited over black.
std::vector<uint16_t> flattenToRgb565(const RgbaPicture& picture, uint32_t colorKey);

// The container bytes, or nothing with `error` set (bad names or sizes,
// entries sharing a picture that has see-through pixels but differing keys).
std::optional<std::vector<uint8_t>> buildContainer(const std::vector<ContainerEntry>& entries,
                                                   const std::vector<RgbaPicture>& pictures, std::string& error);

}  // namespace skintool
