// The copy family against the per-pixel reference, over random images, every
// format pair, rotation and operation, and rectangles touching every edge,
// reaching outside or lying wholly outside the bitmaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "RasterReference.h"
#include "graphics/PimRaster.h"
#include "graphics/PimRasterKernels.h"

namespace {

using reference::Kind;

// left, top, right and bottom are inclusive destination corners, so right < left means nothing to
// copy. srcX and srcY give the source point drawn at the first destination pixel.
struct Area {
  int left, top, right, bottom, srcX, srcY;
};

// Destination 13 x 11, source 9 x 7: unequal sides show a wrong turn.
const Area kAreas[] = {
    {0, 0, 12, 10, 0, 0},      // the whole destination; the source is smaller
    {2, 3, 8, 6, 1, 2},        // inside both
    {5, 4, 12, 10, 0, 0},      // touching right and bottom
    {0, 0, 3, 2, 5, 4},        // touching left and top, source offset
    {-3, -2, 4, 5, 0, 0},      // partly outside left and top
    {10, 8, 20, 15, 2, 1},     // partly outside right and bottom
    {20, 20, 25, 25, 0, 0},    // wholly outside
    {1, 1, 8, 8, -2, -1},      // source origin before the source
    {0, 0, 5, 5, 20, 0},       // source origin after the source
    {5, 5, 4, 4, 0, 0},        // empty
    {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2, 0, 0},
    {-5, -5, 30, 30, INT_MIN / 2, 3},
};

// 1 is not a multiple of 90; it is compared against the reference like the quarter turns.
const int kRotations[] = {0, 1, 90, 180, -90};

struct Operation {
  Kind kind;
  uint32_t code;
  int opacity;
  int addRed, addGreen, addBlue;
};

// Codes 0x700 are tried at several source opacities. The 0x900 entries carry per-channel addends,
// some beyond ±255 (300, -300), to exercise saturation.
const Operation kOperations[] = {
    {Kind::Plain, 0, 100, 0, 0, 0},         {Kind::Keyed, 0, 100, 0, 0, 0},
    {Kind::Rop, 0x000, 100, 0, 0, 0},       {Kind::Rop, 0x100, 100, 0, 0, 0},
    {Kind::Rop, 0x400, 100, 0, 0, 0},       {Kind::Rop, 0x500, 100, 0, 0, 0},
    {Kind::Rop, 0x600, 100, 0, 0, 0},       {Kind::Rop, 0x800, 100, 0, 0, 0},
    {Kind::Rop, 0x700, 0, 0, 0, 0},         {Kind::Rop, 0x700, 50, 0, 0, 0},
    {Kind::Rop, 0x700, 73, 0, 0, 0},        {Kind::Rop, 0x700, 100, 0, 0, 0},
    {Kind::KeyedRop, 0x000, 100, 0, 0, 0},  {Kind::KeyedRop, 0x100, 100, 0, 0, 0},
    {Kind::KeyedRop, 0x400, 100, 0, 0, 0},  {Kind::KeyedRop, 0x500, 100, 0, 0, 0},
    {Kind::KeyedRop, 0x600, 100, 0, 0, 0},  {Kind::KeyedRop, 0x800, 100, 0, 0, 0},
    {Kind::KeyedRop, 0x700, 0, 0, 0, 0},    {Kind::KeyedRop, 0x700, 37, 0, 0, 0},
    {Kind::KeyedRop, 0x700, 100, 0, 0, 0},  {Kind::KeyedRop, 0x900, 100, 40, -70, 300},
    {Kind::KeyedRop, 0x900, 100, -300, 5, 0},
};

// Each channel has zero low bits under RGB565 (0x40 and 0x18 in the dropped 3 bits, 0xFC in the
// dropped 2), so the key packs without loss.
const COLORREF kKey = RGB(0x40, 0xFC, 0x18);

// A random source in which about a third of the pixels carry the key (for
// RGB565 sources also colours that differ from it only in dropped low bits).
std::unique_ptr<PimBitmap> keyedSource(std::mt19937& random, int bytesPerPixel) {
  auto source = reference::randomBitmap(random, 9, 7, bytesPerPixel);
  source->setColorKey(kKey);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      // random() % 3 == 0 marks about one pixel in three.
      if (random() % 3 != 0) continue;
      // For 2-byte sources the red and green noise stays within the dropped bits. For example,
      // 0x47 >> 3 = 8 = 0x40 >> 3 and 0xFF >> 2 = 63 = 0xFC >> 2, so every such pixel packs to the
      // key's word.
      if (bytesPerPixel == 3) source->setPixel(x, y, kKey);
      else source->setPixel(x, y, static_cast<uint8_t>(0x40 | (random() & 7)), 0xFC | (random() & 3), 0x18);
    }
  }
  return source;
}

// Dispatches one operation to the matching copy entry point. The keyed-ROP entry takes no
// rotation, so the rotation is not passed to it.
bool run(PimBitmap& d, const Area& a, PimBitmap& s, int rotation, const Operation& op) {
  switch (op.kind) {
    case Kind::Plain:
      return pimCopy(d, a.left, a.top, a.right, a.bottom, s, a.srcX, a.srcY, rotation);
    case Kind::Keyed:
      return pimCopyKeyed(d, a.left, a.top, a.right, a.bottom, s, a.srcX, a.srcY, rotation);
    case Kind::Rop:
      return pimCopyRop(d, a.left, a.top, a.right, a.bottom, s, a.srcX, a.srcY, op.code, rotation);
    case Kind::KeyedRop:
      return pimCopyKeyedRop(d, a.left, a.top, a.right, a.bottom, s, a.srcX, a.srcY, op.code, op.addRed,
                             op.addGreen, op.addBlue);
  }
  // Only reached for a Kind value outside the four cases.
  return false;
}

TEST(CopyTest, EveryOperationFormatPairRotationAndAreaMatchesTheReference) {
  std::mt19937 random(12345);
  int compared = 0;
  for (const Operation& op : kOperations) {
    for (int destinationBytes : {2, 3}) {
      for (int sourceBytes : {2, 3}) {
        for (int rotation : kRotations) {
          for (const Area& area : kAreas) {
            // Fresh random bitmaps for every combination, so a stale pixel from an earlier case
            // cannot hide a difference. The expected image is the reference applied to an
            // untouched duplicate of the destination.
            auto destination = reference::randomBitmap(random, 13, 11, destinationBytes);
            auto source = keyedSource(random, sourceBytes);
            source->setOpacity(op.opacity);
            auto expected = reference::copyOf(*destination);
            reference::copy(*expected, area.left, area.top, area.right, area.bottom, *source, area.srcX, area.srcY,
                            rotation, op.kind, op.code, op.addRed, op.addGreen, op.addBlue);
            // The return value is not checked here; only the resulting pixels are compared. A case
            // that draws nothing must leave the destination equal to the reference's.
            run(*destination, area, *source, rotation, op);
            long at = reference::firstDifference(*destination, *expected);
            EXPECT_EQ(at, -1) << "kind " << static_cast<int>(op.kind) << " op 0x" << std::hex << op.code << std::dec
                              << " opacity " << op.opacity << " " << destinationBytes * 8 << "<-" << sourceBytes * 8
                              << " rotation " << rotation << " area (" << area.left << "," << area.top << ","
                              << area.right << "," << area.bottom << ") src (" << area.srcX << "," << area.srcY
                              << ") first difference at byte " << at;
            ++compared;
          }
        }
      }
    }
  }
  // 23 operations x 2 x 2 formats x 5 rotations x 12 areas = 5520 comparisons. The lower bound
  // shows the loops actually ran.
  EXPECT_GT(compared, 5000);
}

// Long rows reach the vectorised kernels and their tails, on every kernel
// level this processor can run.
TEST(CopyTest, LongRowsMatchTheReferenceAtEveryLengthAndKernelLevel) {
  std::mt19937 random(7);
  for (int level = 0; level <= 2; ++level) {
    // selectKernels returns the level it actually set. A level the processor cannot run comes back
    // lower and is skipped, so no level is tested twice.
    const int used = pimraster::selectKernels(level);
    if (used != level) continue;
    for (int width : {1, 2, 7, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 257, 600}) {
      for (int destinationBytes : {2, 3}) {
        for (int sourceBytes : {2, 3}) {
          for (Kind kind : {Kind::Plain, Kind::Keyed, Kind::Rop}) {
            for (int rotation : {0, 90, -90, 180}) {
              const bool turned = rotation == 90 || rotation == -90;
              // Width + 3 columns and width + 11 rows hold the area both upright and turned,
              // starting at (1, 2).
              auto destination = reference::randomBitmap(random, width + 3, width + 11, destinationBytes);
              auto source = reference::randomBitmap(random, width, 9, sourceBytes);
              source->setColorKey(kKey);
              // Every third pixel of row 1 carries the key, so the keyed kernels meet keyed pixels
              // at every offset within a vector.
              for (int x = 0; x < width; x += 3) source->setPixel(x, 1, kKey);
              source->setOpacity(50);
              auto expected = reference::copyOf(*destination);
              // Upright, the area spans columns 1..width and rows 2..10, matching the 9-row
              // source. Turned by a quarter, it spans columns 1..9 and rows 2..width+1, for
              // example rows 2..601 when width is 600.
              const int right = turned ? 1 + 8 : width;
              const int bottom = turned ? 2 + width - 1 : 2 + 8;
              // The same code and opacity 50 go to all three kinds; the operation passed to run
              // matches.
              reference::copy(*expected, 1, 2, right, bottom, *source, 0, 0, rotation, kind, 0x700);
              Operation op{kind, 0x700, 50, 0, 0, 0};
              run(*destination, {1, 2, right, bottom, 0, 0}, *source, rotation, op);
              EXPECT_EQ(reference::firstDifference(*destination, *expected), -1)
                  << "level " << level << " width " << width << " " << destinationBytes * 8 << "<-"
                  << sourceBytes * 8 << " kind " << static_cast<int>(kind) << " rotation " << rotation;
            }
          }
        }
      }
    }
  }
  // Called once every level has been tried, with -1 as argument.
  pimraster::selectKernels(-1);
}

uint16_t wordAt(const PimBitmap& bitmap, int x, int y) { return static_cast<uint16_t>(reference::word(bitmap, x, y)); }

TEST(CopyTest, PacksBlue12Green34Red56To51A2) {
  auto source = PimBitmap::createHeap(1, 1, 3);
  source->setPixel(0, 0, 0x56, 0x34, 0x12);
  auto destination = PimBitmap::createHeap(1, 1, 2);
  // A 1x1 area is (0,0)-(0,0), since the corners are inclusive.
  ASSERT_TRUE(pimCopy(*destination, 0, 0, 0, 0, *source, 0, 0, 0));
  EXPECT_EQ(wordAt(*destination, 0, 0), 0x51A2);
}

TEST(CopyTest, KeyPureGreen252SkipsExactlyThatColour) {
  auto source = PimBitmap::createHeap(2, 1, 3);
  source->setPixel(0, 0, 0x00, 0xFC, 0x00);
  source->setPixel(1, 0, 0x00, 0xFD, 0x00);
  // COLORREF 0x00FC00 is green 0xFC with red and blue 0. Both bitmaps are 24-bit, so the neighbour
  // with green 0xFD is not the key and is copied.
  source->setColorKey(0x00FC00);
  auto destination = PimBitmap::createHeap(2, 1, 3);
  destination->setPixel(0, 0, RGB(1, 2, 3));
  destination->setPixel(1, 0, RGB(1, 2, 3));
  ASSERT_TRUE(pimCopyKeyed(*destination, 0, 0, 1, 0, *source, 0, 0, 0));
  EXPECT_EQ(destination->pixel(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(destination->pixel(1, 0), RGB(0, 0xFD, 0));
}

TEST(CopyTest, KeyedCopyWithoutKeyDrawsNothing) {
  auto source = PimBitmap::createHeap(1, 1, 3);
  source->setPixel(0, 0, RGB(9, 9, 9));
  source->setColorKey(0xFFFFFFFF);
  auto destination = PimBitmap::createHeap(1, 1, 3);
  destination->setPixel(0, 0, RGB(1, 2, 3));
  // With the key turned off, both keyed entry points refuse and report false instead of copying
  // everything.
  EXPECT_FALSE(pimCopyKeyed(*destination, 0, 0, 0, 0, *source, 0, 0, 0));
  EXPECT_FALSE(pimCopyKeyedRop(*destination, 0, 0, 0, 0, *source, 0, 0, PIM_ROP_BLEND, 0, 0, 0));
  EXPECT_EQ(destination->pixel(0, 0), RGB(1, 2, 3));
}

TEST(CopyTest, BlendAtHalfOpacityWeighs64Of128AndFullOpacityCopies) {
  auto source = PimBitmap::createHeap(1, 1, 3);
  source->setPixel(0, 0, RGB(200, 101, 3));
  auto destination = PimBitmap::createHeap(1, 1, 3);
  source->setOpacity(50);
  destination->setPixel(0, 0, RGB(11, 0, 255));
  pimCopyRop(*destination, 0, 0, 0, 0, *source, 0, 0, PIM_ROP_BLEND, 0);
  // At 50% the source weighs 64 of 128 and the destination the rest. For example, red is (200 +
  // 11) * 64 / 128 = 105 after truncation, green 50 and blue 129.
  EXPECT_EQ(destination->pixel(0, 0), RGB((200 * 64 + 11 * 64) / 128, 101 * 64 / 128, (3 * 64 + 255 * 64) / 128));
  source->setOpacity(100);
  pimCopyRop(*destination, 0, 0, 0, 0, *source, 0, 0, PIM_ROP_BLEND, 0);
  EXPECT_EQ(destination->pixel(0, 0), RGB(200, 101, 3));
}

TEST(CopyTest, KeyedBlendAtNoOpacityKeepsAndAtFullEqualsKeyedCopy) {
  std::mt19937 random(3);
  for (int bytes : {2, 3}) {
    auto source = keyedSource(random, bytes);
    auto destination = reference::randomBitmap(random, 13, 11, bytes);
    // At opacity 0 the keyed blend must leave every destination pixel as it was.
    auto before = reference::copyOf(*destination);
    source->setOpacity(0);
    pimCopyKeyedRop(*destination, 0, 0, 12, 10, *source, 0, 0, PIM_ROP_BLEND, 0, 0, 0);
    EXPECT_EQ(reference::firstDifference(*destination, *before), -1) << bytes;
    source->setOpacity(100);
    // Taken after the first call, which changed nothing. The keyed copy and the full-opacity keyed
    // blend therefore start from the same image.
    auto keyed = reference::copyOf(*destination);
    pimCopyKeyedRop(*destination, 0, 0, 12, 10, *source, 0, 0, PIM_ROP_BLEND, 0, 0, 0);
    pimCopyKeyed(*keyed, 0, 0, 12, 10, *source, 0, 0, 0);
    EXPECT_EQ(reference::firstDifference(*destination, *keyed), -1) << bytes;
  }
}

TEST(CopyTest, Rotation90OfTwoByOneSourceRunsDownTheColumn) {
  auto source = PimBitmap::createHeap(2, 1, 3);
  source->setPixel(0, 0, RGB(0xAA, 0, 0));
  source->setPixel(1, 0, RGB(0, 0xBB, 0));
  auto destination = PimBitmap::createHeap(1, 2, 3);
  // The destination area is 1 wide and 2 tall, so the 2x1 source turned by 90 fills it. Source
  // (0,0) goes to (0,0) and source (1,0) to (0,1).
  ASSERT_TRUE(pimCopy(*destination, 0, 0, 0, 1, *source, 0, 0, 90));
  EXPECT_EQ(destination->pixel(0, 0), RGB(0xAA, 0, 0));
  EXPECT_EQ(destination->pixel(0, 1), RGB(0, 0xBB, 0));
}

TEST(CopyTest, UnknownOperationCodesDrawNothing) {
  std::mt19937 random(5);
  auto source = reference::randomBitmap(random, 4, 4, 3);
  source->setColorKey(kKey);
  auto destination = reference::randomBitmap(random, 4, 4, 3);
  auto before = reference::copyOf(*destination);
  EXPECT_FALSE(pimCopyRop(*destination, 0, 0, 3, 3, *source, 0, 0, 0x300, 0));
  // PIM_ROP_ADD is refused by the non-keyed ROP copy, as are 0x300 and 0xA00.
  EXPECT_FALSE(pimCopyRop(*destination, 0, 0, 3, 3, *source, 0, 0, PIM_ROP_ADD, 0));
  EXPECT_FALSE(pimCopyKeyedRop(*destination, 0, 0, 3, 3, *source, 0, 0, 0xA00, 0, 0, 0));
  EXPECT_EQ(reference::firstDifference(*destination, *before), -1);
}

TEST(CopyTest, BitmapsWithoutPixelsOrSizeAreLeftAlone) {
  std::mt19937 random(9);
  auto real = reference::randomBitmap(random, 4, 4, 3);
  PimBitmap empty;
  PimBitmap noAddress(nullptr, PimStorage::Heap, 4, 4, 3);
  // A display-stored bitmap gets no pixels while no display is open.
  PimBitmap frameBufferWithoutDisplay(nullptr, PimStorage::Display, 4, 4, 2);
  // Each pixel-less bitmap is tried both as source and as destination. Every drawing call must
  // report false without touching the real bitmap.
  for (PimBitmap* other : {&empty, &noAddress, &frameBufferWithoutDisplay}) {
    other->setColorKey(kKey);
    real->setColorKey(kKey);
    EXPECT_FALSE(pimCopy(*real, 0, 0, 3, 3, *other, 0, 0, 0));
    EXPECT_FALSE(pimCopy(*other, 0, 0, 3, 3, *real, 0, 0, 90));
    EXPECT_FALSE(pimCopyKeyed(*other, 0, 0, 3, 3, *real, 0, 0, 0));
    EXPECT_FALSE(pimCopyRop(*other, 0, 0, 3, 3, *real, 0, 0, PIM_ROP_XOR, 0));
    EXPECT_FALSE(pimCopyKeyedRop(*real, 0, 0, 3, 3, *other, 0, 0, PIM_ROP_ADD, 1, 1, 1));
    EXPECT_FALSE(pimFill(*other, 0, 0, 3, 3, 1, 2, 3));
    EXPECT_FALSE(pimFillBlend(*other, 0, 0, 3, 3, 1, 2, 3, 50));
    EXPECT_FALSE(pimAdjustColor(*other, 0, 0, 3, 3, 1, 2, 3));
    EXPECT_FALSE(pimDrawLine(*other, 0, 0, 3, 3, 1, 2, 3));
    EXPECT_FALSE(pimDrawThickLine(*other, 3, 0, 0, 3, 3, 1, 2, 3));
    EXPECT_FALSE(pimDrawFrame(*other, 0, 0, 3, 3, 1, 2, 3));
    EXPECT_FALSE(pimDrawFilledFrame(*other, 0, 0, 3, 3, 1, 2));
    EXPECT_FALSE(pimDrawEllipse(*other, 0, 0, 3, 3, 1, 2, 3));
  }
  // The failed calls did not leave a frame-buffer address behind in the bitmap.
  EXPECT_EQ(frameBufferWithoutDisplay.pixels(), nullptr);
}

}  // namespace
