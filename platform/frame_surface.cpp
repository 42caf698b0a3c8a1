#include "platform/frame_surface.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::detail {
namespace {

// RGB565 to 32-bit, `step` source pixels apart. The unturned case (step 1)
// is every frame's: vectorised (the file is built at -O3), it is a few times
// cheaper than the loop.
void widenRow(uint32_t* __restrict out, const uint16_t* __restrict in, int count) {
#if defined(__SSE2__)
  // The surface is read next by the display server, not by us: streaming
  // stores skip reading every destination line into the cache first.
  int x = 0;
  for (; x < count && (reinterpret_cast<uintptr_t>(out + x) & 15) != 0; ++x) out[x] = widen565(in[x]);
  const __m128i low5 = _mm_set1_epi16(0x1F), low6 = _mm_set1_epi16(0x3F), alpha = _mm_set1_epi16(-256);
  for (; x + 8 <= count; x += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i red = _mm_and_si128(_mm_srli_epi16(p, 11), low5);
    const __m128i green = _mm_and_si128(_mm_srli_epi16(p, 5), low6);
    const __m128i blue = _mm_and_si128(p, low5);
    const __m128i red8 = _mm_or_si128(_mm_slli_epi16(red, 3), _mm_srli_epi16(red, 2));
    const __m128i green8 = _mm_or_si128(_mm_slli_epi16(green, 2), _mm_srli_epi16(green, 4));
    const __m128i blue8 = _mm_or_si128(_mm_slli_epi16(blue, 3), _mm_srli_epi16(blue, 2));
    const __m128i greenBlue = _mm_or_si128(_mm_slli_epi16(green8, 8), blue8);  // bytes B, G
    const __m128i alphaRed = _mm_or_si128(alpha, red8);                        // bytes R, A
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(greenBlue, alphaRed));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(greenBlue, alphaRed));
  }
  for (; x < count; ++x) out[x] = widen565(in[x]);
#else
  for (int x = 0; x < count; ++x) out[x] = widen565(in[x]);
#endif
}

void widenRow(uint32_t* out, const uint16_t* in, ptrdiff_t step, int count) {
  for (int x = 0; x < count; ++x) out[x] = widen565(in[x * step]);
}

// The turned frame's placement: surface (x, y) shows frame index
// base + (x - originX) * stepX + (y - originY) * stepY.
struct Placement {
  int width, height;       // of the turned frame
  int originX, originY;    // its top left corner in the surface; negative when cut
  ptrdiff_t base, stepX, stepY;
};

Placement placement(const FrameView& frame, DWORD angle, const SurfaceView& surface) {
  const ptrdiff_t w = frame.width, h = frame.height;
  const bool turned = angle == 90 || angle == 270;
  Placement at{};
  at.width = turned ? frame.height : frame.width;
  at.height = turned ? frame.width : frame.height;
  at.originX = (surface.width - at.width) / 2;
  at.originY = (surface.height - at.height) / 2;
  at.base = 0;
  at.stepX = 1;
  at.stepY = w;
  switch (angle) {
    case 90: at.base = (h - 1) * w; at.stepX = -w; at.stepY = 1; break;
    case 180: at.base = (h - 1) * w + w - 1; at.stepX = -1; at.stepY = -w; break;
    case 270: at.base = w - 1; at.stepX = w; at.stepY = -1; break;
    default: break;
  }
  return at;
}

void writeArea(const SurfaceView& surface, const FrameView& frame, const Placement& at, const RECT& target) {
  const int count = static_cast<int>(target.right - target.left + 1);
  for (LONG y = target.top; y <= target.bottom; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(surface.pixels + y * surface.pitch) + target.left;
    const uint16_t* in = frame.pixels + at.base + (target.left - at.originX) * at.stepX + (y - at.originY) * at.stepY;
    if (at.stepX == 1) {
      widenRow(out, in, count);
    } else {
      widenRow(out, in, at.stepX, count);
    }
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed lines reach memory before the server is told
#endif
}

}  // namespace

std::optional<RECT> surfaceArea(const FrameView& frame, DWORD angle, const SurfaceView& surface, const RECT& area) {
  const LONG w = frame.width, h = frame.height;
  const RECT cut{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, w - 1),
                 std::min<LONG>(area.bottom, h - 1)};
  if (cut.left > cut.right || cut.top > cut.bottom) return std::nullopt;
  RECT turned = cut;
  switch (angle) {
    case 90: turned = {h - 1 - cut.bottom, cut.left, h - 1 - cut.top, cut.right}; break;
    case 180: turned = {w - 1 - cut.right, h - 1 - cut.bottom, w - 1 - cut.left, h - 1 - cut.top}; break;
    case 270: turned = {cut.top, w - 1 - cut.right, cut.bottom, w - 1 - cut.left}; break;
    default: break;
  }
  const Placement at = placement(frame, angle, surface);
  const RECT shown{std::max<LONG>(turned.left + at.originX, 0), std::max<LONG>(turned.top + at.originY, 0),
                   std::min<LONG>(turned.right + at.originX, surface.width - 1),
                   std::min<LONG>(turned.bottom + at.originY, surface.height - 1)};
  if (shown.left > shown.right || shown.top > shown.bottom) return std::nullopt;
  return shown;
}

void showFrameArea(const SurfaceView& surface, const FrameView& frame, DWORD angle, const RECT& area) {
  if (const std::optional<RECT> target = surfaceArea(frame, angle, surface, area)) {
    writeArea(surface, frame, placement(frame, angle, surface), *target);
  }
}

void showWholeFrame(const SurfaceView& surface, const FrameView& frame, DWORD angle, const FrameView* backdrop) {
  const Placement at = placement(frame, angle, surface);
  if (at.width < surface.width || at.height < surface.height) {
    const bool drawn = backdrop && backdrop->pixels && backdrop->width > 0 && backdrop->height > 0;
    // Scaled to cover the whole surface, centred, at a third of its brightness: the
    // screen's art continues behind the frame without competing with it.
    const double scale = drawn ? std::max(static_cast<double>(surface.width) / backdrop->width,
                                          static_cast<double>(surface.height) / backdrop->height)
                               : 1.0;
    const double left = drawn ? (backdrop->width * scale - surface.width) / 2 : 0;
    const double top = drawn ? (backdrop->height * scale - surface.height) / 2 : 0;
    for (int y = 0; y < surface.height; ++y) {
      uint8_t* row = surface.pixels + y * surface.pitch;
      if (!drawn) {
        std::memset(row, 0, static_cast<size_t>(surface.width) * 4);
        continue;
      }
      const int sourceY = std::min(backdrop->height - 1, static_cast<int>((y + top) / scale));
      const uint16_t* source = backdrop->pixels + static_cast<ptrdiff_t>(sourceY) * backdrop->width;
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int x = 0; x < surface.width; ++x) {
        const int sourceX = std::min(backdrop->width - 1, static_cast<int>((x + left) / scale));
        out[x] = dimmed(widen565(source[sourceX]));
      }
    }
  }
  showFrameArea(surface, frame, angle, RECT{0, 0, frame.width - 1, frame.height - 1});
}

}  // namespace plat::detail
