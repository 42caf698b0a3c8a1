// The display's frame buffer as a PNG file, for tests and screenshots.
#include <png.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/window_internal.h"

namespace plat {

bool saveFramePng(const std::string& path) {
  const uint16_t* pixels = detail::openFramePixels();
  if (!pixels) {
    return false;
  }
  const detail::ScreenGeometry& geometry = detail::screenGeometry();
  const size_t count = static_cast<size_t>(geometry.displayWidth) * static_cast<size_t>(geometry.displayHeight);
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    uint16_t pixel = pixels[i];
    // Widen 5 and 6 bits to 8 by repeating the top bits, so white stays white.
    uint8_t red = static_cast<uint8_t>((pixel >> 11) & 0x1F);
    uint8_t green = static_cast<uint8_t>((pixel >> 5) & 0x3F);
    uint8_t blue = static_cast<uint8_t>(pixel & 0x1F);
    rgb[i * 3] = static_cast<uint8_t>((red << 3) | (red >> 2));
    rgb[i * 3 + 1] = static_cast<uint8_t>((green << 2) | (green >> 4));
    rgb[i * 3 + 2] = static_cast<uint8_t>((blue << 3) | (blue >> 2));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(geometry.displayWidth);
  image.height = static_cast<png_uint_32>(geometry.displayHeight);
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), geometry.displayWidth * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace plat
