// The RGB565 scalers against per-pixel references.
#include <gtest/gtest.h>

#include <climits>

#include "RasterReference.h"
#include "graphics/PimRaster.h"
#include "graphics/PimRasterKernels.h"

namespace {

// An inclusive rectangle in source pixels. The tests also pass reversed, negative and out-of-range
// values.
struct Region {
  int left, top, right, bottom;
};

// Each display pixel (x,y) must equal source pixel (x/2,y/2). For example, display (5,7) comes
// from source (2,3), so the 240x320 source fills all of 480x640.
TEST(ScaleTest, DoublingFillsTheWholeTwiceSizedDisplay) {
  std::mt19937 random(1);
  auto source = reference::randomBitmap(random, 240, 320, 2);
  auto display = PimBitmap::createHeap(480, 640, 2);
  std::fill(display->pixels(), display->pixels() + display->byteSize(), 0);
  ASSERT_TRUE(pimScaleDouble(*display, *source, 0, 0, 239, 319));
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      ASSERT_EQ(reference::word(*display, x, y), reference::word(*source, x / 2, y / 2)) << x << "," << y;
    }
  }
}

TEST(ScaleTest, DoublingOfRegionsTouchesOnlyTheirBlocks) {
  // The regions include a reversed one (4,4,3,3) that must change nothing, one starting at
  // negative coordinates, ones reaching past or lying beyond the 10x7 source, and the full int
  // range.
  const Region regions[] = {{0, 0, 9, 6}, {3, 2, 5, 4}, {-3, -3, 2, 2}, {8, 5, 40, 40}, {20, 20, 30, 30},
                            {4, 4, 3, 3}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
  // Display sizes: exactly twice the 10x7 source, one pixel short in each direction, and an odd
  // size that is wider but shorter.
  const int sizes[][2] = {{20, 14}, {19, 13}, {25, 9}};  // exact, one short, odd
  std::mt19937 random(2);
  for (const auto& size : sizes) {
    for (const Region& r : regions) {
      auto source = reference::randomBitmap(random, 10, 7, 2);
      auto display = reference::randomBitmap(random, size[0], size[1], 2);
      auto expected = reference::copyOf(*display);
      for (int y = 0; y < size[1]; ++y) {
        for (int x = 0; x < size[0]; ++x) {
          // The int64 arithmetic keeps 2*INT_MAX+1 from overflowing. Region (3,2,5,4) maps to
          // display columns 6..11 and rows 4..9. The x/2 < 10 and y/2 < 7 terms drop blocks past
          // the source.
          const bool inside = int64_t{x} >= 2 * int64_t{r.left} && int64_t{x} <= 2 * int64_t{r.right} + 1 &&
                              int64_t{y} >= 2 * int64_t{r.top} && int64_t{y} <= 2 * int64_t{r.bottom} + 1 &&
                              x / 2 < 10 && y / 2 < 7;
          if (inside) reference::writeWord(*expected, x, y, reference::word(*source, x / 2, y / 2));
        }
      }
      pimScaleDouble(*display, *source, r.left, r.top, r.right, r.bottom);
      EXPECT_EQ(reference::firstDifference(*display, *expected), -1)
          << "display " << size[0] << "x" << size[1] << " region (" << r.left << "," << r.top << "," << r.right << ","
          << r.bottom << ")";
    }
  }
}

// Only display pixels inside the region's mapped box, and accepted by reference::bilinearPixel,
// get new values. Every other pixel must keep its random starting value.
void checkBilinear(int sourceWidth, int sourceHeight, int width, int height, const Region& r, int exponent,
                   uint32_t seed) {
  std::mt19937 random(seed);
  auto source = reference::randomBitmap(random, sourceWidth, sourceHeight, 2);
  auto display = reference::randomBitmap(random, width, height, 2);
  auto expected = reference::copyOf(*display);
  // fx and fy are the display-to-source ratio in 1/1024 units, rounded up. For 24 to 60,
  // (60*1024+1023)/24 = 2602.
  const int64_t fx = (int64_t{width} * 1024 + 1023) / sourceWidth, fy = (int64_t{height} * 1024 + 1023) / sourceHeight;
  const int64_t x0 = std::max<int64_t>(0, int64_t{r.left} * fx / 1024), y0 = std::max<int64_t>(0, int64_t{r.top} * fy / 1024);
  // Mapped ends are clamped to the scaled source's extent and to the display. Right 24 with fx
  // 2602 gives 24*2602/1024 = 60, clamped to 59 by both the 60-wide scaled source and the 60-wide
  // display.
  const int64_t x1 = std::min<int64_t>({int64_t{r.right} * fx / 1024, sourceWidth * fx / 1024 - 1, width - 1});
  const int64_t y1 = std::min<int64_t>({int64_t{r.bottom} * fy / 1024, sourceHeight * fy / 1024 - 1, height - 1});
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) {
      int value;
      if (reference::bilinearPixel(*source, width, height, static_cast<int>(x), static_cast<int>(y), exponent, &value)) {
        reference::writeWord(*expected, static_cast<int>(x), static_cast<int>(y), value);
      }
    }
  }
  pimScaleBilinear(*display, *source, r.left, r.top, r.right, r.bottom, exponent);
  EXPECT_EQ(reference::firstDifference(*display, *expected), -1)
      << sourceWidth << "x" << sourceHeight << " -> " << width << "x" << height << " region (" << r.left << ","
      << r.top << "," << r.right << "," << r.bottom << ") exponent " << exponent;
}

TEST(ScaleTest, BilinearMatchesTheReference) {
  // Each entry is source width and height, then display width and height: growing, shrinking,
  // equal, and a tiny 3x2 source.
  const int shapes[][4] = {{24, 32, 60, 80}, {24, 32, 31, 45}, {32, 24, 40, 30}, {10, 10, 10, 10},
                           {24, 32, 20, 25}, {3, 2, 17, 11}};
  const Region regions[] = {{0, 0, 24, 32}, {0, 0, 40, 40}, {5, 7, 11, 20}, {-4, -4, 3, 3}, {20, 29, 40, 40},
                            {30, 40, 50, 50}, {INT_MIN / 4096, 0, INT_MAX / 4096, 10}};
  uint32_t seed = 0;
  for (int level = 0; level <= 2; ++level) {
    // A level whose selectKernels result differs from the requested one is skipped, so only
    // accepted levels are checked.
    if (pimraster::selectKernels(level) != level) continue;
    SCOPED_TRACE("kernel level " + std::to_string(level));
    for (const auto& shape : shapes) {
      for (const Region& r : regions) {
        for (int exponent : {-1, 0, 1, 2, 3}) checkBilinear(shape[0], shape[1], shape[2], shape[3], r, exponent, ++seed);
      }
    }
    // Rows longer than one vector block, with a tail.
    checkBilinear(70, 9, 181, 23, {0, 0, 70, 9}, 1, ++seed);
  }
  pimraster::selectKernels(-1);
}

TEST(ScaleTest, BilinearOfTheBackBufferToSixHundredByEightHundredCoversTheDisplay) {
  for (int level : {0, 1, 2}) {
    if (pimraster::selectKernels(level) != level) continue;
    checkBilinear(240, 320, 600, 800, {0, 0, 240, 320}, 1, 77);
  }
  pimraster::selectKernels(-1);
}

// Level 0's output for each exponent becomes the reference that levels 1 and 2 must match pixel
// for pixel.
TEST(ScaleTest, EveryKernelLevelGivesThePlainKernelsPixels) {
  // Growing (the display path), shrinking past the AVX-512 window, and odd
  // widths with tails; a gradient pattern so that every weight matters.
  const int shapes[][4] = {{240, 320, 600, 800}, {240, 320, 100, 90}, {77, 13, 203, 37}, {300, 20, 61, 19}};
  for (const auto& shape : shapes) {
    auto source = PimBitmap::createHeap(shape[0], shape[1], 2);
    for (int y = 0; y < shape[1]; ++y)
      for (int x = 0; x < shape[0]; ++x)
        reference::writeWord(*source, x, y, static_cast<int>((x * 2113 + y * 997 + x * y) & 0xFFFF));
    // plain is indexed directly by exponent, so four slots hold exponents 0 to 3.
    std::unique_ptr<PimBitmap> plain[4];  // by exponent
    for (int level = 0; level <= 2; ++level) {
      if (pimraster::selectKernels(level) != level) continue;
      for (int exponent : {0, 1, 3}) {
        auto display = PimBitmap::createHeap(shape[2], shape[3], 2);
        std::fill(display->pixels(), display->pixels() + display->byteSize(), 0);
        // The region's right and bottom equal the source width and height, one past the last
        // pixel, as in the other whole-picture calls.
        pimScaleBilinear(*display, *source, 0, 0, shape[0], shape[1], exponent);
        SCOPED_TRACE(std::to_string(shape[0]) + "x" + std::to_string(shape[1]) + " -> " + std::to_string(shape[2]) +
                     "x" + std::to_string(shape[3]) + " exponent " + std::to_string(exponent));
        if (level == 0) {
          plain[exponent] = reference::copyOf(*display);
        } else {
          EXPECT_EQ(reference::firstDifference(*display, *plain[exponent]), -1) << "kernel level " << level;
        }
      }
    }
  }
  pimraster::selectKernels(-1);
}

// Both scalers return false for a 3-byte source, and for a 0x0 bitmap used as either source or
// display.
TEST(ScaleTest, ScalersRefuseTwentyFourBitBitmaps) {
  auto source = PimBitmap::createHeap(4, 4, 3);
  auto display = PimBitmap::createHeap(8, 8, 2);
  EXPECT_FALSE(pimScaleDouble(*display, *source, 0, 0, 3, 3));
  EXPECT_FALSE(pimScaleBilinear(*display, *source, 0, 0, 3, 3, 1));
  PimBitmap empty(nullptr, PimStorage::Heap, 0, 0, 2);
  EXPECT_FALSE(pimScaleDouble(*display, empty, 0, 0, 3, 3));
  EXPECT_FALSE(pimScaleBilinear(*display, empty, 0, 0, 3, 3, 1));
  EXPECT_FALSE(pimScaleBilinear(empty, *display, 0, 0, 3, 3, 1));
}

}  // namespace
