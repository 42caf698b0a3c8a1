// The picture a window larger than the display, or of another shape, shows
// around the frame: the screen's own background, given by whoever draws the
// screens, so the bars continue its art instead of showing black.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

// RGB565 pixels, `width` x `height`, rows packed; scaled to cover the window
// behind the frame. An empty picture brings the black bars back. The next
// presentation shows it.
void setFrameBackdrop(const uint16_t* pixels, int width, int height);

namespace detail {
// The backdrop now and a number that changes whenever it does.
struct Backdrop {
  std::vector<uint16_t> pixels;
  int width = 0;
  int height = 0;
  uint64_t version = 0;
};
Backdrop frameBackdrop();
uint64_t frameBackdropVersion();
}  // namespace detail

}  // namespace plat
