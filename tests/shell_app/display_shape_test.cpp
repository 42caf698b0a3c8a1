// Pen, keys and picture on every display shape: a design point drawn by the
// display painter, and the point the shell delivers for a tap on the spot of
// the headless frame where that point shows, must be the same point.
//
// The display's size is fixed once per process, so each shape runs in a child
// process of this test program with SALTRUN_DISPLAY set; a child that finds
// another size fails, and a failing child fails its shape's case.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "graphics/PimPainterDisplay.h"
#include "platform/backend.h"
#include "platform/input.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "shell/PimApp.h"
#include "shell/PimMain.h"
#include "tests/support/TestShell.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryHome.h"

namespace {

constexpr const char* kChildVariable = "SALTRUN_DISPLAY_SHAPE_CHILD";

struct Shape {
  int width;
  int height;
};

std::string shapeName(const Shape& shape) { return std::to_string(shape.width) + "x" + std::to_string(shape.height); }

// Designed for `designOrientation` at the logical size that orientation has.
class ShapeApp : public PimApp {
 public:
  explicit ShapeApp(uint32_t designOrientation) : designOrientation_(designOrientation) {}
  void configure(PimWindowSettings& settings, PimAppInfo&) override {
    settings.title = L"Display shape test";
    settings.className = L"display shape test application";
    settings.designOrientation = designOrientation_;
    settings.width = designOrientation_ == 0 ? 240 : 320;
    settings.height = designOrientation_ == 0 ? 320 : 240;
  }
  void initialize(const PimDisplayProperties& display) override {
    const PimWindowSettings& settings = windowSettings();
    setPainter(new PimPainterDisplay(display, settings.width, settings.height, designOrientation()));
    screen = new shell_testing::RecordingScreen(0x21, 0, 0, settings.width, settings.height, nullptr);
    setCurrentScreen(screen);
  }
  void shutdown() override {}

  shell_testing::RecordingScreen* screen = nullptr;

 private:
  uint32_t designOrientation_;
};

uint32_t nextDesignOrientation = 0;
PimApp* createShapeApp() { return new ShapeApp(nextDesignOrientation); }
int instanceHandle;

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }

// The simulated device: the frame buffer shown turned clockwise by the
// device's angle, and a pen point in system coordinates is the window pixel
// scaled to the system's screen on each axis. `x`, `y` are frame coordinates
// (pixel centres at .5).
Point systemPointOver(double x, double y, int displayWidth, int displayHeight, DWORD angle) {
  double windowX = x, windowY = y;
  int windowWidth = displayWidth, windowHeight = displayHeight;
  switch (angle) {
    case 90:
      windowX = displayHeight - y;
      windowY = x;
      std::swap(windowWidth, windowHeight);
      break;
    case 180:
      windowX = displayWidth - x;
      windowY = displayHeight - y;
      break;
    case 270:
      windowX = y;
      windowY = displayWidth - x;
      std::swap(windowWidth, windowHeight);
      break;
    default:
      break;
  }
  const int systemWidth = plat::systemMetrics(SM_CXSCREEN);
  const int systemHeight = plat::systemMetrics(SM_CYSCREEN);
  return Point{static_cast<int>(windowX * systemWidth / windowWidth),
               static_cast<int>(windowY * systemHeight / windowHeight)};
}

class DisplayShapeTest : public ::testing::TestWithParam<Shape> {
 protected:
  void TearDown() override {
    if (pimApp()) pimFinishApplication();
    plat::setDeviceRotation(0, false);
  }

  // Draws a white 3 x 3 block centred on `design` over black and presents
  // the whole canvas; returns the centre of the block as the frame shows it,
  // and whether the frame pixel there is the block's.
  bool drawMarker(const Point& design, double* frameX, double* frameY) {
    auto* painter = static_cast<PimPainterDisplay*>(pimPainter());
    painter->beginUpdate(nullptr, nullptr);
    painter->fillRect(0, 0, painter->width() - 1, painter->height() - 1, RGB(0, 0, 0), RGB(0, 0, 0), 100);
    painter->fillRect(design.x - 1, design.y - 1, 2, 2, RGB(255, 255, 255), RGB(255, 255, 255), 100);
    painter->endUpdate(nullptr);
    const plat::detail::ScreenGeometry& geometry = plat::detail::screenGeometry();
    const uint16_t* frame = plat::detail::openFramePixels();
    if (frame == nullptr) return false;
    int left = geometry.displayWidth, top = geometry.displayHeight, right = -1, bottom = -1;
    for (int y = 0; y < geometry.displayHeight; ++y) {
      for (int x = 0; x < geometry.displayWidth; ++x) {
        const uint16_t pixel = frame[static_cast<size_t>(y) * geometry.displayWidth + x];
        if (((pixel >> 5) & 0x3F) < 32) continue;  // less than half bright
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right < 0) return false;
    *frameX = (left + right + 1) / 2.0;
    *frameY = (top + bottom + 1) / 2.0;
    const uint16_t centre = frame[static_cast<size_t>(*frameY) * geometry.displayWidth + static_cast<int>(*frameX)];
    return ((centre >> 5) & 0x3F) >= 48;
  }

  Point tap(const Point& system) {
    ShapeApp* app = static_cast<ShapeApp*>(pimApp());
    app->screen->delivered.clear();
    plat::injectPen(WM_LBUTTONDOWN, system.x, system.y);
    plat::injectPen(WM_LBUTTONUP, system.x, system.y);
    plat::pumpPendingMessages();
    for (const shell_testing::Delivered& entry : app->screen->delivered) {
      if (entry.message == WM_LBUTTONDOWN) {
        return Point{LOWORD(entry.lParam), HIWORD(entry.lParam)};
      }
    }
    return Point{-1, -1};
  }

  UINT pressed(UINT key) {
    ShapeApp* app = static_cast<ShapeApp*>(pimApp());
    app->screen->delivered.clear();
    plat::injectKey(key, true);
    plat::pumpPendingMessages();
    for (const shell_testing::Delivered& entry : app->screen->delivered) {
      if (entry.message == WM_KEYDOWN) return static_cast<UINT>(entry.wParam);
    }
    return 0;
  }

  void checkShape(const Shape& shape);

  saltrun_testing::TemporaryHome home;
};

// The arrow key pointing along a delivered pen movement.
UINT arrowAlong(const Point& from, const Point& to) {
  const int dx = to.x - from.x, dy = to.y - from.y;
  if (std::abs(dx) > std::abs(dy)) return dx < 0 ? VK_LEFT : VK_RIGHT;
  return dy < 0 ? VK_UP : VK_DOWN;
}

void DisplayShapeTest::checkShape(const Shape& shape) {
  const plat::detail::ScreenGeometry& geometry = plat::detail::screenGeometry();
  ASSERT_EQ(geometry.displayWidth, shape.width) << "this process has another display size";
  ASSERT_EQ(geometry.displayHeight, shape.height) << "this process has another display size";
  // Every design orientation, so the picture is turned by each of 0, 90, 180
  // and 270 degrees on one shape or another, at every device angle: the
  // Ctrl+R cycle's 0, 90 and 270, and 180, which the rotation code cannot
  // tell from 0.
  for (uint32_t design : {0u, 1u, 2u}) {
    for (DWORD angle : {0u, 90u, 180u, 270u}) {
      nextDesignOrientation = design;
      pimRegisterAppFactory(createShapeApp);
      ASSERT_TRUE(pimStartApplication(&instanceHandle, nullptr));
      ASSERT_TRUE(plat::setDeviceRotation(angle));
      auto* painter = static_cast<PimPainterDisplay*>(pimPainter());
      const int w = painter->width(), h = painter->height();
      SCOPED_TRACE("design " + std::to_string(design) + " (picture turned by " + std::to_string(painter->angle()) +
                   "), device angle " + std::to_string(angle));
      // The bilinear scaler's fixed-point step stretches the picture by a
      // fraction of a percent, so across a wide display a point may show up
      // to one design pixel from where the pen's plain scaling puts it; the
      // one-to-one and doubling paths must be exact.
      const int slack = painter->scaleMode() == 1 ? 1 : 0;
      const Point centre{w / 2, h / 3};
      const Point points[] = {{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}, centre};
      Point centreTap{};
      for (const Point& design : points) {
        SCOPED_TRACE(::testing::Message() << "design point " << design);
        double frameX = 0, frameY = 0;
        ASSERT_TRUE(drawMarker(design, &frameX, &frameY)) << "the marker is not in the frame";
        const Point system = systemPointOver(frameX, frameY, shape.width, shape.height, angle);
        if (design == centre) centreTap = system;
        const Point delivered = tap(system);
        EXPECT_LE(std::abs(delivered.x - design.x), slack) << "delivered " << delivered << " for a tap at system point "
                                                           << system << ", frame (" << frameX << ", " << frameY << ")";
        EXPECT_LE(std::abs(delivered.y - design.y), slack) << "delivered " << delivered << " for a tap at system point "
                                                           << system << ", frame (" << frameX << ", " << frameY << ")";
      }
      // An arrow key moves the way the pen moves on the same screen.
      const Point upTap{centreTap.x, centreTap.y - 20}, leftTap{centreTap.x - 20, centreTap.y};
      const Point from = tap(centreTap);
      EXPECT_EQ(pressed(VK_UP), arrowAlong(from, tap(upTap))) << "up";
      EXPECT_EQ(pressed(VK_LEFT), arrowAlong(from, tap(leftTap))) << "left";
      pimFinishApplication();
      plat::setDeviceRotation(0, false);
    }
  }
}

TEST_P(DisplayShapeTest, TapOnTheSpotWhereADesignPointShowsDeliversThatPoint) {
  const Shape& shape = GetParam();
  if (const char* child = std::getenv(kChildVariable); child && *child) {
    plat::selectBackend(plat::Backend::Headless);
    checkShape(shape);
    return;
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  saltrun_testing::ChildOptions options;
  options.environment = {{"SALTRUN_DISPLAY", shapeName(shape)}, {kChildVariable, "1"}};
  options.connectStdio = false;
  saltrun_testing::ChildProcess child("/proc/self/exe", {"--gtest_filter=" + filter}, options);
  EXPECT_EQ(child.waitFor(std::chrono::seconds(100)), 0) << "the " << shapeName(shape) << " case failed (above)";
}

INSTANTIATE_TEST_SUITE_P(Shapes, DisplayShapeTest,
                         ::testing::Values(Shape{240, 320}, Shape{320, 240}, Shape{480, 640}, Shape{640, 480},
                                           Shape{1280, 800}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return shapeName(info.param); });

}  // namespace
