// The real window under a virtual X server shows exactly the frame buffer
// when presentations carry only their changed rectangles: after a run of
// partial updates, after the window lost its picture (unmapped and mapped
// again) and after the device turned; and, on every way frames reach the
// window, a window of another shape shows the frame centred with the dimmed
// backdrop around it. Needs Xvfb, xdotool and ImageMagick's import (and
// Mesa's software OpenGL for SDL's accelerated renderer).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backdrop.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/frame_surface.h"
#include "platform/input.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "XvfbSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryHome.h"

// The desktop libraries SDL2 loads (D-Bus) keep allocations past exit; the
// platform's own leaks are checked by the headless tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 480;
constexpr int kHeight = 640;

using e2e::onPath;
using e2e::run;

// Sets or clears one variable of the environment.
void setVariable(const char* name, const char* value) {
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

class RealWindowPresentTest : public ::testing::Test {
 protected:
  void SetUp() override { open(nullptr, nullptr); }

  // The window on a server of its own, its frames shown as SALTRUN_RENDERER
  // and SDL_RENDER_DRIVER ask (both unset: the default way).
  void open(const char* renderer, const char* renderDriver) {
    for (const char* program : {"Xvfb", "xdotool", "import"}) {
      if (!onPath(program)) GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    }
    ASSERT_TRUE(plat::selectBackend(plat::Backend::Real)) << "run each case in a process of its own";
    startServer();
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("SALTRUN_DISPLAY", "480x640", 1);
    setVariable("SALTRUN_RENDERER", renderer);
    setVariable("SDL_RENDER_DRIVER", renderDriver);
    plat::WindowClass windowClass;
    windowClass.procedure = plat::defWindowProc;
    windowClass.className = "present test";
    ASSERT_TRUE(plat::registerClass(windowClass));
    window_ = plat::createWindow(0, "present test", "present test", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(plat::gxOpenDisplay(window_, 0), 0);
    settle();
  }
  void TearDown() override {
    plat::gxCloseDisplay();
    if (window_) plat::destroyWindow(window_);
    server_.reset();
  }

  void startServer() { e2e::startXvfb(&server_, &display_); }

  // Lets the window take its events (exposure, a new size) for a moment.
  static void settle() {
    for (int round = 0; round < 10; ++round) {
      plat::pumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  uint16_t* frame() { return static_cast<uint16_t*>(plat::gxBeginDraw()); }

  void fill(uint16_t* pixels, const RECT& area) {
    for (LONG y = area.top; y <= area.bottom; ++y) {
      for (LONG x = area.left; x <= area.right; ++x) pixels[y * kWidth + x] = static_cast<uint16_t>(random_());
    }
  }

  void presentWhole() {
    fill(frame(), {0, 0, kWidth - 1, kHeight - 1});
    plat::gxEndDraw();
  }

  // Random rectangles of new pixels, each presented as changed on its own.
  void presentChanges(int count) {
    for (int step = 0; step < count; ++step) {
      const LONG left = static_cast<LONG>(random_() % kWidth), top = static_cast<LONG>(random_() % kHeight);
      const RECT area{left, top, std::min<LONG>(left + static_cast<LONG>(random_() % 120), kWidth - 1),
                      std::min<LONG>(top + static_cast<LONG>(random_() % 120), kHeight - 1)};
      fill(frame(), area);
      plat::markFrameChanged(area);
      plat::gxEndDraw();
      plat::pumpPendingMessages();
    }
  }

  void resizeWindow(int width, int height) {
    run("DISPLAY=" + display_ + " xdotool search --sync --name '^present test$' windowmove --sync %1 0 0 windowsize --sync %1 " +
        std::to_string(width) + " " + std::to_string(height) + " 2>&1");
    settle();
  }

  // The window's pixels against the frame buffer turned by `angle` and
  // centred 1:1 in the window, `width` x `height`, and against the backdrop
  // around it as the window surface shows it: the number of pixels that
  // differ by more than tolerance_ in a channel (every one when the window
  // cannot be read). The last picture read stays in shot_.
  int differences(DWORD angle, int width = 0, int height = 0) {
    const bool turned = angle == 90 || angle == 270;
    const int turnedWidth = turned ? kHeight : kWidth, turnedHeight = turned ? kWidth : kHeight;
    if (width == 0) {
      width = turnedWidth;
      height = turnedHeight;
    }
    const int all = width * height;
    std::istringstream lines(run("DISPLAY=" + display_ +
                                 " xdotool search --sync --name '^present test$' getwindowgeometry --shell 2>&1"));
    int x = -1, y = -1, shownWidth = 0, shownHeight = 0;
    for (std::string line; std::getline(lines, line);) {
      std::sscanf(line.c_str(), "X=%d", &x);
      std::sscanf(line.c_str(), "Y=%d", &y);
      std::sscanf(line.c_str(), "WIDTH=%d", &shownWidth);
      std::sscanf(line.c_str(), "HEIGHT=%d", &shownHeight);
    }
    if (shownWidth != width || shownHeight != height) return all;
    const std::string path = (fs::temp_directory_path() / ("saltrun-present-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    run("DISPLAY=" + display_ + " import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) +
        "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage " + path + " 2>&1");
    shot_ = e2e::Image{};
    const bool read = e2e::readPng(path, &shot_);
    fs::remove(path);
    if (!read || shot_.width != width || shot_.height != height) {
      return all;
    }
    const uint16_t* pixels = plat::detail::openFramePixels();  // read only: no draw begun
    // The bars: the surface paths' own drawing (checked on its own by the
    // platform tests) of the backdrop now.
    std::vector<uint32_t> expected(static_cast<size_t>(all));
    const plat::detail::Backdrop backdrop = plat::detail::frameBackdrop();
    const plat::detail::FrameView tile{backdrop.pixels.data(), backdrop.width, backdrop.height};
    plat::detail::showWholeFrame(
        plat::detail::SurfaceView{reinterpret_cast<uint8_t*>(expected.data()), width * 4, width, height},
        plat::detail::FrameView{pixels, kWidth, kHeight}, angle, backdrop.pixels.empty() ? nullptr : &tile);
    // The frame: turned here on its own.
    const int left = (width - turnedWidth) / 2, top = (height - turnedHeight) / 2;
    for (int fy = 0; fy < kHeight; ++fy) {
      for (int fx = 0; fx < kWidth; ++fx) {
        int wx = fx, wy = fy;
        switch (angle) {
          case 90: wx = kHeight - 1 - fy; wy = fx; break;
          case 180: wx = kWidth - 1 - fx; wy = kHeight - 1 - fy; break;
          case 270: wx = fy; wy = kWidth - 1 - fx; break;
          default: break;
        }
        expected[static_cast<size_t>(top + wy) * width + left + wx] = plat::detail::widen565(pixels[fy * kWidth + fx]);
      }
    }
    const auto near = [&](int wx, int wy, uint32_t want) {
      const uint8_t* rgb = shot_.at(wx, wy);
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(rgb[channel] - static_cast<int>((want >> (16 - 8 * channel)) & 0xFF)) > tolerance_) return false;
      }
      return true;
    };
    int wrong = 0;
    for (int wy = 0; wy < height; ++wy) {
      for (int wx = 0; wx < width; ++wx) {
        if (near(wx, wy, expected[static_cast<size_t>(wy) * width + wx])) continue;
        const bool bar = wx < left || wx >= left + turnedWidth || wy < top || wy >= top + turnedHeight;
        bool moved = false;
        for (int dy = -edgeSlack_; bar && !moved && dy <= edgeSlack_; ++dy) {
          for (int dx = -edgeSlack_; !moved && dx <= edgeSlack_; ++dx) {
            const int ex = std::clamp(wx + dx, 0, width - 1), ey = std::clamp(wy + dy, 0, height - 1);
            moved = near(wx, wy, expected[static_cast<size_t>(ey) * width + ex]);
          }
        }
        if (!moved) ++wrong;
      }
    }
    return wrong;
  }

  // Window pixel (x, y) of the last picture read, as 0xRRGGBB.
  uint32_t shown(int x, int y) const {
    const uint8_t* rgb = shot_.at(x, y);
    return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }

  // The server takes the window's updates in its own time: look again for a
  // short while before calling a difference a fault.
  int settledDifferences(DWORD angle, int width = 0, int height = 0) {
    int wrong = differences(angle, width, height);
    for (int attempt = 0; wrong != 0 && attempt < 10; ++attempt) {
      settle();
      wrong = differences(angle, width, height);
    }
    return wrong;
  }

  saltrun_testing::TemporaryHome home_;
  std::unique_ptr<saltrun_testing::ChildProcess> server_;
  std::string display_;
  HWND window_ = nullptr;
  std::mt19937 random_{20261216};
  e2e::Image shot_;
  int tolerance_ = 0;
  int edgeSlack_ = 0;
};

TEST_F(RealWindowPresentTest, PartialUpdatesLeaveTheWindowShowingTheFrame) {
  presentWhole();
  presentChanges(40);
  EXPECT_EQ(settledDifferences(0), 0);
}

TEST_F(RealWindowPresentTest, WindowThatLostItsPictureIsRedrawnWhole) {
  presentWhole();
  presentChanges(5);
  ASSERT_EQ(settledDifferences(0), 0);
  const std::string window = "$(xdotool search --sync --name '^present test$')";
  run("DISPLAY=" + display_ + " sh -c \"xdotool windowunmap --sync " + window + "; xdotool windowmap --sync " + window +
      "\" 2>&1");
  settle();
  EXPECT_EQ(settledDifferences(0), 0);
  presentChanges(5);
  EXPECT_EQ(settledDifferences(0), 0);
}

TEST_F(RealWindowPresentTest, TurnedDeviceShowsTheWholeFrameTurnedThenTakesPartialUpdates) {
  presentWhole();
  for (DWORD angle : {90u, 180u, 270u, 0u}) {
    ASSERT_TRUE(plat::setDeviceRotation(angle, false));
    settle();
    EXPECT_EQ(settledDifferences(angle), 0) << "turned to " << angle;
    presentChanges(10);
    EXPECT_EQ(settledDifferences(angle), 0) << "partial updates at " << angle;
  }
}

// Each way frames reach the window: what SALTRUN_RENDERER and
// SDL_RENDER_DRIVER ask for, and how the window says it shows them.
struct PresentPath {
  const char* name;
  const char* renderer;
  const char* renderDriver;
  const char* presentation;  // its start
  // SDL's renderers widen RGB565 by their own rounding (v * 255 / 31, cut
  // down), a level below the bit copy the surface paths make at most.
  int tolerance;
  // And their scaling puts the backdrop's pixel edges a pixel or two from
  // where the surface paths put them.
  int edgeSlack;
};

void PrintTo(const PresentPath& path, std::ostream* out) { *out << path.name; }

const PresentPath kPresentPaths[] = {
    {"X11SharedImage", nullptr, nullptr, "x11 shared image", 0, 0},
    {"SdlWindowSurface", "surface", nullptr, "window surface", 0, 0},
    // Under Xvfb SDL picks its OpenGL renderer, on Mesa's software OpenGL.
    {"AcceleratedRenderer", "accelerated", nullptr, "renderer opengl", 1, 2},
    // What a window surface that is not 32-bit xRGB gets.
    {"SoftwareRenderer", "accelerated", "software", "renderer software", 1, 2},
};

class ReshapedWindowPresentTest : public RealWindowPresentTest, public ::testing::WithParamInterface<PresentPath> {
 protected:
  void SetUp() override {
    tolerance_ = GetParam().tolerance;
    edgeSlack_ = GetParam().edgeSlack;
    open(GetParam().renderer, GetParam().renderDriver);
  }
};

// Red and green over blue and white: a third of each channel is exact (0 or
// 85), whatever rounding the path's dimming does.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

TEST_P(ReshapedWindowPresentTest, ShowsTheFrameCentredOnTheDimmedBackdrop) {
  ASSERT_EQ(plat::detail::nativeWindow().presentation().rfind(GetParam().presentation, 0), 0u)
      << "shown by " << plat::detail::nativeWindow().presentation();
  const uint16_t quarters[] = {kRed, kGreen, kBlue, kWhite};
  plat::setFrameBackdrop(quarters, 2, 2);
  presentWhole();
  // 800 x 700: bars of 160 at the sides and 30 above and below; the
  // backdrop, 800 x 800 to cover, sticks out 50 above and below.
  resizeWindow(800, 700);
  ASSERT_EQ(settledDifferences(0, 800, 700), 0);
  EXPECT_EQ(shown(10, 10), 0x550000u) << "left bar, top: red, dimmed";
  EXPECT_EQ(shown(10, 690), 0x000055u) << "left bar, bottom: blue, dimmed";
  EXPECT_EQ(shown(790, 10), 0x005500u) << "right bar, top: green, dimmed";
  EXPECT_EQ(shown(790, 690), 0x555555u) << "right bar, bottom: white, dimmed";
  // Centred, its halves meet at row 350 (400 if it were hung from the top).
  EXPECT_EQ(shown(10, 345), 0x550000u);
  EXPECT_EQ(shown(10, 355), 0x000055u);

  presentChanges(10);
  EXPECT_EQ(settledDifferences(0, 800, 700), 0) << "partial updates";

  // A new backdrop shows with the next frame, even one that changed little.
  const uint16_t swapped[] = {kWhite, kBlue, kGreen, kRed};
  plat::setFrameBackdrop(swapped, 2, 2);
  presentChanges(1);
  EXPECT_EQ(settledDifferences(0, 800, 700), 0) << "new backdrop";
  EXPECT_EQ(shown(10, 10), 0x555555u);

  // Turning gives the window the turned panel's size; made wider again it
  // shows the turned frame centred.
  ASSERT_TRUE(plat::setDeviceRotation(90, false));
  settle();
  resizeWindow(800, 600);
  EXPECT_EQ(settledDifferences(90, 800, 600), 0) << "turned";
  EXPECT_EQ(shown(10, 10), 0x555555u);

  plat::setFrameBackdrop(nullptr, 0, 0);
  presentChanges(1);
  EXPECT_EQ(settledDifferences(90, 800, 600), 0) << "no backdrop";
  EXPECT_EQ(shown(10, 10), 0u) << "black bars without a backdrop";
}

INSTANTIATE_TEST_SUITE_P(Paths, ReshapedWindowPresentTest, ::testing::ValuesIn(kPresentPaths),
                         [](const ::testing::TestParamInfo<PresentPath>& info) { return info.param.name; });

}  // namespace
