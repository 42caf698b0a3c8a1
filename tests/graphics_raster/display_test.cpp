// The display painter on the headless display. The display's size is read
// once per process from SALTRUN_DISPLAY; a case that finds another size
// already fixed (the whole program run in one process) runs again in a child
// process of its own, and fails when that child fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RasterReference.h"
#include "graphics/PimFrameBuffer.h"
#include "graphics/PimPainterDisplay.h"
#include "graphics/PimRaster.h"
#include "platform/display.h"
#include "tests/support/TestInChild.h"

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  // Opens a display of the given size; false when this process already fixed
  // another size (or the display does not open).
  bool open(int width, int height) {
    // The size has to be in the environment before the display opens, because it is read only on
    // the first opening in this process.
    setenv("SALTRUN_DISPLAY", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 1);
    if (pimOpenDisplay(nullptr, &properties_) != 0) return false;
    // An earlier opening fixes the size, so a later request for another size opens at the old one.
    // The mismatch is how the case detects that it must run in a child.
    return static_cast<int>(properties_.width) == width && static_cast<int>(properties_.height) == height;
  }
  // Closing after every case lets the next case open again.
  void TearDown() override { plat::gxCloseDisplay(); }

  uint16_t framePixel(int x, int y) const {
    const auto* frame = static_cast<const uint16_t*>(plat::gxBeginDraw());
    // The frame is read as 16-bit words, with properties_.width words per row.
    return frame[static_cast<size_t>(y) * properties_.width + x];
  }

  static void randomCanvas(PimPainter& painter, uint32_t seed) {
    std::mt19937 random(seed);
    PimBitmap& canvas = painter.canvas();
    // Every canvas byte is random, so a pixel read from the wrong place almost surely differs.
    for (uint32_t i = 0; i < canvas.byteSize(); ++i) canvas.pixels()[i] = static_cast<uint8_t>(random());
  }

  static uint16_t packed(const PimPainter& painter, int x, int y) {
    // The frame word a canvas pixel should show once presented.
    return pimPack565(painter.canvas().pixel(x, y));
  }

  void checkBilinearPresentation(int width, int height, int32_t angle);

  PimDisplayProperties properties_{};
};

// When the size cannot be had in this process, the case reruns in a child with the wanted size set
// and returns. The child's result decides the outcome.
#define OPEN_OR_RUN_ALONE(w, h)                                                                                 \
  if (!open(w, h)) {                                                                                       \
    saltrun_testing::runCurrentTestInChild({{"SALTRUN_DISPLAY", std::to_string(w) + "x" + std::to_string(h)}}); \
    return;                                                                                                \
  }

TEST_F(DisplayTest, PortraitPanelOfTheDesignSizeCopiesOneToOne) {
  OPEN_OR_RUN_ALONE(240, 320);
  PimPainterDisplay painter(properties_, 240, 320, 0);
  EXPECT_EQ(painter.scaleMode(), 0);
  EXPECT_EQ(painter.angle(), 0);
  EXPECT_FALSE(painter.landscape());
  randomCanvas(painter, 1);
  const RECT clip{10, 20, 100, 200};
  painter.beginUpdate(&clip, nullptr);
  // Read just before endUpdate, so the increment shows that exactly that call presented once.
  const uint64_t before = plat::presentationCount();
  painter.endUpdate(nullptr);
  EXPECT_EQ(plat::presentationCount(), before + 1);
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) {
      // The clip is inclusive on all sides. Frame pixels outside it keep the 0 the frame started
      // with.
      const bool inside = x >= 10 && x <= 100 && y >= 20 && y <= 200;
      ASSERT_EQ(framePixel(x, y), inside ? packed(painter, x, y) : 0) << x << "," << y;
    }
  }
}

TEST_F(DisplayTest, LandscapePanelTurnsCanvasPointToThreeNineteenMinusYX) {
  OPEN_OR_RUN_ALONE(320, 240);
  PimPainterDisplay painter(properties_, 240, 320, 0);
  EXPECT_TRUE(painter.landscape());
  EXPECT_EQ(painter.angle(), 90);
  EXPECT_EQ(painter.backBuffer().width(), 320);
  EXPECT_EQ(painter.backBuffer().height(), 240);
  EXPECT_EQ(painter.scaleMode(), 0);
  randomCanvas(painter, 2);
  painter.present();
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) {
      // Canvas (x, y) lands at back-buffer (319 - y, x). For example, (0, 0) goes to (319, 0) and
      // (239, 319) to (0, 239); the frame gets the same layout.
      ASSERT_EQ(reference::word(painter.backBuffer(), 319 - y, x), packed(painter, x, y)) << x << "," << y;
      ASSERT_EQ(framePixel(319 - y, x), packed(painter, x, y)) << x << "," << y;
    }
  }
}

TEST_F(DisplayTest, TwiceSizedPanelShowsEveryBackBufferPixelAsATwoByTwoBlock) {
  OPEN_OR_RUN_ALONE(480, 640);
  PimPainterDisplay painter(properties_, 240, 320, 0);
  // 480x640 is exactly twice 240x320, which selects mode 2.
  EXPECT_EQ(painter.scaleMode(), 2);
  randomCanvas(painter, 3);
  const uint64_t before = plat::presentationCount();
  painter.present();
  EXPECT_EQ(plat::presentationCount(), before + 1);
  for (int y = 0; y < 640; ++y) {
    // Frame (x, y) shows canvas (x / 2, y / 2); for example, frame (5, 7) shows canvas (2, 3).
    for (int x = 0; x < 480; ++x) ASSERT_EQ(framePixel(x, y), packed(painter, x / 2, y / 2)) << x << "," << y;
  }
}

TEST_F(DisplayTest, OtherSizesAreScaledBilinearly) {
  OPEN_OR_RUN_ALONE(600, 800);
  PimPainterDisplay painter(properties_, 240, 320, 0);
  EXPECT_EQ(painter.scaleMode(), 1);
  // A single colour stays the same under any bilinear weighting. The sampled frame pixels, every
  // 5th column and 7th row, must all equal it.
  painter.fillRect(0, 0, 239, 319, RGB(0x80, 0x40, 0x20), RGB(0x80, 0x40, 0x20), 100);
  for (int y = 0; y < 800; y += 7) {
    for (int x = 0; x < 600; x += 5) ASSERT_EQ(framePixel(x, y), pimPack565(0x80, 0x40, 0x20)) << x << "," << y;
  }
}

// A random canvas, so a pixel taken from the wrong place or weighed wrongly
// shows: every frame pixel is the bilinear scaling (smoothing exponent 1) of
// the turned back buffer, and the pixels whose neighbours fall outside it
// keep the frame's old black.
void DisplayTest::checkBilinearPresentation(int width, int height, int32_t angle) {
  PimPainterDisplay painter(properties_, 240, 320, 0);
  EXPECT_EQ(painter.scaleMode(), 1);
  EXPECT_EQ(painter.angle(), angle);
  randomCanvas(painter, 6);
  painter.present();
  const PimBitmap& back = painter.backBuffer();
  for (int y = 0; y < 320; y += 7) {
    for (int x = 0; x < 240; x += 3) {
      // The same turn as on the landscape panel: canvas (x, y) sits at (width - 1 - y, x) in the
      // back buffer.
      const int backX = angle == 90 ? back.width() - 1 - y : x, backY = angle == 90 ? x : y;
      ASSERT_EQ(reference::word(back, backX, backY), packed(painter, x, y)) << x << "," << y;
    }
  }
  int kept = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int expected = 0;
      // bilinearPixel reports false where a neighbour falls outside the back buffer. expected then
      // stays 0, the frame's untouched value.
      if (!reference::bilinearPixel(back, width, height, x, y, 1, &expected)) ++kept;
      ASSERT_EQ(framePixel(x, y), expected) << x << "," << y;
    }
  }
  // Fewer than 4 * (width + height) kept pixels, so only a thin band along the far edges may be
  // untouched.
  EXPECT_LT(kept, (width + height) * 4) << "only the last columns and rows keep their value";
}

TEST_F(DisplayTest, PortraitPanelOfAnotherSizeShowsTheBilinearScalingOfTheBackBuffer) {
  OPEN_OR_RUN_ALONE(600, 800);
  checkBilinearPresentation(600, 800, 0);
}

TEST_F(DisplayTest, LandscapePanelOfAnotherSizeShowsTheBilinearScalingOfTheTurnedBackBuffer) {
  OPEN_OR_RUN_ALONE(800, 600);
  checkBilinearPresentation(800, 600, 90);
}

TEST_F(DisplayTest, DesignTurnedBy270OnALandscapePanelIsShownUpsideDown) {
  OPEN_OR_RUN_ALONE(320, 240);
  // A 320x240 design with third argument 2 on a 320x240 panel gives 180. Canvas (x, y) then shows
  // at frame (319 - x, 239 - y), and only inside the clip.
  PimPainterDisplay painter(properties_, 320, 240, 2);
  EXPECT_EQ(painter.angle(), 180);
  EXPECT_EQ(painter.scaleMode(), 0);
  randomCanvas(painter, 7);
  const RECT clip{10, 20, 200, 150};
  painter.beginUpdate(&clip, nullptr);
  painter.endUpdate(nullptr);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 10 && x <= 200 && y >= 20 && y <= 150;
      ASSERT_EQ(framePixel(319 - x, 239 - y), inside ? packed(painter, x, y) : 0) << x << "," << y;
    }
  }
}

TEST_F(DisplayTest, DesignTurnedOnPortraitPanelTurnsBy270AndOnLandscapeBy180) {
  OPEN_OR_RUN_ALONE(240, 320);
  PimPainterDisplay turned(properties_, 320, 240, 1);
  EXPECT_EQ(turned.angle(), 270);
  EXPECT_EQ(turned.backBuffer().width(), 240);
  EXPECT_EQ(turned.scaleMode(), 0);
  randomCanvas(turned, 4);
  turned.present();
  for (int y = 0; y < 240; ++y) {
    // At 270, canvas (x, y) shows at frame (y, 319 - x); for example, (0, 0) goes to (0, 319).
    for (int x = 0; x < 320; ++x) ASSERT_EQ(framePixel(y, 319 - x), packed(turned, x, y)) << x << "," << y;
  }
  PimPainterDisplay other(properties_, 320, 240, 2);
  EXPECT_EQ(other.angle(), 90);
  // The same open display described as landscape, to see the angle chosen for that shape.
  PimDisplayProperties landscape = properties_;
  std::swap(landscape.width, landscape.height);
  PimPainterDisplay upsideDown(landscape, 320, 240, 2);
  EXPECT_EQ(upsideDown.angle(), 180);
  randomCanvas(upsideDown, 5);
  const RECT all{0, 0, 319, 239};
  // The clip covers the whole 320x240 design, so the whole canvas is turned into the back buffer.
  upsideDown.setClip(all);
  upsideDown.present();  // into a frame buffer of the other shape: only the back buffer is checked
  for (int y = 0; y < 240; y += 3) {
    for (int x = 0; x < 320; x += 3) {
      ASSERT_EQ(reference::word(upsideDown.backBuffer(), 319 - x, 239 - y), packed(upsideDown, x, y));
    }
  }
}

TEST_F(DisplayTest, NestedUpdatesPresentOnceWithTheOutermostClipAtThatMoment) {
  OPEN_OR_RUN_ALONE(240, 320);
  PimPainterDisplay painter(properties_, 240, 320, 0);
  painter.fillRect(0, 0, 239, 319, RGB(0, 0, 0), RGB(0, 0, 0), 100);
  const uint64_t before = plat::presentationCount();
  RECT outerSaved{}, innerSaved{};
  const RECT outer{0, 0, 99, 99}, inner{10, 10, 19, 19};
  // outerSaved and innerSaved receive the clips in force before each update, for the matching
  // endUpdate to restore.
  painter.beginUpdate(&outer, &outerSaved);
  painter.fillRect(0, 0, 239, 319, RGB(255, 255, 255), RGB(255, 255, 255), 100);
  painter.beginUpdate(&inner, &innerSaved);
  painter.drawImage(0, 0, 10, 10, &painter.canvas(), 0, 0, 0xFFFFFFFF, 100, 0);
  painter.endUpdate(&innerSaved);
  EXPECT_EQ(painter.updateDepth(), 1u);
  EXPECT_EQ(plat::presentationCount(), before);
  // Changed between the inner and the outer end. Presentation uses this 0..49 clip rather than the
  // outer 0..99, so (49, 49) shows white and (50, 49) stays black.
  painter.setClip({0, 0, 49, 49});
  painter.endUpdate(&outerSaved);
  EXPECT_EQ(painter.updateDepth(), 0u);
  EXPECT_EQ(plat::presentationCount(), before + 1);
  // endUpdate restored the clip saved by the outer beginUpdate, which covered the whole canvas.
  EXPECT_EQ(painter.clip().right, 239);
  EXPECT_EQ(framePixel(49, 49), 0xFFFF);
  EXPECT_EQ(framePixel(50, 49), 0x0000);
}

TEST_F(DisplayTest, DrawingOutsideAnUpdatePresentsTheDrawnRectangleAtOnce) {
  OPEN_OR_RUN_ALONE(240, 320);
  PimPainterDisplay painter(properties_, 240, 320, 0);
  painter.fillRect(0, 0, 239, 319, RGB(0, 0, 0), RGB(0, 0, 0), 100);
  uint64_t count = plat::presentationCount();
  // The last two arguments are added to the origin to give the last column and row. Here that is
  // columns 5..14 and rows 6..15.
  painter.fillRect(5, 6, 9, 9, RGB(255, 0, 0), RGB(255, 0, 0), 100);
  EXPECT_EQ(plat::presentationCount(), ++count);
  EXPECT_EQ(framePixel(14, 15), 0xF800);  // the last column and row are shown too
  EXPECT_EQ(framePixel(15, 15), 0x0000);
  painter.drawLine(30, 30, 40, 30, 3, RGB(0, 255, 0));
  EXPECT_EQ(plat::presentationCount(), ++count);
  EXPECT_EQ(framePixel(40, 32), 0x07E0);  // the pen's square reaches below the end points
  painter.drawFrame(50, 50, 10, 10, RGB(0, 0, 255));
  // adjustColor adds red to the blue frame just drawn: 0x001F + 0xF800 = 0xF81F at its corner (60,
  // 60).
  painter.adjustColor(50, 50, 10, 10, 255, 0, 0);
  painter.adjustColorRect({0, 0, 3, 3}, 0, 0, 255);
  // Frame, adjustColor and adjustColorRect each present once.
  EXPECT_EQ(plat::presentationCount(), count + 3);
  EXPECT_EQ(framePixel(60, 60), 0xF81F);
  // The rectangle's corners are inclusive, so (3, 3) on the black canvas gets full blue.
  EXPECT_EQ(framePixel(3, 3), 0x001F);
  // Drawing that only reaches the canvas waits for the next presentation.
  painter.drawEllipse(100, 100, 20, 20, RGB(255, 255, 255));
  EXPECT_EQ(plat::presentationCount(), count + 3);
}

// The application says so while it is suspended or inactive.
TEST_F(DisplayTest, NothingIsDrawnOrPresentedWhileDrawingIsNotAllowed) {
  OPEN_OR_RUN_ALONE(240, 320);
  PimPainterDisplay painter(properties_, 240, 320, 0);
  painter.fillRect(0, 0, 239, 319, RGB(0, 0, 0), RGB(0, 0, 0), 100);
  auto image = PimBitmap::createHeap(8, 8, 3);
  pimFill(*image, 0, 0, 7, 7, 255, 255, 255);
  const uint64_t count = plat::presentationCount();
  // Two rounds show that drawing can be turned off again after being turned back on.
  for (int round = 0; round < 2; ++round) {
    painter.setDrawingAllowed(false);
    painter.drawImage(0, 0, 8, 8, image.get(), 0, 0, 0xFFFFFFFF, 100, 0);
    painter.fillRect(0, 0, 9, 9, RGB(255, 255, 255), RGB(255, 255, 255), 100);
    painter.drawLine(0, 0, 9, 9, 1, RGB(255, 255, 255));
    painter.drawFrame(0, 0, 9, 9, RGB(255, 255, 255));
    painter.adjustColor(0, 0, 9, 9, 10, 10, 10);
    painter.beginUpdate(nullptr, nullptr);
    painter.endUpdate(nullptr);
    EXPECT_EQ(painter.canvas().pixel(3, 3), RGB(0, 0, 0)) << round;
    EXPECT_EQ(plat::presentationCount(), count) << round;
    painter.setDrawingAllowed(true);
  }
  // Drawing outside an update presents at once, so the frame shows the image without an explicit
  // present.
  painter.drawImage(0, 0, 8, 8, image.get(), 0, 0, 0xFFFFFFFF, 100, 0);
  EXPECT_EQ(painter.canvas().pixel(3, 3), RGB(255, 255, 255));
  EXPECT_EQ(framePixel(3, 3), 0xFFFF);
}

TEST_F(DisplayTest, WithoutAnOpenDisplayOnlyTheCanvasIsDrawn) {
  setenv("SALTRUN_DISPLAY", "240x320", 1);
  // Describes a 240x320 display that is never opened in this case.
  PimDisplayProperties closed{240, 320, 2, 480, 16, plat::kfDirect565};
  PimPainterDisplay painter(closed, 240, 320, 0);
  // With no display open, the frame buffer cannot be locked.
  EXPECT_FALSE(pimLockFrameBuffer());
  painter.fillRect(0, 0, 239, 319, RGB(9, 9, 9), RGB(9, 9, 9), 100);
  painter.present();
  EXPECT_EQ(painter.canvas().pixel(239, 319), RGB(9, 9, 9));
  EXPECT_EQ(painter.displayBitmap().pixels(), nullptr);
  // The display bitmap has no pixels, so drawing to it and scaling into it both refuse.
  EXPECT_FALSE(pimFill(painter.displayBitmap(), 0, 0, 10, 10, 1, 2, 3));
  EXPECT_FALSE(pimScaleDouble(painter.displayBitmap(), painter.backBuffer(), 0, 0, 10, 10));
  EXPECT_FALSE(pimFrameBufferLocked());
}

TEST_F(DisplayTest, FrameBufferLockIsTakenOnceAndReleasedByItsTaker) {
  OPEN_OR_RUN_ALONE(240, 320);
  const uint64_t count = plat::presentationCount();
  PimBitmap frame(nullptr, PimStorage::Display, 240, 320, 2);
  {
    // While the lock is held, fills reach the frame but nothing is presented.
    PimFrameBufferLock outer(&frame);
    ASSERT_TRUE(outer.ok());
    EXPECT_TRUE(pimFill(frame, 0, 0, 9, 9, 255, 255, 255));
    EXPECT_TRUE(pimFill(frame, 10, 0, 19, 9, 0, 0, 255));
    EXPECT_EQ(plat::presentationCount(), count);
  }
  EXPECT_FALSE(pimFrameBufferLocked());
  // Releasing the lock at the end of the scope presents once. The second fill's last pixel (19, 9)
  // then shows pure blue.
  EXPECT_EQ(plat::presentationCount(), count + 1);
  EXPECT_EQ(framePixel(19, 9), 0x001F);
}

}  // namespace
