// Presenting only what changed: the changed-area record, the frame shown in a
// 32-bit window surface at every window angle, and what the display hands to
// the window for each way a draw can end.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/frame_damage.h"
#include "platform/frame_surface.h"
#include "platform/window_internal.h"

namespace {

using plat::detail::FrameDamage;
using plat::detail::FrameView;
using plat::detail::SurfaceView;

// Formats a rectangle as (left,top)-(right,bottom) for readable failures.
std::string text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Gives "whole" for a whole-frame record, otherwise each rectangle followed by a space. An empty
// record therefore gives "", which the expected strings rely on.
std::string text(const FrameDamage& damage) {
  if (damage.isWhole()) return "whole";
  std::string out;
  for (const RECT& r : damage.rects()) out += text(r) + " ";
  return out;
}

struct DamageCase {
  const char* what;
  std::vector<RECT> added;
  const char* expected;
};

// On a 100 x 100 frame, right and bottom clamp to 99. That is why {-5,-5,3,200} becomes
// (0,0)-(3,99). A rectangle covering every pixel turns the record into whole, and later additions
// leave it whole. Rectangles with right < left, or lying outside the frame, are dropped. One
// rectangle inside another is absorbed, two apart stay separate, and nine collapse into their
// bounding box.
TEST(FrameDamageTest, RectanglesAreCutToTheFrameAndMergedOnlyWhenTooMany) {
  std::vector<RECT> nine;
  // Nine 1 x 1 boxes ten pixels apart along the diagonal. The last is (80,80)-(81,81), so the
  // bounding box is (0,0)-(81,81).
  for (LONG i = 0; i < 9; ++i) nine.push_back(RECT{i * 10, i * 10, i * 10 + 1, i * 10 + 1});
  const DamageCase cases[] = {
      {"nothing", {}, ""},
      {"one inside", {{1, 2, 3, 4}}, "(1,2)-(3,4) "},
      {"cut to the frame", {{-5, -5, 3, 200}}, "(0,0)-(3,99) "},
      {"outside", {{100, 0, 120, 10}, {0, -9, 10, -1}}, ""},
      {"empty", {{5, 5, 4, 9}}, ""},
      {"the whole frame", {{-1, -1, 100, 100}}, "whole"},
      {"inside an earlier one", {{0, 0, 50, 50}, {10, 10, 20, 20}}, "(0,0)-(50,50) "},
      {"two apart", {{0, 0, 1, 1}, {90, 90, 99, 99}}, "(0,0)-(1,1) (90,90)-(99,99) "},
      {"nine: one box", nine, "(0,0)-(81,81) "},
      {"after the whole frame", {{-1, -1, 100, 100}, {1, 1, 2, 2}}, "whole"},
  };
  for (const DamageCase& c : cases) {
    FrameDamage damage(100, 100);
    for (const RECT& r : c.added) damage.add(r);
    EXPECT_EQ(text(damage), c.expected) << c.what;
    // empty() must agree with the text. A whole record is not empty.
    EXPECT_EQ(damage.empty(), std::string(c.expected).empty()) << c.what;
  }
}

struct SurfaceCase {
  int frameWidth, frameHeight;
  DWORD angle;
  int surfaceWidth, surfaceHeight;
};

// Lets gtest name a failing parameter by its frame, angle and surface rather than its bytes.
void PrintTo(const SurfaceCase& c, std::ostream* out) {
  *out << c.frameWidth << "x" << c.frameHeight << " frame at " << c.angle << " degrees in a " << c.surfaceWidth << "x"
       << c.surfaceHeight << " surface";
}

class SurfaceTest : public ::testing::TestWithParam<SurfaceCase> {
 protected:
  // A surface with a padded pitch, filled with a value no frame pixel gives.
  struct Surface {
    // view points into words. Returning a Surface by value moves the vector, whose buffer stays in
    // place, so the view stays valid; a copy would leave the view on the old buffer.
    std::vector<uint32_t> words;
    SurfaceView view;
  };
  static constexpr uint32_t kUntouched = 0x12345678;

  static Surface makeSurface(int width, int height) {
    Surface surface;
    // The pitch is 3 words wider than the row, so code that steps rows by width instead of pitch
    // writes to the wrong places. The pitch is stored in bytes, so it is words * 4.
    const int pitchWords = width + 3;
    surface.words.assign(static_cast<size_t>(pitchWords) * height, kUntouched);
    surface.view = SurfaceView{reinterpret_cast<uint8_t*>(surface.words.data()), pitchWords * 4, width, height};
    return surface;
  }
  // Steps rows by the byte pitch turned back into words.
  static uint32_t at(const Surface& surface, int x, int y) {
    return surface.words[static_cast<size_t>(y) * (surface.view.pitch / 4) + x];
  }
};

// Where frame pixel (x, y) shows in the turned frame, written out per angle.
void turnedPosition(const SurfaceCase& c, int x, int y, int* tx, int* ty) {
  // At 90 degrees the turned frame is h wide. For a 48 x 64 frame, pixel (0,0) lands at (63,0) and
  // (47,63) at (0,47).
  const int w = c.frameWidth, h = c.frameHeight;
  switch (c.angle) {
    case 90: *tx = h - 1 - y; *ty = x; break;
    case 180: *tx = w - 1 - x; *ty = h - 1 - y; break;
    case 270: *tx = y; *ty = w - 1 - x; break;
    default: *tx = x; *ty = y; break;
  }
}

// The expected surface starts all 0 (black) and receives each frame pixel widened at its turned,
// centred place. Places outside the surface are skipped. Every surface pixel is then compared, so
// both the frame and the black around it are checked.
TEST_P(SurfaceTest, WholeFrameLandsTurnedAboutTheCentreWithBlackAround) {
  const SurfaceCase& c = GetParam();
  std::mt19937 random(7);
  std::vector<uint16_t> frame(static_cast<size_t>(c.frameWidth) * c.frameHeight);
  for (uint16_t& p : frame) p = static_cast<uint16_t>(random());
  Surface surface = makeSurface(c.surfaceWidth, c.surfaceHeight);
  plat::detail::showWholeFrame(surface.view, FrameView{frame.data(), c.frameWidth, c.frameHeight}, c.angle);

  const bool turned = c.angle == 90 || c.angle == 270;
  // The origin can be negative when the surface is smaller. For a 40 x 30 surface at 270 degrees
  // the shown frame is 64 x 48, so the origin is (-12,-9) and the frame is cut on every side.
  const int originX = (c.surfaceWidth - (turned ? c.frameHeight : c.frameWidth)) / 2;
  const int originY = (c.surfaceHeight - (turned ? c.frameWidth : c.frameHeight)) / 2;
  std::vector<uint32_t> expected(static_cast<size_t>(c.surfaceWidth) * c.surfaceHeight, 0);
  for (int y = 0; y < c.frameHeight; ++y) {
    for (int x = 0; x < c.frameWidth; ++x) {
      int tx = 0, ty = 0;
      turnedPosition(c, x, y, &tx, &ty);
      tx += originX;
      ty += originY;
      if (tx >= 0 && ty >= 0 && tx < c.surfaceWidth && ty < c.surfaceHeight) {
        expected[static_cast<size_t>(ty) * c.surfaceWidth + tx] =
            plat::detail::widen565(frame[static_cast<size_t>(y) * c.frameWidth + x]);
      }
    }
  }
  for (int y = 0; y < c.surfaceHeight; ++y) {
    for (int x = 0; x < c.surfaceWidth; ++x) {
      ASSERT_EQ(at(surface, x, y), expected[static_cast<size_t>(y) * c.surfaceWidth + x]) << x << "," << y;
    }
  }
}

// The surface starts from a whole draw. Each of the 40 steps changes random frame pixels in an
// area and shows only that area. After every step the surface must equal a fresh whole draw, so
// partial updates may neither miss nor spoil pixels.
TEST_P(SurfaceTest, ChangedRectanglesAloneBringTheSurfaceToTheWholeRedraw) {
  const SurfaceCase& c = GetParam();
  std::mt19937 random(11);
  std::vector<uint16_t> frame(static_cast<size_t>(c.frameWidth) * c.frameHeight);
  for (uint16_t& p : frame) p = static_cast<uint16_t>(random());
  const FrameView view{frame.data(), c.frameWidth, c.frameHeight};
  Surface partial = makeSurface(c.surfaceWidth, c.surfaceHeight);
  plat::detail::showWholeFrame(partial.view, view, c.angle);

  for (int step = 0; step < 40; ++step) {
    // Areas start up to 10 pixels outside the frame and span 0 to 59 pixels. Some are therefore
    // cut, and some have right equal to left.
    const LONG left = static_cast<LONG>(random() % (c.frameWidth + 20)) - 10;
    const LONG top = static_cast<LONG>(random() % (c.frameHeight + 20)) - 10;
    const RECT area{left, top, left + static_cast<LONG>(random() % 60), top + static_cast<LONG>(random() % 60)};
    // right and bottom are inclusive here, as the damage record's clamp to width - 1 shows.
    for (LONG y = std::max<LONG>(area.top, 0); y <= std::min<LONG>(area.bottom, c.frameHeight - 1); ++y) {
      for (LONG x = std::max<LONG>(area.left, 0); x <= std::min<LONG>(area.right, c.frameWidth - 1); ++x) {
        frame[static_cast<size_t>(y) * c.frameWidth + x] = static_cast<uint16_t>(random());
      }
    }
    // Only inside its surface area may a partial update write.
    Surface fresh = makeSurface(c.surfaceWidth, c.surfaceHeight);
    plat::detail::showFrameArea(fresh.view, view, c.angle, area);
    // surfaceArea gives the inclusive surface rectangle the area lands in, or nothing. With
    // nothing, no pixel of the fresh surface may change.
    const std::optional<RECT> shown = plat::detail::surfaceArea(view, c.angle, fresh.view, area);
    for (int y = 0; y < c.surfaceHeight; ++y) {
      for (int x = 0; x < c.surfaceWidth; ++x) {
        const bool inside = shown && x >= shown->left && x <= shown->right && y >= shown->top && y <= shown->bottom;
        ASSERT_EQ(at(fresh, x, y) != kUntouched, inside) << "step " << step << " " << text(area) << " at " << x << ","
                                                         << y;
      }
    }
    plat::detail::showFrameArea(partial.view, view, c.angle, area);
    Surface whole = makeSurface(c.surfaceWidth, c.surfaceHeight);
    plat::detail::showWholeFrame(whole.view, view, c.angle);
    for (int y = 0; y < c.surfaceHeight; ++y) {
      for (int x = 0; x < c.surfaceWidth; ++x) {
        ASSERT_EQ(at(partial, x, y), at(whole, x, y)) << "step " << step << " " << text(area) << " at " << x << ","
                                                       << y;
      }
    }
  }
}

// For 90 and 270 degrees the first six cases swap the surface sides, so the frame fits exactly.
// The odd 37 x 53 case checks that rounding in the centring still lines up.
INSTANTIATE_TEST_SUITE_P(EveryAngle, SurfaceTest,
                         ::testing::Values(SurfaceCase{48, 64, 0, 48, 64}, SurfaceCase{48, 64, 90, 64, 48},
                                           SurfaceCase{48, 64, 180, 48, 64}, SurfaceCase{48, 64, 270, 64, 48},
                                           SurfaceCase{64, 48, 90, 48, 64}, SurfaceCase{64, 48, 270, 48, 64},
                                           // a surface larger than the frame, and one that cuts it
                                           SurfaceCase{48, 64, 0, 61, 80}, SurfaceCase{48, 64, 90, 70, 51},
                                           SurfaceCase{48, 64, 270, 40, 30}, SurfaceCase{48, 64, 180, 33, 70},
                                           SurfaceCase{37, 53, 90, 53, 37}));

// A window of another shape than the display: the bars show the screen's
// backdrop scaled to cover the whole window, centred, at a third of its brightness.
TEST_F(SurfaceTest, BarsShowTheBackdropCoveringTheWindow) {
  struct Case {
    int surfaceWidth, surfaceHeight;
    DWORD angle;
  } cases[] = {{80, 90, 0}, {100, 64, 0}, {48, 100, 0}, {90, 90, 90}};
  // The backdrop tile is half the frame's size on each side, so the backdrop must be scaled up to
  // cover the surface.
  const int frameWidth = 48, frameHeight = 64, tileWidth = 24, tileHeight = 32;
  std::mt19937 random(11);
  std::vector<uint16_t> frame(static_cast<size_t>(frameWidth) * frameHeight);
  std::vector<uint16_t> tile(static_cast<size_t>(tileWidth) * tileHeight);
  for (uint16_t& p : frame) p = static_cast<uint16_t>(random());
  for (uint16_t& p : tile) p = static_cast<uint16_t>(random());
  const FrameView backdrop{tile.data(), tileWidth, tileHeight};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.surfaceWidth) + "x" + std::to_string(c.surfaceHeight) + " at " +
                 std::to_string(c.angle));
    Surface surface = makeSurface(c.surfaceWidth, c.surfaceHeight);
    plat::detail::showWholeFrame(surface.view, FrameView{frame.data(), frameWidth, frameHeight}, c.angle, &backdrop);
    const bool turned = c.angle == 90 || c.angle == 270;
    const int shownWidth = turned ? frameHeight : frameWidth, shownHeight = turned ? frameWidth : frameHeight;
    const int originX = (c.surfaceWidth - shownWidth) / 2, originY = (c.surfaceHeight - shownHeight) / 2;
    // Taking the larger ratio makes the scaled tile cover the whole surface, and left and top
    // centre the overflow. For an 80 x 90 surface, scale is max(80/24, 90/32) = 3.33 and top is
    // (106.7 - 90)/2 = 8.3. Pixel (0,0) therefore reads tile row int(8.3/3.33) = 2.
    const double scale = std::max(static_cast<double>(c.surfaceWidth) / tileWidth,
                                  static_cast<double>(c.surfaceHeight) / tileHeight);
    const double left = (tileWidth * scale - c.surfaceWidth) / 2, top = (tileHeight * scale - c.surfaceHeight) / 2;
    int bars = 0;
    for (int y = 0; y < c.surfaceHeight; ++y) {
      for (int x = 0; x < c.surfaceWidth; ++x) {
        // Pixels of the centred frame are skipped; only the bars are checked.
        if (x >= originX && x < originX + shownWidth && y >= originY && y < originY + shownHeight) continue;
        // The min keeps the far edge on the tile's last column or row when rounding reaches past
        // it.
        const int tx = std::min(tileWidth - 1, static_cast<int>((x + left) / scale));
        const int ty = std::min(tileHeight - 1, static_cast<int>((y + top) / scale));
        ASSERT_EQ(at(surface, x, y),
                  plat::detail::dimmed(plat::detail::widen565(tile[static_cast<size_t>(ty) * tileWidth + tx])))
            << x << "," << y;
        ++bars;
      }
    }
    // Each case must have some bars, or the check above would pass having checked nothing.
    EXPECT_GT(bars, 0);
  }
}

// What the display hands to the window for each way a draw can end.
class DisplayPresentTest : public ::testing::Test {
 protected:
  // The observer turns each presentation's damage into text. presented is cleared after opening,
  // so only what a test draws is compared.
  void SetUp() override {
    plat::selectBackend(plat::Backend::Headless);
    plat::detail::setHeadlessPresentObserver([this](const uint16_t*, const FrameDamage& changed) {
      presented.push_back(text(changed));
    });
    ASSERT_NE(plat::gxOpenDisplay(nullptr, 0), 0);
    presented.clear();
  }
  void TearDown() override {
    // The display closes while the observer is still set; the observer is removed after.
    plat::gxCloseDisplay();
    plat::detail::setHeadlessPresentObserver(nullptr);
  }
  std::vector<std::string> presented;
};

// The first draw names two areas, and the second is cut to the 480 x 640 frame. A draw naming
// nothing, a mark made outside any draw, or a draw begun twice each present the whole frame. The
// last draw is partial again, showing the earlier whole cases left no lasting state.
TEST_F(DisplayPresentTest, OnlyADrawThatNamesItsChangesAndWasBegunOnceIsPresentedInPart) {
  plat::gxBeginDraw();
  plat::markFrameChanged({10, 20, 30, 40});
  plat::markFrameChanged({400, 600, 500, 700});
  plat::gxEndDraw();

  plat::gxBeginDraw();
  plat::gxEndDraw();  // named nothing

  plat::markFrameChanged({1, 1, 2, 2});  // outside a draw: not kept
  plat::gxBeginDraw();
  plat::gxEndDraw();

  plat::gxBeginDraw();
  plat::gxBeginDraw();  // begun twice: the first taker's writes are unknown
  plat::markFrameChanged({1, 1, 2, 2});
  plat::gxEndDraw();

  plat::gxBeginDraw();
  plat::markFrameChanged({5, 5, 6, 6});
  plat::gxEndDraw();
  EXPECT_EQ(presented, (std::vector<std::string>{"(10,20)-(30,40) (400,600)-(479,639) ", "whole", "whole", "whole",
                                                 "(5,5)-(6,6) "}));
}

// Nothing reaches the window while suspended. Resuming hands over the whole frame drawn meanwhile,
// and the next draw is partial again. Across the test the presentation count rises by exactly one.
TEST_F(DisplayPresentTest, ResumingPresentsTheWholeFrameDrawnWhileSuspended) {
  const uint64_t before = plat::presentationCount();
  plat::gxSuspend();
  plat::gxBeginDraw();
  plat::markFrameChanged({0, 0, 9, 9});
  plat::gxEndDraw();
  EXPECT_TRUE(presented.empty());
  plat::gxResume();
  plat::gxBeginDraw();
  plat::markFrameChanged({3, 3, 4, 4});
  plat::gxEndDraw();
  EXPECT_EQ(presented, (std::vector<std::string>{"whole", "(3,3)-(4,4) "}));
  EXPECT_EQ(plat::presentationCount(), before + 1);
}

}  // namespace
