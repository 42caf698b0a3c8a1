// The game display, device input, rotation, system calls and remote windows
// on the headless backend.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Every message the test window's procedure receives, in arrival order. SetUp clears it after
// creating the window, so creation messages never count toward a test's expectations.
std::vector<MSG> received;

// Records the message and then hands it to default handling, so default behaviour such as closing
// still runs while the test observes it.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  return plat::defWindowProc(window, message, wParam, lParam);
}

class DeviceTest : public ::testing::Test {
protected:
  // The backend is chosen before any class or window exists, so all of them belong to the headless
  // backend. The second clear of received drops whatever createWindow delivered, so each test
  // starts from an empty record.
  void SetUp() override {
    plat::selectBackend(plat::Backend::Headless);
    received.clear();
    plat::clearSystemCalls();
    plat::WindowClass windowClass;
    windowClass.procedure = recordingProcedure;
    windowClass.className = "device test";
    ASSERT_TRUE(plat::registerClass(windowClass));
    window = plat::createWindow(0, "device test", "Device", WS_VISIBLE, 0, 0, 320, 320, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    received.clear();
  }
  // Closes the display before the window goes. It destroys the window only if the test has not
  // already done so. It then drains the queue so that leftover posts cannot reach the next test's
  // procedure, and unregisters the class so no class of that name remains for the next SetUp.
  void TearDown() override {
    plat::gxCloseDisplay();
    if (plat::isWindow(window)) {
      plat::destroyWindow(window);
    }
    MSG message;
    while (plat::peekMessage(&message, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    plat::unregisterClass("device test");
  }

  // A per-test home directory; its path() is where the saved-frame test writes frame.png.
  saltrun_testing::TemporaryHome home;
  HWND window = nullptr;
};

// The frame buffer is 480 x 640 at 16 bits, so xPitch is 2 bytes and yPitch is 480 * 2 = 960 bytes
// per row.
TEST_F(DeviceTest, DisplayIsAnRgb565FrameBufferOfTwiceTheDesignSize) {
  plat::GxDisplayProperties properties = plat::gxGetDisplayProperties();
  EXPECT_EQ(properties.width, 480u);
  EXPECT_EQ(properties.height, 640u);
  EXPECT_EQ(properties.xPitch, 2);
  EXPECT_EQ(properties.yPitch, 960);
  EXPECT_EQ(properties.bitsPerPixel, 16);
  EXPECT_EQ(properties.format, plat::kfDirect565);
  // The raw frame buffer is reported from start-up on, so the shell knows
  // the panel's shape; its memory is reached only through begin-draw.
  plat::RawFrameBufferInfo raw;
  ASSERT_TRUE(plat::getRawFrameBuffer(&raw));
  EXPECT_EQ(raw.width, 480);
  EXPECT_EQ(raw.height, 640);
  EXPECT_EQ(raw.xStride, 2);
  EXPECT_EQ(raw.yStride, 960);
  EXPECT_EQ(raw.bitsPerPixel, 16);
  EXPECT_EQ(raw.format, plat::kfDirect565);
  // The shape is known before opening, but the pixel memory is not: the pointer stays null until
  // gxOpenDisplay.
  EXPECT_EQ(raw.framePointer, nullptr);
  EXPECT_EQ(plat::gxBeginDraw(), nullptr) << "no frame buffer before the display is open";
}

// before is read after the first begin, so the first end adds exactly one. The begin/end pair
// while suspended adds nothing, which keeps the count at before + 1. The end after resuming must
// raise the count again.
TEST_F(DeviceTest, PresentationsAreCountedExceptWhileSuspended) {
  ASSERT_NE(plat::gxOpenDisplay(window, plat::GX_FULLSCREEN), 0);
  ASSERT_NE(plat::gxBeginDraw(), nullptr);
  uint64_t before = plat::presentationCount();
  plat::gxEndDraw();
  plat::gxSuspend();
  plat::gxBeginDraw();
  plat::gxEndDraw();
  EXPECT_EQ(plat::presentationCount(), before + 1);
  plat::gxResume();
  plat::gxEndDraw();
  EXPECT_GT(plat::presentationCount(), before + 1);
}

// The index 480 * 639 + 479 is the last pixel of the 480 x 640 buffer. The PNG widens 565 to 8
// bits per channel, so full red 0xF800 reads back as 255,0,0 and full green 0x07E0 as 0,255,0.
TEST_F(DeviceTest, SavedFrameHoldsTheFrameBufferPixels) {
  ASSERT_NE(plat::gxOpenDisplay(window, plat::GX_FULLSCREEN), 0);
  auto* pixels = static_cast<uint16_t*>(plat::gxBeginDraw());
  const uint16_t red = 0xF800, green = 0x07E0, white = 0xFFFF;
  pixels[0] = red;
  pixels[1] = green;
  pixels[480 * 639 + 479] = white;
  plat::gxEndDraw();
  std::string path = (home.path() / "frame.png").string();
  ASSERT_TRUE(plat::saveFramePng(path));

  // libpng's simplified API needs the version set before reading. Asking for PNG_FORMAT_RGB gives
  // 3 bytes per pixel, and PNG_IMAGE_SIZE sizes the buffer from that format.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 480u);
  ASSERT_EQ(image.height, 640u);
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6)), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  // The last three bytes are the bottom-right pixel, which was set to white.
  size_t last = rgb.size() - 3;
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin() + last, rgb.end())), (std::vector<uint8_t>{255, 255, 255}));
  // rgb[6] is the first byte of pixel 2, which was never written.
  EXPECT_EQ(rgb[3 * 2], 0) << "untouched pixels stay black";
}

// The system metrics report the 240 x 320 design size, not the 480 x 640 frame. At 90 and 270
// degrees width and height swap. Each change sends exactly one WM_SETTINGCHANGE to the window and
// writes the angle under the Rotation key.
TEST_F(DeviceTest, RotationTurnsTheScreenAndIsStoredInTheRegistry) {
  struct Case {
    DWORD angle;
    int width;
    int height;
  };
  const Case cases[] = {{0, 240, 320}, {90, 320, 240}, {270, 320, 240}, {180, 240, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE("angle " + std::to_string(c.angle));
    received.clear();
    ASSERT_TRUE(plat::setDeviceRotation(c.angle));
    EXPECT_EQ(plat::deviceRotation(), c.angle);
    EXPECT_EQ(plat::systemMetrics(SM_CXSCREEN), c.width);
    EXPECT_EQ(plat::systemMetrics(SM_CYSCREEN), c.height);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_SETTINGCHANGE);
    HKEY key = nullptr;
    ASSERT_EQ(plat::regOpenKey(HKEY_LOCAL_MACHINE, "\\System\\GDI\\Rotation", &key), ERROR_SUCCESS);
    // stored starts at 1, not 0, so a read that writes nothing cannot pass the angle-0 case by
    // accident.
    DWORD stored = 1;
    EXPECT_TRUE(plat::regGetDword(key, "Angle", &stored));
    EXPECT_EQ(stored, c.angle);
    plat::regCloseKey(key);
  }
  // Angles outside the four are refused. The next-rotation cycle goes 0, 90, 270, 0 and never
  // reaches 180.
  EXPECT_FALSE(plat::setDeviceRotation(45));
  EXPECT_EQ(plat::nextDeviceRotation(0), 90u);
  EXPECT_EQ(plat::nextDeviceRotation(90), 270u);
  EXPECT_EQ(plat::nextDeviceRotation(270), 0u);
  // Leaves the rotation at 0 for the tests that follow.
  plat::setDeviceRotation(0, false);
}

// The desktop window shows the whole frame buffer; its far corner is the
// system screen's far corner whatever the display's shape.
TEST(WindowPixelTest, EveryWindowPixelIsAPenPointOnTheSystemScreen) {
  struct Case {
    int windowWidth, windowHeight, systemWidth, systemHeight;
    int windowX, windowY;
    int x, y;
  };
  // Each axis scales on its own and truncates. For example, 480 -> 240 halves (3,5) to (1,2). On a
  // 1280 x 800 window over 320 x 240, x divides by 4 and y by 800/240, so (640,400) maps to
  // (160,120). Points outside the window clamp to 0 or the last row or column.
  const Case cases[] = {
      {480, 640, 240, 320, 0, 0, 0, 0},
      {480, 640, 240, 320, 479, 639, 239, 319},
      {480, 640, 240, 320, 3, 5, 1, 2},
      {240, 320, 240, 320, 17, 300, 17, 300},
      // Not the panel's shape: each axis has its own scale.
      {1280, 800, 320, 240, 1279, 799, 319, 239},
      {1280, 800, 320, 240, 640, 400, 160, 120},
      {800, 1280, 240, 320, 799, 1279, 239, 319},
      {800, 1280, 240, 320, 400, 4, 120, 1},
      // A captured pen outside the window stays on the screen's edge.
      {480, 640, 240, 320, -7, 900, 0, 319},
      {480, 640, 240, 320, 5000, -1, 239, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight) + " at " +
                 std::to_string(c.windowX) + "," + std::to_string(c.windowY));
    // The outputs start at -1, so a call that leaves one unwritten fails the check.
    int x = -1, y = -1;
    plat::detail::windowPixelToSystem(c.windowX, c.windowY, c.windowWidth, c.windowHeight, c.systemWidth,
                                      c.systemHeight, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// A window the desktop made larger or smaller shows the frame centred at its
// own size: a pen point is found from the frame's corner, not the window's.
TEST(WindowPixelTest, AWindowOfAnotherSizeFindsThePenPointFromTheCentredFrame) {
  struct Case {
    int windowWidth, windowHeight;  // the frame is 480 x 640, the system screen 240 x 320
    int windowX, windowY;
    int x, y;
  };
  // The 480 x 640 frame is centred in the window before scaling. In an 800 x 800 window it starts
  // at (160,80), so (400,400) is frame (240,320), which is screen (120,160). In a 400 x 600 window
  // the corner is at (-40,-20), so window (0,0) is frame (40,20), which is screen (20,10). A bar
  // point such as (10,790) falls outside the frame and clamps to (0,319).
  const Case cases[] = {
      {480, 640, 17, 33, 8, 16},      // the window the frame's size
      {800, 800, 160, 80, 0, 0},      // the frame's corners
      {800, 800, 639, 719, 239, 319},
      {800, 800, 400, 400, 120, 160},
      {1280, 800, 640, 400, 120, 160},
      {800, 800, 10, 790, 0, 319},    // in the bars: kept on the screen's edge
      {400, 600, 0, 0, 20, 10},       // smaller: the frame is cut on every side
      {400, 600, 399, 599, 219, 309},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight) + " at " +
                 std::to_string(c.windowX) + "," + std::to_string(c.windowY));
    int frameX = 0, frameY = 0, x = -1, y = -1;
    plat::detail::windowPixelToFrame(c.windowX, c.windowY, c.windowWidth, c.windowHeight, 480, 640, &frameX, &frameY);
    plat::detail::windowPixelToSystem(frameX, frameY, 480, 640, 240, 320, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// The injections reach the procedure only through the queue, so nothing is recorded before the
// pump. Two pen events, three key events and one focus event give six messages. The pen-down
// carries MK_LBUTTON and the pen-up carries no buttons. Bit 30 of a key's lParam is set only for
// the injection marked as a repeat.
TEST_F(DeviceTest, InjectedInputArrivesAsTheDeviceDeliversIt) {
  ASSERT_TRUE(plat::injectPen(WM_LBUTTONDOWN, 17, 300));
  ASSERT_TRUE(plat::injectPen(WM_LBUTTONUP, 18, 301));
  ASSERT_TRUE(plat::injectKey(VK_LEFT, true));
  ASSERT_TRUE(plat::injectKey(VK_LEFT, true, true));
  ASSERT_TRUE(plat::injectKey(VK_LEFT, false));
  ASSERT_TRUE(plat::injectFocus(false));
  plat::pumpPendingMessages();
  ASSERT_EQ(received.size(), 6u);
  EXPECT_EQ(received[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(received[0].wParam, plat::MK_LBUTTON);
  EXPECT_EQ(received[0].lParam, MAKELPARAM(17, 300));
  EXPECT_EQ(received[1].wParam, 0u);
  EXPECT_EQ(received[2].message, WM_KEYDOWN);
  EXPECT_EQ(received[2].wParam, VK_LEFT);
  EXPECT_EQ(received[2].lParam & (1 << 30), 0);
  EXPECT_NE(received[3].lParam & (1 << 30), 0) << "a repeated key was down before";
  EXPECT_EQ(received[4].message, WM_KEYUP);
  EXPECT_EQ(received[5].message, WM_KILLFOCUS);
}

TEST_F(DeviceTest, MessageBoxTakesTheDefaultOrTheSetAnswerAndIsRecorded) {
  struct Case {
    UINT type;
    int answer;
  };
  // The 0x100 flag moves the default to the second button, so YESNO answers IDNO and OKCANCEL
  // answers IDCANCEL. Without it, the first button (IDOK or IDYES) is taken.
  const Case cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_YESNO, IDYES},
                        {MB_YESNO | 0x100, IDNO}, {MB_OKCANCEL | 0x100, IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    EXPECT_EQ(plat::messageBox(window, "text", "caption", c.type), c.answer);
  }
  // A set answer overrides the default until it is set back to 0. The record logs the type in hex,
  // then the caption, then the text.
  plat::setMessageBoxAnswer(IDNO);
  EXPECT_EQ(plat::messageBox(window, "Update?", "Saltrun", MB_YESNO), IDNO);
  plat::setMessageBoxAnswer(0);
  EXPECT_EQ(plat::systemCalls().back(), "messagebox 0x4|Saltrun|Update?");
}

// findRemoteWindow matches the class name; an empty title matches any title, while another title
// fails.
TEST_F(DeviceTest, AnotherProcessCanFindShowAndDestroyTheWindow) {
  // The peer side of another process's request, reached through the socket.
  HWND remote = plat::detail::findRemoteWindow("device test", "");
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(plat::detail::findRemoteWindow("device test", "Other title"), nullptr);
  EXPECT_EQ(plat::detail::findRemoteWindow("no such class", ""), nullptr);
  plat::clearSystemCalls();
  ASSERT_TRUE(plat::showWindow(remote, SW_RESTORE));
  ASSERT_TRUE(plat::setForegroundWindow(remote));
  plat::pumpPendingMessages();
  // The requesting side logs its remote calls first. The window's own side logs its calls only
  // when the pump delivers them.
  EXPECT_EQ(plat::systemCalls(),
            (std::vector<std::string>{"remote show 13", "remote foreground", "show 13", "foreground"}));
  // Destroying through the remote handle takes the real window with it once the pump runs.
  ASSERT_TRUE(plat::destroyWindow(remote));
  plat::pumpPendingMessages();
  EXPECT_FALSE(plat::isWindow(window));
  EXPECT_EQ(plat::detail::findRemoteWindow("device test", ""), nullptr) << "the socket goes with the window";
}

}  // namespace
