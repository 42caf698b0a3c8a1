// The off-screen painter: clipping, the drawImage modes, fills and outlines.
#include <gtest/gtest.h>

#include "RasterReference.h"
#include "graphics/PimPainter.h"
#include "graphics/PimRaster.h"

namespace {

void clear(PimPainter& painter, COLORREF color) {
  PimBitmap& canvas = painter.canvas();
  pimFill(canvas, 0, 0, canvas.width() - 1, canvas.height() - 1, GetRValue(color), GetGValue(color), GetBValue(color));
}

// A new 240x320 painter draws into a 3-byte-per-pixel canvas. Its clip is inclusive, so right and
// bottom are one less than width and height: 239 and 319.
TEST(PainterTest, NewPainterClipsToTheWholeCanvas) {
  PimPainter painter(240, 320);
  EXPECT_EQ(painter.width(), 240);
  EXPECT_EQ(painter.height(), 320);
  EXPECT_EQ(painter.canvas().bytesPerPixel(), 3);
  const RECT& clip = painter.clip();
  EXPECT_EQ(clip.left, 0);
  EXPECT_EQ(clip.top, 0);
  EXPECT_EQ(clip.right, 239);
  EXPECT_EQ(clip.bottom, 319);
}

// setClip intersects the requested rectangle with the canvas. On this 10x8 canvas, left -5 becomes
// 0, right 40 becomes 9 and bottom 40 becomes 7, while top 2 is kept. After resetClip, top is back
// at 0.
TEST(PainterTest, ClipNeverExceedsTheCanvas) {
  PimPainter painter(10, 8);
  painter.setClip({-5, 2, 40, 40});
  EXPECT_EQ(painter.clip().left, 0);
  EXPECT_EQ(painter.clip().right, 9);
  EXPECT_EQ(painter.clip().bottom, 7);
  painter.resetClip();
  EXPECT_EQ(painter.clip().top, 0);
}

// With opacity 50 and the fill equal to the border, every pixel is a half blend of RGB(200,100,0)
// over black: 200*50/100 = 100 and 100*50/100 = 50, giving RGB(100,50,0) everywhere. A different
// border colour would fail this check along the edges.
TEST(PainterTest, FillRectOverTheWholeCanvasFillsItAndEqualBorderDrawsNoOutline) {
  PimPainter painter(240, 320);
  clear(painter, RGB(0, 0, 0));
  painter.fillRect(0, 0, 239, 319, RGB(200, 100, 0), RGB(200, 100, 0), 50);
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) ASSERT_EQ(painter.canvas().pixel(x, y), RGB(100, 50, 0)) << x << "," << y;
  }
}

// The outline follows the clipped rectangle, not the requested one. With clip (2,1,6,5), the
// requested 0..9 by 0..7 rectangle becomes 2..6 by 1..5. Columns 2 and 6 and rows 1 and 5 take the
// red border, the inside takes blue, and everything outside the clip stays black.
TEST(PainterTest, FillRectOutlinesTheClippedRectangleInTheBorderColour) {
  PimPainter painter(10, 8);
  clear(painter, RGB(0, 0, 0));
  painter.setClip({2, 1, 6, 5});
  painter.fillRect(0, 0, 9, 7, RGB(0, 0, 255), RGB(255, 0, 0), 100);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      COLORREF expected = RGB(0, 0, 0);
      if (x >= 2 && x <= 6 && y >= 1 && y <= 5) {
        expected = (x == 2 || x == 6 || y == 1 || y == 5) ? RGB(255, 0, 0) : RGB(0, 0, 255);
      }
      EXPECT_EQ(painter.canvas().pixel(x, y), expected) << x << "," << y;
    }
  }
}

// One drawImage case: the colour key, the opacity percent and the rotation, all passed straight to
// drawImage.
struct ImageCase {
  COLORREF key;
  int opacity;
  int rotation;
};

// Each case pairs one of two keys with opacity 100 or 60 and a rotation of 0, 1, 90, 180 or -90.
// Only 90 and -90 swap the destination's width and height in these tests.
const ImageCase kImageCases[] = {
    {0xFFFFFFFF, 100, 0}, {0xFFFFFFFF, 100, 1},  {0xFFFFFFFF, 100, 90}, {0xFFFFFFFF, 100, 180},
    {0xFFFFFFFF, 100, -90}, {RGB(1, 2, 3), 100, 0}, {RGB(1, 2, 3), 100, 90}, {RGB(1, 2, 3), 100, -90},
    {0xFFFFFFFF, 60, 0},  {0xFFFFFFFF, 60, 180}, {RGB(1, 2, 3), 60, 0},  {RGB(1, 2, 3), 60, 90},
};

// Clipping must equal cropping: a clipped drawImage changes exactly the
// pixels inside the clip that the unclipped one changes, in the same way.
TEST(PainterTest, ClippedDrawImageEqualsTheUnclippedOneCropped) {
  // The clips cover a box inside the canvas, the top-left corner, the 16x12 canvas's bottom-right
  // corner at (15,11), a single column (x = 5) and a single row (y = 4).
  const RECT clips[] = {{3, 2, 9, 7}, {0, 0, 4, 4}, {8, 6, 15, 11}, {5, 0, 5, 11}, {0, 4, 15, 4}};
  std::mt19937 random(11);
  for (const ImageCase& c : kImageCases) {
    for (const RECT& clip : clips) {
      auto image = reference::randomBitmap(random, 9, 6, 3);
      // This writes RGB(1,2,3) at (0,0), (2,2), (4,4), (6,0) and (8,2), so the keyed cases have
      // pixels to skip.
      for (int x = 0; x < 9; x += 2) image->setPixel(x, x % 6, RGB(1, 2, 3));
      // The image's own key and opacity differ from the case's arguments; the checks after drawing
      // show that drawImage leaves them as set here.
      image->setColorKey(RGB(7, 7, 7));
      image->setOpacity(100);
      PimPainter full(16, 12), clipped(16, 12);
      clear(full, RGB(20, 30, 40));
      clear(clipped, RGB(20, 30, 40));
      const bool turned = c.rotation == 90 || c.rotation == -90;
      // For a quarter turn the destination box is 6 wide and 9 high, matching the 9x6 image
      // turned.
      const int w = turned ? 6 : 9, h = turned ? 9 : 6;
      full.drawImage(2, 1, w, h, image.get(), 0, 0, c.key, c.opacity, c.rotation);
      clipped.setClip(clip);
      clipped.drawImage(2, 1, w, h, image.get(), 0, 0, c.key, c.opacity, c.rotation);
      for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
          const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
          // Outside the clip the canvas must still hold the cleared colour. Inside, each pixel
          // must equal the unclipped drawing's pixel at the same place.
          EXPECT_EQ(clipped.canvas().pixel(x, y), inside ? full.canvas().pixel(x, y) : RGB(20, 30, 40))
              << "key " << c.key << " opacity " << c.opacity << " rotation " << c.rotation << " clip (" << clip.left
              << "," << clip.top << "," << clip.right << "," << clip.bottom << ") at " << x << "," << y;
        }
      }
      EXPECT_EQ(image->colorKey(), RGB(7, 7, 7));
      EXPECT_EQ(image->opacity(), 100);
    }
  }
}

// The image carries the case's key and opacity only while reference::copy builds the expected
// canvas. It is reset to 0xFFFFFFFF and 100 before drawImage, so the painter must take key and
// opacity from its arguments.
TEST(PainterTest, DrawImageChoosesCopyByKeyAndOpacity) {
  std::mt19937 random(4);
  auto image = reference::randomBitmap(random, 5, 4, 3);
  image->setPixel(1, 1, RGB(1, 2, 3));
  for (const ImageCase& c : kImageCases) {
    PimPainter painter(8, 8);
    clear(painter, RGB(90, 90, 90));
    auto expected = reference::copyOf(painter.canvas());
    image->setColorKey(c.key);
    image->setOpacity(c.opacity);
    reference::Kind kind = reference::Kind::Plain;
    // Opacity under 100 picks KeyedRop if pimIsColorKey accepts the key, otherwise Rop. Full
    // opacity picks Keyed or Plain the same way. For example, {RGB(1,2,3), 60, 90} gives KeyedRop.
    if (c.opacity < 100) kind = pimIsColorKey(c.key) ? reference::Kind::KeyedRop : reference::Kind::Rop;
    else if (pimIsColorKey(c.key)) kind = reference::Kind::Keyed;
    const bool turned = c.rotation == 90 || c.rotation == -90;
    // The reference rectangle is inclusive. The 5x4 image at (1,2) spans (1,2) to (5,5), or (1,2)
    // to (4,6) when turned.
    reference::copy(*expected, 1, 2, 1 + (turned ? 3 : 4), 2 + (turned ? 4 : 3), *image, 0, 0, c.rotation, kind, 0x700);
    image->setColorKey(0xFFFFFFFF);
    image->setOpacity(100);
    painter.drawImage(1, 2, turned ? 4 : 5, turned ? 5 : 4, image.get(), 0, 0, c.key, c.opacity, c.rotation);
    EXPECT_EQ(reference::firstDifference(painter.canvas(), *expected), -1)
        << "key " << c.key << " opacity " << c.opacity << " rotation " << c.rotation;
  }
}

// An empty bitmap, a null pointer, and an empty source with an empty mask must all leave every
// pixel at the cleared colour.
TEST(PainterTest, DrawImageOfAnEmptyOrMissingBitmapDrawsNothing) {
  PimPainter painter(4, 4);
  clear(painter, RGB(5, 5, 5));
  PimBitmap empty;
  painter.drawImage(0, 0, 4, 4, &empty, 0, 0, 0xFFFFFFFF, 100, 0);
  painter.drawImage(0, 0, 4, 4, nullptr, 0, 0, 0xFFFFFFFF, 100, 0);
  painter.drawImageMasked(0, 0, 4, 4, &empty, 0, 0, &empty, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(painter.canvas().pixel(x, y), RGB(5, 5, 5));
  }
}

TEST(PainterTest, MaskedImageCopiesWhereTheMaskHasItsColour) {
  PimPainter painter(4, 3);
  clear(painter, RGB(0, 0, 0));
  auto source = PimBitmap::createHeap(4, 3, 3);
  auto mask = PimBitmap::createHeap(4, 3, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      source->setPixel(x, y, RGB(10 * x, 10 * y, 1));
      mask->setPixel(x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
  }
  // Canvas column 0 lies left of the drawn box and stays black. In columns 1..3, the pixels the
  // test expects to change take source pixel (x-1,y).
  painter.drawImageMasked(1, 0, 3, 3, source.get(), 0, 0, mask.get(), RGB(255, 255, 255));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      COLORREF expected = (x >= 1 && (x + y) % 2) ? RGB(10 * (x - 1), 10 * y, 1) : RGB(0, 0, 0);
      EXPECT_EQ(painter.canvas().pixel(x, y), expected) << x << "," << y;
    }
  }
}

// Each primitive reaches past the clip 5..14. Nothing outside may change, and drewInside shows the
// clip did not simply suppress all drawing.
TEST(PainterTest, LinesFramesAndEllipsesStayInsideTheClip) {
  PimPainter painter(20, 20);
  clear(painter, RGB(0, 0, 0));
  painter.setClip({5, 5, 14, 14});
  painter.drawLine(0, 0, 19, 19, 3, RGB(255, 255, 255));
  painter.drawLine(19, 0, 0, 19, 1, RGB(255, 255, 255));
  painter.drawFrame(-3, -3, 30, 30, RGB(255, 255, 255));
  painter.drawEllipse(0, 0, 19, 19, RGB(255, 255, 255));
  painter.fillRect(-10, 12, 40, 40, RGB(255, 255, 255), RGB(255, 255, 255), 100);
  bool drewInside = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x <= 14 && y >= 5 && y <= 14;
      if (!inside) {
        EXPECT_EQ(painter.canvas().pixel(x, y), RGB(0, 0, 0)) << x << "," << y;
      }
      // Black is the COLORREF value 0, so any non-zero pixel counts as drawn.
      if (inside && painter.canvas().pixel(x, y) != 0) drewInside = true;
    }
  }
  EXPECT_TRUE(drewInside);
}

TEST(PainterTest, AdjustColorIgnoresTheClipButNotTheCanvas) {
  PimPainter painter(6, 4);
  clear(painter, RGB(100, 100, 100));
  painter.setClip({0, 0, 1, 1});
  // The adjusted area starts at (2,1) and reaches past the 6x4 canvas. It is cut to the canvas,
  // not to the clip 0..1. Pixel (5,3) becomes 100+10, 100-10, and 100+200 saturated to 255. Pixel
  // (1,1) lies inside the clip but outside this area, so it keeps its colour.
  painter.adjustColor(2, 1, 100, 100, 10, -10, 200);
  painter.adjustColorRect({0, 0, 0, 0}, -100, 0, 0);
  EXPECT_EQ(painter.canvas().pixel(5, 3), RGB(110, 90, 255));
  EXPECT_EQ(painter.canvas().pixel(1, 1), RGB(100, 100, 100));
  EXPECT_EQ(painter.canvas().pixel(0, 0), RGB(0, 100, 100));
}

TEST(PainterTest, UpdatesSaveAndRestoreTheClip) {
  PimPainter painter(10, 10);
  RECT saved{};
  const RECT inner{2, 2, 5, 5};
  // beginUpdate narrows the clip to inner and stores the previous clip, the whole 0..9 canvas, in
  // saved; endUpdate puts it back. Null pointers are accepted and leave the whole-canvas clip in
  // place.
  painter.beginUpdate(&inner, &saved);
  EXPECT_EQ(painter.clip().right, 5);
  EXPECT_EQ(saved.right, 9);
  painter.endUpdate(&saved);
  EXPECT_EQ(painter.clip().right, 9);
  painter.beginUpdate(nullptr, nullptr);
  painter.endUpdate(nullptr);
  EXPECT_EQ(painter.clip().left, 0);
}

}  // namespace
