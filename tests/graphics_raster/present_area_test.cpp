// The display painter names to the display what each presentation wrote, and
// the window shows only that. A window that applies only the named rectangles
// must end up with the same picture as one redrawn whole after every frame,
// on every display shape (1:1, doubled, bilinear) and every turn of the
// design. The display's size is fixed once per process (see DisplayTest): a
// case that finds another size already fixed is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "graphics/PimFrameBuffer.h"
#include "graphics/PimPainterDisplay.h"
#include "graphics/PimRaster.h"
#include "platform/display.h"
#include "platform/window_internal.h"

namespace {

struct PresentCase {
  int displayWidth;
  int displayHeight;
  uint32_t designOrientation;
};

void PrintTo(const PresentCase& c, std::ostream* out) {
  *out << c.displayWidth << "x" << c.displayHeight << " display, design orientation " << c.designOrientation;
}

std::string caseName(const ::testing::TestParamInfo<PresentCase>& info) {
  return std::to_string(info.param.displayWidth) + "x" + std::to_string(info.param.displayHeight) + "_design" +
         std::to_string(info.param.designOrientation);
}

// What a window that trusts the named rectangles shows: a copy of the frame
// buffer updated only where a presentation says it changed.
class ShownFrame {
 public:
  ShownFrame() {
    plat::detail::setHeadlessPresentObserver([this](const uint16_t* pixels, const plat::detail::FrameDamage& changed) {
      ++presentations_;
      const int width = changed.frameWidth();
      shown_.resize(static_cast<size_t>(width) * changed.frameHeight());
      if (changed.isWhole()) {
        ++wholePresentations_;
        std::copy(pixels, pixels + shown_.size(), shown_.begin());
        return;
      }
      for (const RECT& area : changed.rects()) {
        for (LONG y = area.top; y <= area.bottom; ++y) {
          const size_t row = static_cast<size_t>(y) * width;
          std::copy(pixels + row + area.left, pixels + row + area.right + 1, shown_.begin() + row + area.left);
        }
      }
    });
  }
  ~ShownFrame() { plat::detail::setHeadlessPresentObserver(nullptr); }
  ShownFrame(const ShownFrame&) = delete;
  ShownFrame& operator=(const ShownFrame&) = delete;

  // The first pixel where the window differs from the frame buffer, as text.
  std::string firstDifference(int width, int height) const {
    const uint16_t* frame = plat::detail::openFramePixels();
    if (shown_.size() != static_cast<size_t>(width) * height) return "nothing shown";
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        if (shown_[at] != frame[at]) return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    }
    return "";
  }
  int presentations() const { return presentations_; }
  int wholePresentations() const { return wholePresentations_; }

 private:
  std::vector<uint16_t> shown_;
  int presentations_ = 0;
  int wholePresentations_ = 0;
};

class PresentAreaTest : public ::testing::TestWithParam<PresentCase> {
 protected:
  void TearDown() override { plat::gxCloseDisplay(); }
  bool open() {
    const PresentCase& c = GetParam();
    setenv("SALTRUN_DISPLAY", (std::to_string(c.displayWidth) + "x" + std::to_string(c.displayHeight)).c_str(), 1);
    if (pimOpenDisplay(nullptr, &properties_) != 0) return false;
    return static_cast<int>(properties_.width) == c.displayWidth &&
           static_cast<int>(properties_.height) == c.displayHeight;
  }
  PimDisplayProperties properties_{};
};

TEST_P(PresentAreaTest, WindowShowingOnlyTheNamedRectanglesMatchesTheFrameAfterEveryPresentation) {
  if (!open()) GTEST_SKIP() << "display size fixed by an earlier case; run alone";
  const PresentCase& c = GetParam();
  const int width = c.designOrientation == 0 ? 240 : 320, height = c.designOrientation == 0 ? 320 : 240;
  ShownFrame shown;
  PimPainterDisplay painter(properties_, width, height, c.designOrientation);
  const int w = c.displayWidth, h = c.displayHeight;

  painter.fillRect(0, 0, width - 1, height - 1, RGB(20, 40, 60), RGB(20, 40, 60), 100);
  ASSERT_EQ(shown.firstDifference(w, h), "");

  // A patterned picture, so that a missed row or column of any scaling shows.
  auto image = PimBitmap::createHeap(37, 23, 3);
  std::mt19937 random(c.displayWidth * 7 + c.designOrientation);
  for (uint32_t i = 0; i < image->byteSize(); ++i) image->pixels()[i] = static_cast<uint8_t>(random());

  const int before = shown.presentations();
  for (int step = 0; step < 60; ++step) {
    const int x = static_cast<int>(random() % width) - 10, y = static_cast<int>(random() % height) - 10;
    const int dx = static_cast<int>(random() % 50), dy = static_cast<int>(random() % 50);
    const COLORREF colour = random() & 0xFFFFFF;
    switch (step % 6) {
      case 0:
        painter.fillRect(x, y, dx, dy, colour, colour ^ 0xFFFFFF, 100);
        break;
      case 1:
        painter.drawImage(x, y, 37, 23, image.get(), 0, 0, 0xFFFFFFFF, 100, 0);
        break;
      case 2:
        painter.drawLine(x, y, x + dx, y + dy / 3, 1 + step % 4, colour);
        break;
      case 3:
        painter.fillRect(x, y, dx, dy, colour, colour, 40);
        break;
      case 4: {  // a repaint of one area inside an update, as the screens do
        const RECT area{std::max(x, 0), std::max(y, 0), std::min(x + dx, width - 1), std::min(y + dy, height - 1)};
        RECT saved{};
        painter.beginUpdate(&area, &saved);
        painter.drawImage(0, 0, width, height, image.get(), 0, 0, 0xFFFFFFFF, 100, 0);
        painter.drawEllipse(x, y, dx, dy, colour);
        painter.endUpdate(&saved);
        break;
      }
      default:
        painter.drawFrame(x, y, dx, dy, colour);
        break;
    }
    ASSERT_EQ(shown.firstDifference(w, h), "") << "after step " << step;
  }
  // Steps whose area lies off the canvas present nothing.
  EXPECT_GE(shown.presentations() - before, 50);
  // A typical presentation names its rectangle: the window is not redrawn whole.
  EXPECT_LT(shown.wholePresentations(), 10);
}

INSTANTIATE_TEST_SUITE_P(EveryShapeAndTurn, PresentAreaTest,
                         ::testing::Values(PresentCase{240, 320, 0}, PresentCase{240, 320, 1},
                                           PresentCase{240, 320, 2}, PresentCase{320, 240, 0},
                                           PresentCase{320, 240, 1}, PresentCase{320, 240, 2},
                                           PresentCase{480, 640, 0}, PresentCase{480, 640, 1},
                                           PresentCase{480, 640, 2}, PresentCase{640, 480, 0},
                                           PresentCase{640, 480, 2}, PresentCase{600, 800, 0},
                                           PresentCase{600, 800, 1}, PresentCase{800, 600, 0},
                                           PresentCase{1280, 800, 0}, PresentCase{1280, 800, 2},
                                           PresentCase{250, 330, 0}),
                         caseName);

// Under a frame-buffer lock that someone else holds, the frame may carry that
// holder's writes too: the presentation then shows the whole frame.
TEST(PresentAreaOuterLockTest, PaintingUnderAnotherLockPresentsTheWholeFrame) {
  setenv("SALTRUN_DISPLAY", "480x640", 1);
  PimDisplayProperties properties{};
  ASSERT_EQ(pimOpenDisplay(nullptr, &properties), 0);
  if (properties.width != 480) GTEST_SKIP() << "display size fixed by an earlier case; run alone";
  ShownFrame shown;
  PimPainterDisplay painter(properties, 240, 320, 0);
  painter.fillRect(0, 0, 239, 319, RGB(0, 0, 0), RGB(0, 0, 0), 100);
  PimBitmap frame(nullptr, PimStorage::Display, 480, 640, 2);
  {
    PimFrameBufferLock outer(&frame);
    ASSERT_TRUE(outer.ok());
    EXPECT_TRUE(pimFill(frame, 400, 600, 479, 639, 255, 255, 255));
    painter.fillRect(0, 0, 9, 9, RGB(255, 0, 0), RGB(255, 0, 0), 100);
  }
  EXPECT_EQ(shown.firstDifference(480, 640), "");
  plat::gxCloseDisplay();
}

}  // namespace
