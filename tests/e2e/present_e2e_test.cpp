// The real window under a virtual X server shows exactly the frame buffer
// when presentations carry only their changed rectangles: after a run of
// partial updates, after the window lost its picture (unmapped and mapped
// again) and after the device turned. Needs Xvfb, xdotool and ImageMagick's
// import.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

class RealWindowPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "import"}) {
      if (!onPath(program)) GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    }
    ASSERT_TRUE(plat::selectBackend(plat::Backend::Real)) << "run each case in a process of its own";
    startServer();
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("SALTRUN_DISPLAY", "480x640", 1);
    ::unsetenv("SALTRUN_RENDERER");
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

  // The window's pixels against the frame buffer turned by `angle`: the
  // number of pixels that differ (the whole window when it cannot be read).
  int differences(DWORD angle) {
    std::istringstream lines(run("DISPLAY=" + display_ +
                                 " xdotool search --sync --name '^present test$' getwindowgeometry --shell 2>&1"));
    int x = -1, y = -1, width = 0, height = 0;
    for (std::string line; std::getline(lines, line);) {
      std::sscanf(line.c_str(), "X=%d", &x);
      std::sscanf(line.c_str(), "Y=%d", &y);
      std::sscanf(line.c_str(), "WIDTH=%d", &width);
      std::sscanf(line.c_str(), "HEIGHT=%d", &height);
    }
    const bool turned = angle == 90 || angle == 270;
    if (width != (turned ? kHeight : kWidth) || height != (turned ? kWidth : kHeight)) return kWidth * kHeight;
    const std::string path = (fs::temp_directory_path() / ("saltrun-present-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    run("DISPLAY=" + display_ + " import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) +
        "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage " + path + " 2>&1");
    e2e::Image shot;
    const bool read = e2e::readPng(path, &shot);
    fs::remove(path);
    if (!read || shot.width != width || shot.height != height) {
      return kWidth * kHeight;
    }
    const uint16_t* pixels = plat::detail::openFramePixels();  // read only: no draw begun
    int wrong = 0;
    for (int fy = 0; fy < kHeight; ++fy) {
      for (int fx = 0; fx < kWidth; ++fx) {
        int wx = fx, wy = fy;
        switch (angle) {
          case 90: wx = kHeight - 1 - fy; wy = fx; break;
          case 180: wx = kWidth - 1 - fx; wy = kHeight - 1 - fy; break;
          case 270: wx = fy; wy = kWidth - 1 - fx; break;
          default: break;
        }
        const uint32_t expected = plat::detail::widen565(pixels[fy * kWidth + fx]);
        const uint8_t* shown = shot.at(wx, wy);
        if (shown[0] != ((expected >> 16) & 0xFF) || shown[1] != ((expected >> 8) & 0xFF) ||
            shown[2] != (expected & 0xFF)) {
          ++wrong;
        }
      }
    }
    return wrong;
  }

  // The server takes the window's updates in its own time: look again for a
  // short while before calling a difference a fault.
  int settledDifferences(DWORD angle) {
    int wrong = differences(angle);
    for (int attempt = 0; wrong != 0 && attempt < 10; ++attempt) {
      settle();
      wrong = differences(angle);
    }
    return wrong;
  }

  saltrun_testing::TemporaryHome home_;
  std::unique_ptr<saltrun_testing::ChildProcess> server_;
  std::string display_;
  HWND window_ = nullptr;
  std::mt19937 random_{20261216};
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

}  // namespace
