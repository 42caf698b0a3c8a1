// Internal to the platform layer: showing the RGB565 frame buffer in a 32-bit
// window surface (0xAARRGGBB words), turned by the window's angle about the
// surface's centre and widened to 8 bits a channel in the same pass. The real
// window uses it for its own surface; it needs nothing of the backend, so the
// tests check it headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/frame_damage.h"
#include "platform/wintypes.h"

namespace plat::detail {

struct SurfaceView {
  uint8_t* pixels;
  ptrdiff_t pitch;  // bytes between rows
  int width;
  int height;
};

struct FrameView {
  const uint16_t* pixels;  // rows packed
  int width;
  int height;
};

// Where the frame's `area` (inclusive) shows in the surface at `angle` (0, 90,
// 180 or 270), cut to the surface; nothing when none of it is visible.
std::optional<RECT> surfaceArea(const FrameView& frame, DWORD angle, const SurfaceView& surface, const RECT& area);

// Writes the frame's `area` into the surface. Writes only inside
// surfaceArea(area).
void showFrameArea(const SurfaceView& surface, const FrameView& frame, DWORD angle, const RECT& area);

// Writes the whole frame, and where the turned frame does not cover the
// surface the backdrop, scaled to cover the surface, centred and at a third of
// its brightness; black without a backdrop.
void showWholeFrame(const SurfaceView& surface, const FrameView& frame, DWORD angle,
                    const FrameView* backdrop = nullptr);

// The RGB565 pixel as the surface holds it: every channel widened by
// repeating its top bits, so white stays white; opaque.
inline uint32_t widen565(uint32_t pixel) {
  const uint32_t red = (pixel >> 11) & 0x1F, green = (pixel >> 5) & 0x3F, blue = pixel & 0x1F;
  return 0xFF000000u | ((red << 3 | red >> 2) << 16) | ((green << 2 | green >> 4) << 8) | (blue << 3 | blue >> 2);
}

// A surface pixel at a third of its brightness, still opaque.
inline uint32_t dimmed(uint32_t pixel) {
  const uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
  return 0xFF000000u | (red / 3) << 16 | (green / 3) << 8 | blue / 3;
}

}  // namespace plat::detail
