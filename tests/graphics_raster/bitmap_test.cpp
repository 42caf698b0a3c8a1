// PimBitmap: geometry, row table, ownership, key and opacity, pixel access.
#include <gtest/gtest.h>

#include "graphics/PimBitmap.h"

namespace {

TEST(BitmapTest, CreateSetsGeometryAndRowsOverGivenPixels) {
  // A 5-pixel row of 3-byte pixels gives a stride of 15 and 2 rows give 30 bytes, so row(1) starts
  // 15 bytes past row(0). A bitmap built over a caller's buffer does not own it.
  uint8_t pixels[5 * 3 * 2] = {};
  PimBitmap bitmap(pixels, PimStorage::Heap, 5, 2, 3);
  EXPECT_EQ(bitmap.width(), 5);
  EXPECT_EQ(bitmap.height(), 2);
  EXPECT_EQ(bitmap.stride(), 15);
  EXPECT_EQ(bitmap.byteSize(), 30u);
  EXPECT_EQ(bitmap.opacity(), 100);
  EXPECT_EQ(bitmap.colorKey(), 0xFF000000u);
  EXPECT_FALSE(bitmap.hasColorKey());
  EXPECT_EQ(bitmap.row(1), pixels + 15);
  EXPECT_FALSE(bitmap.ownsPixels());
}

// reset swaps in new pixels and a new pixel size but keeps the colour key and opacity. It hands
// back the old buffer for the caller to release. With 3 bytes per pixel, the new stride is 2 * 3 =
// 6.
TEST(BitmapTest, ResetKeepsKeyAndOpacityAndReturnsTheOldPixels) {
  uint8_t first[8] = {}, second[12] = {};
  PimBitmap bitmap(first, PimStorage::Heap, 2, 2, 2);
  bitmap.setColorKey(RGB(1, 2, 3));
  bitmap.setOpacity(40);
  EXPECT_EQ(bitmap.reset(second, PimStorage::Heap, 2, 2, 3), first);
  EXPECT_EQ(bitmap.colorKey(), RGB(1, 2, 3));
  EXPECT_EQ(bitmap.opacity(), 40);
  EXPECT_EQ(bitmap.row(1), second + 6);
}

TEST(BitmapTest, AttachAndDetachNeverFreeForeignPixels) {
  uint8_t pixels[12] = {};
  // A bitmap with geometry but no pixel address has no row table until attach supplies one. attach
  // returns the previous address, here null.
  PimBitmap bitmap(nullptr, PimStorage::Heap, 2, 2, 3);
  EXPECT_EQ(bitmap.rows(), nullptr);
  EXPECT_EQ(bitmap.attach(pixels), nullptr);
  EXPECT_EQ(bitmap.row(1), pixels + 6);
  // detach hands the address back and leaves the bitmap with nothing to draw on.
  EXPECT_EQ(bitmap.detach(), pixels);
  EXPECT_FALSE(bitmap.drawable());
}

TEST(BitmapTest, AllocatedPixelsAreOwnedAndReplacedWithoutLeaking) {
  auto bitmap = PimBitmap::createHeap(3, 3, 2);
  ASSERT_NE(bitmap->pixels(), nullptr);
  EXPECT_TRUE(bitmap->ownsPixels());
  uint8_t foreign[18] = {};
  EXPECT_EQ(bitmap->attach(foreign), nullptr);  // owned pixels are freed, not handed out
  EXPECT_FALSE(bitmap->ownsPixels());
  EXPECT_EQ(bitmap->pixels(), foreign);
}

TEST(BitmapTest, NegativeOrOversizedSizesGiveAnEmptyBitmap) {
  // 70000 * 70000 = 4,900,000,000 does not fit in 32 bits. Each listed size is expected to
  // collapse to an empty bitmap.
  const int sizes[][2] = {{-1, 5}, {5, -1}, {0, 0}, {0x7FFFFFFF, 2}, {70000, 70000}};
  for (const auto& size : sizes) {
    PimBitmap bitmap(nullptr, PimStorage::Heap, size[0], size[1], 3);
    // The product is taken in 64 bits so the check itself cannot overflow on the large cases.
    EXPECT_EQ(static_cast<int64_t>(bitmap.width()) * bitmap.height(), 0) << size[0] << "x" << size[1];
    EXPECT_EQ(bitmap.byteSize(), 0u);
    // Allocating for an empty bitmap reports success, yet the bitmap still cannot be drawn on.
    EXPECT_TRUE(bitmap.allocate());
    EXPECT_FALSE(bitmap.drawable());
  }
}

TEST(BitmapTest, ColourKeyKeepsItsPackedFormAndReturnsTheOldKey) {
  PimBitmap bitmap(nullptr, PimStorage::Heap, 1, 1, 2);
  // setColorKey returns the key it replaces. On a 2-byte bitmap the key is also kept packed: 0xFF
  // >> 3 = 31 in the top 5 bits plus 31 in the low 5 bits gives 0xF81F.
  EXPECT_EQ(bitmap.setColorKey(RGB(0xFF, 0x00, 0xFF)), 0xFF000000u);
  EXPECT_EQ(bitmap.colorKeyNative(), 0xF81F);
  EXPECT_TRUE(bitmap.hasColorKey());
  // 0xFFFFFFFF turns the key off.
  EXPECT_EQ(bitmap.setColorKey(0xFFFFFFFF), RGB(0xFF, 0x00, 0xFF));
  EXPECT_FALSE(bitmap.hasColorKey());
}

TEST(BitmapTest, OpacityIsAPercentage) {
  PimBitmap bitmap;
  // 250 is clamped to 100: the next call reports 100 as the old value, and -3 leaves 0.
  EXPECT_EQ(bitmap.setOpacity(250), 100);
  EXPECT_EQ(bitmap.setOpacity(-3), 100);
  EXPECT_EQ(bitmap.opacity(), 0);
}

TEST(BitmapTest, PixelsReadAndWriteInBothFormatsAndIgnoreOutsidePoints) {
  auto wide = PimBitmap::createHeap(2, 2, 3);
  wide->setPixel(1, 1, RGB(0x56, 0x34, 0x12));
  // Pixel 1 of a 3-byte row starts at byte 3 and is stored blue, green, red, so red lands at byte
  // 5.
  EXPECT_EQ(wide->row(1)[3], 0x12);  // blue first
  EXPECT_EQ(wide->row(1)[5], 0x56);
  EXPECT_EQ(wide->pixel(1, 1), RGB(0x56, 0x34, 0x12));
  // x = 2 is one past the last column of a 2-wide bitmap and -1 one before the first. Both writes
  // are to be dropped.
  wide->setPixel(2, 0, RGB(1, 1, 1));
  wide->setPixel(-1, 0, RGB(1, 1, 1));
  EXPECT_EQ(wide->pixel(5, 5), 0u);

  auto packed = PimBitmap::createHeap(2, 1, 2);
  // 0x56 >> 3 = 0x0A goes to bits 11-15, 0x34 >> 2 = 0x0D to bits 5-10 and 0x12 >> 3 = 0x02 to
  // bits 0-4: 0x5000 + 0x1A0 + 0x2 = 0x51A2. The word is stored low byte first.
  packed->setPixel(0, 0, 0x56, 0x34, 0x12);
  // setPixelRaw writes the word as given, without packing.
  packed->setPixelRaw(1, 0, 0xBEEF);
  EXPECT_EQ(packed->row(0)[0] | (packed->row(0)[1] << 8), 0x51A2);
  EXPECT_EQ(packed->row(0)[2] | (packed->row(0)[3] << 8), 0xBEEF);
  EXPECT_EQ(packed->pixel(0, 0), 0u);  // 24-bit only
}

}  // namespace
