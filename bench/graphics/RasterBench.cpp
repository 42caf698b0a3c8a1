// The raster hot paths, each beside memcpy of the same bytes and, where it
// can do the same job, pixman (and SDL2 for the keyed blit).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/PimBitmap.h"
#include "graphics/PimFrameBuffer.h"
#include "graphics/PimPainterDisplay.h"
#include "graphics/PimRaster.h"
#include "graphics/PimRasterKernels.h"

#if SALTRUN_BENCH_PIXMAN
#include <pixman.h>
#endif
#if SALTRUN_BENCH_SDL2
#include <SDL.h>
#endif

namespace {

// Fills every byte of a heap bitmap from a Mersenne Twister seeded with seed, keeping the low 8
// bits of each draw. A given seed yields the same pixels on every run, and benchmarks that need
// source and destination to differ pass different seeds.
std::unique_ptr<PimBitmap> randomBitmap(int width, int height, int bytesPerPixel, uint32_t seed = 1) {
  auto bitmap = PimBitmap::createHeap(width, height, bytesPerPixel);
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < bitmap->byteSize(); ++i) bitmap->pixels()[i] = static_cast<uint8_t>(random());
  return bitmap;
}

// Baseline for a kernel: copies as many bytes as the kernel writes, for example 240 * 320 * 3 =
// 230,400 for the 24-bit canvas. Bytes per second comes from iterations times bytes.
void memcpyOf(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    // ClobberMemory makes the copied bytes count as observed, so the compiler cannot drop a memcpy
    // whose destination is never read.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// --- 24-bit to RGB565, straight and turned --------------------------------

void BM_Memcpy_240x320x3(benchmark::State& state) { memcpyOf(state, 240 * 320 * 3); }
BENCHMARK(BM_Memcpy_240x320x3);

void BM_Pim_Pack24To565_240x320(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 3);
  auto destination = randomBitmap(240, 320, 2);
  for (auto _ : state) {
    // The corners are inclusive, so 0..239 by 0..319 covers all 240 x 320 pixels. The source has 3
    // bytes per pixel and the destination 2, which is what makes this the packing path.
    pimCopy(*destination, 0, 0, 239, 319, *source, 0, 0, kPimRotateNone);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_Pack24To565_240x320);

void BM_Pim_Pack24To565_Turned90_240x320(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 3);
  // The turned copy lands in a 320 x 240 destination, so its inclusive far corner is (319, 239).
  auto destination = randomBitmap(320, 240, 2);
  for (auto _ : state) {
    // The benchmark argument, 90 or -90, is passed straight through as the turn.
    pimCopy(*destination, 0, 0, 319, 239, *source, 0, 0, static_cast<int32_t>(state.range(0)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_Pack24To565_Turned90_240x320)->Arg(90)->Arg(-90);

// --- Pixel doubling ---------------------------------------------------------

void BM_Memcpy_480x640x2(benchmark::State& state) { memcpyOf(state, 480 * 640 * 2); }
BENCHMARK(BM_Memcpy_480x640x2);

void BM_Pim_Double_240x320_To_480x640(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 2);
  auto destination = randomBitmap(480, 640, 2);
  for (auto _ : state) {
    // The 240 x 320 source region is exactly half the 480 x 640 destination on each axis.
    pimScaleDouble(*destination, *source, 0, 0, 239, 319);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_Double_240x320_To_480x640);

// --- Bilinear scaling -------------------------------------------------------

void BM_Memcpy_600x800x2(benchmark::State& state) { memcpyOf(state, 600 * 800 * 2); }
BENCHMARK(BM_Memcpy_600x800x2);

void BM_Pim_Bilinear_240x320_To_600x800(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 2);
  auto destination = randomBitmap(600, 800, 2);
  for (auto _ : state) {
    // 240 x 320 to 600 x 800 is a factor of 2.5 on both axes, a non-integer ratio unlike the
    // doubling above.
    pimScaleBilinear(*destination, *source, 0, 0, 240, 320, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_Bilinear_240x320_To_600x800)->Unit(benchmark::kMicrosecond);

// --- Keyed 24-bit copy of a small sprite ------------------------------------

void BM_Memcpy_62x40x3(benchmark::State& state) { memcpyOf(state, 62 * 40 * 3); }
BENCHMARK(BM_Memcpy_62x40x3);

std::unique_ptr<PimBitmap> keyedSprite() {
  auto sprite = randomBitmap(62, 40, 3, 5);
  // The key is set on the sprite before the corners are painted with that same color.
  sprite->setColorKey(RGB(255, 0, 255));
  // A round sprite: the corners carry the key, as skin pictures do.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 62; ++x) {
      const int dx = 2 * x - 61, dy = 2 * y - 39;
      // Keeps only the ellipse inscribed in the 62 x 40 box, since 1600 = 40 * 40 and 3844 = 62 *
      // 62. At corner (0, 0), dx = -61 and dy = -39, so 3721 * 1600 + 1521 * 3844 = 11,800,324
      // exceeds 6,150,400 and the pixel gets the key. At (31, 20), dx = dy = 1, so 5,444 stays
      // below and the pixel is kept.
      if (dx * dx * 1600 + dy * dy * 3844 > 1600 * 3844) sprite->setPixel(x, y, RGB(255, 0, 255));
    }
  }
  return sprite;
}

void BM_Pim_Keyed24_62x40(benchmark::State& state) {
  auto sprite = keyedSprite();
  auto canvas = randomBitmap(240, 320, 3);
  for (auto _ : state) {
    // Inclusive corners (90, 140) to (151, 179) give a 62 x 40 area, the sprite's size, inside the
    // 240 x 320 canvas. The SDL benchmark blits to the same place.
    pimCopyKeyed(*canvas, 90, 140, 151, 179, *sprite, 0, 0, kPimRotateNone);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_Keyed24_62x40);

// --- 50 % blend ---------------------------------------------------------------

void BM_Pim_Blend50_24_240x320(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 3, 2);
  // The 50 % opacity is set on the source bitmap, not passed to the copy; seeds 2 and 3 keep the
  // two images different.
  source->setOpacity(50);
  auto destination = randomBitmap(240, 320, 3, 3);
  for (auto _ : state) {
    pimCopyRop(*destination, 0, 0, 239, 319, *source, 0, 0, PIM_ROP_BLEND, kPimRotateNone);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_Blend50_24_240x320);

void BM_Pim_FillBlend50_24_240x320(benchmark::State& state) {
  auto destination = randomBitmap(240, 320, 3, 3);
  for (auto _ : state) {
    // Blends solid white at 50 into every pixel with no source bitmap to read: the fill
    // counterpart of the copy above.
    pimFillBlend(*destination, 0, 0, 239, 319, 255, 255, 255, 50);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_FillBlend50_24_240x320);

// --- A whole presentation ---------------------------------------------------

// The 240 x 320 canvas to a display of the given size: turning/conversion to
// the back buffer and scaling onto the frame buffer, one lock.
void BM_Pim_Present_240x320_To_480x640(benchmark::State& state) {
  PimDisplayProperties display{};
  // Skips instead of measuring a different size when the environment set in main did not yield the
  // 480 x 640 headless display.
  if (pimOpenDisplay(nullptr, &display) != 0 || display.width != 480 || display.height != 640) {
    state.SkipWithError("headless 480x640 display not available");
    return;
  }
  PimPainterDisplay painter(display, 240, 320, 0);
  auto source = randomBitmap(240, 320, 3);
  // Copies raw bytes into the canvas, so it relies on the canvas holding at least the 240 x 320 x
  // 3 bytes of the random bitmap.
  std::memcpy(painter.canvas().pixels(), source->pixels(), source->byteSize());
  for (auto _ : state) {
    // The canvas never changes, so each present repeats the same full conversion and scaling.
    painter.present();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pim_Present_240x320_To_480x640);

#if SALTRUN_BENCH_PIXMAN

// Wraps a bitmap's pixel memory as a pixman image for one benchmark's scope. The bitmap keeps
// ownership of its pixels and must outlive the wrapper, which only drops pixman's reference.
struct PixmanImage {
  pixman_image_t* image;
  explicit PixmanImage(PimBitmap& bitmap, pixman_format_code_t format)
      : image(pixman_image_create_bits(format, bitmap.width(), bitmap.height(),
                                       reinterpret_cast<uint32_t*>(bitmap.pixels()), bitmap.stride())) {}
  ~PixmanImage() { pixman_image_unref(image); }
};

// Shared pixman loop: gives the source its optional transform and filter, then composites the
// whole destination area each iteration. Pixman transforms map destination coordinates to source
// coordinates, so a scale below 1 enlarges.
void pixmanComposite(benchmark::State& state, PimBitmap& source, pixman_format_code_t sourceFormat,
                     PimBitmap& destination, pixman_format_code_t destinationFormat, pixman_op_t op,
                     const pixman_transform_t* transform, pixman_filter_t filter, pixman_image_t* mask = nullptr) {
  PixmanImage from(source, sourceFormat), to(destination, destinationFormat);
  if (transform != nullptr) pixman_image_set_transform(from.image, transform);
  pixman_image_set_filter(from.image, filter, nullptr, 0);
  for (auto _ : state) {
    // Source, mask and destination origins are all 0, and the area is the destination's full width
    // and height.
    pixman_image_composite32(op, from.image, mask, to.image, 0, 0, 0, 0, 0, 0, destination.width(),
                             destination.height());
    benchmark::ClobberMemory();
  }
}

void BM_Pixman_Pack24To565_240x320(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 3);
  auto destination = randomBitmap(240, 320, 2);
  // PIXMAN_OP_SRC replaces destination pixels as pimCopy does, and with no transform the copy is
  // 1:1.
  pixmanComposite(state, *source, PIXMAN_r8g8b8, *destination, PIXMAN_r5g6b5, PIXMAN_OP_SRC, nullptr,
                  PIXMAN_FILTER_NEAREST);
}
BENCHMARK(BM_Pixman_Pack24To565_240x320);

void BM_Pixman_Pack32To565_240x320(benchmark::State& state) {
  // 480 x 320 at 2 bytes is 307,200 bytes, the same as 240 x 320 at 4 bytes, so this memory can be
  // viewed as a 32-bit image with a stride of 240 * 4 = 960.
  auto source = randomBitmap(480, 320, 2);  // 240 x 320 x 4 bytes
  auto destination = randomBitmap(240, 320, 2);
  // Created directly instead of through PixmanImage because the pixman width and format differ
  // from the bitmap's own. It is released by hand after the loop.
  pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 240, 320,
                                                   reinterpret_cast<uint32_t*>(source->pixels()), 240 * 4);
  PixmanImage to(*destination, PIXMAN_r5g6b5);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, image, nullptr, to.image, 0, 0, 0, 0, 0, 0, 240, 320);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(image);
}
BENCHMARK(BM_Pixman_Pack32To565_240x320);

void BM_Pixman_Pack24To565_Turned90_240x320(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 3);
  auto destination = randomBitmap(320, 240, 2);
  // Destination (X, Y) samples source (Y, 319 - X).
  pixman_transform_t turn = {{{0, pixman_fixed_1, 0}, {-pixman_fixed_1, 0, pixman_int_to_fixed(320)}, {0, 0, pixman_fixed_1}}};
  pixmanComposite(state, *source, PIXMAN_r8g8b8, *destination, PIXMAN_r5g6b5, PIXMAN_OP_SRC, &turn,
                  PIXMAN_FILTER_NEAREST);
}
BENCHMARK(BM_Pixman_Pack24To565_Turned90_240x320);

void BM_Pixman_Double_240x320_To_480x640(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 2);
  auto destination = randomBitmap(480, 640, 2);
  pixman_transform_t half;
  // A 0.5 scale makes destination (X, Y) sample source (X / 2, Y / 2), so the 480 x 640
  // destination reads the whole 240 x 320 source.
  pixman_transform_init_scale(&half, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixmanComposite(state, *source, PIXMAN_r5g6b5, *destination, PIXMAN_r5g6b5, PIXMAN_OP_SRC, &half,
                  PIXMAN_FILTER_NEAREST);
}
BENCHMARK(BM_Pixman_Double_240x320_To_480x640);

void BM_Pixman_Bilinear565_240x320_To_600x800(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 2);
  auto destination = randomBitmap(600, 800, 2);
  pixman_transform_t scale;
  // 0.4 equals 240 / 600 and 320 / 800, the inverse of the 2.5 enlargement.
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.4), pixman_double_to_fixed(0.4));
  pixmanComposite(state, *source, PIXMAN_r5g6b5, *destination, PIXMAN_r5g6b5, PIXMAN_OP_SRC, &scale,
                  PIXMAN_FILTER_BILINEAR);
}
BENCHMARK(BM_Pixman_Bilinear565_240x320_To_600x800)->Unit(benchmark::kMicrosecond);

void BM_Pixman_Bilinear8888_240x320_To_600x800(benchmark::State& state) {
  auto source = randomBitmap(480, 320, 2);  // 240 x 320 x 4 bytes
  // 1200 x 800 at 2 bytes is 1,920,000 bytes, the size of the 600 x 800 x 4-byte image laid over
  // it below.
  auto destination = randomBitmap(1200, 800, 2);
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, 240, 320,
                                                  reinterpret_cast<uint32_t*>(source->pixels()), 240 * 4);
  pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, 600, 800,
                                                reinterpret_cast<uint32_t*>(destination->pixels()), 600 * 4);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.4), pixman_double_to_fixed(0.4));
  pixman_image_set_transform(from, &scale);
  pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, 600, 800);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(from);
  pixman_image_unref(to);
}
BENCHMARK(BM_Pixman_Bilinear8888_240x320_To_600x800)->Unit(benchmark::kMicrosecond);

void BM_Pixman_Blend50_24_240x320(benchmark::State& state) {
  auto source = randomBitmap(240, 320, 3, 2);
  auto destination = randomBitmap(240, 320, 3, 3);
  // 0x8000 is half of pixman's full 16-bit alpha of 0xFFFF. With an opaque r8g8b8 source, OVER
  // through this solid mask gives half source and half destination.
  pixman_color_t half = {0, 0, 0, 0x8000};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  pixmanComposite(state, *source, PIXMAN_r8g8b8, *destination, PIXMAN_r8g8b8, PIXMAN_OP_OVER, nullptr,
                  PIXMAN_FILTER_NEAREST, mask);
  // The shared loop only borrows the mask, so it is released here after that loop returns.
  pixman_image_unref(mask);
}
BENCHMARK(BM_Pixman_Blend50_24_240x320);

#endif  // SALTRUN_BENCH_PIXMAN

#if SALTRUN_BENCH_SDL2

void BM_Sdl2_Keyed24_62x40(benchmark::State& state) {
  auto sprite = keyedSprite();
  auto canvas = randomBitmap(240, 320, 3);
  // The surfaces borrow the bitmaps' memory and strides. SDL_FreeSurface does not free pixels it
  // did not allocate, so the bitmaps still own them.
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(sprite->pixels(), 62, 40, 24, sprite->stride(),
                                                         SDL_PIXELFORMAT_BGR24);
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(canvas->pixels(), 240, 320, 24, canvas->stride(),
                                                       SDL_PIXELFORMAT_BGR24);
  // The magenta key is mapped through the source surface's own format before SDL compares pixels
  // against it.
  SDL_SetColorKey(from, SDL_TRUE, SDL_MapRGB(from->format, 255, 0, 255));
  SDL_Rect place{90, 140, 62, 40};
  for (auto _ : state) {
    // SDL_BlitSurface writes the clipped rectangle back into its destination rectangle, so each
    // iteration starts from a fresh copy of place.
    SDL_Rect target = place;
    SDL_BlitSurface(from, nullptr, to, &target);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(from);
  SDL_FreeSurface(to);
}
BENCHMARK(BM_Sdl2_Keyed24_62x40);

#endif  // SALTRUN_BENCH_SDL2

}  // namespace

int main(int argc, char** argv) {
  // The presentation runs on the in-memory display at twice the design size.
  setenv("SALTRUN_BACKEND", "headless", 1);
  setenv("SALTRUN_DISPLAY", "480x640", 1);
  // SALTRUN_BENCH_KERNELS=0 (plain C++) or 1 (AVX2) measures the fallbacks.
  if (const char* level = std::getenv("SALTRUN_BENCH_KERNELS")) pimraster::selectKernels(std::atoi(level));
  // The kernel level is fixed before Initialize and before any benchmark runs, so every benchmark
  // in a run uses the same kernels. atoi turns text that is not a number into 0.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
