// The application shell driven through injected input on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "shell/PimMain.h"
#include "tests/support/TestShell.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SiblingProgram.h"
#include "tests/support/TemporaryHome.h"

namespace {

using shell_testing::Delivered;
using shell_testing::RecordingScreen;
using shell_testing::TestApp;
using shell_testing::TestSettings;

// createTestApp takes no arguments, so start() stores the settings here before pimStartApplication
// calls the factory.
TestSettings nextSettings;
// Only its address is used, as the instance handle passed to pimStartApplication.
int instanceHandle;

PimApp* createTestApp() { return new TestApp(nextSettings); }

class ShellTest : public ::testing::Test {
protected:
  // Resets the headless backend and the recorded system calls before registering the factory, so
  // each test compares only its own calls. If the assertion fails, start returns early and app and
  // screen stay null.
  void start(TestSettings settings = {}) {
    plat::selectBackend(plat::Backend::Headless);
    plat::clearSystemCalls();
    nextSettings = settings;
    pimRegisterAppFactory(createTestApp);
    ASSERT_TRUE(pimStartApplication(&instanceHandle, nullptr));
    app = static_cast<TestApp*>(pimApp());
    screen = app->screen;
  }
  // Some tests finish the application themselves, leaving pimApp() null, so finishing is
  // conditional. The rotation is reset so the next test starts unrotated.
  void TearDown() override {
    if (pimApp()) {
      pimFinishApplication();
    }
    plat::setDeviceRotation(0, false);
  }
  // Creates the key if it does not exist yet, then writes the user's key-press BeepMode.
  static void setUserKeyClick(DWORD mode) {
    HKEY key = nullptr;
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, "\\ControlPanel\\Sounds\\Keypress", &key), ERROR_SUCCESS);
    plat::regSetDword(key, "BeepMode", mode);
    plat::regCloseKey(key);
  }
  // Returns 0xDEAD when the key cannot be opened, so a missing key fails comparisons with 0, 3 or
  // 7 instead of passing as 0.
  static DWORD userKeyClick() {
    HKEY key = nullptr;
    DWORD mode = 0xDEAD;
    if (plat::regOpenKey(HKEY_CURRENT_USER, "\\ControlPanel\\Sounds\\Keypress", &key) == ERROR_SUCCESS) {
      plat::regGetDword(key, "BeepMode", &mode);
      plat::regCloseKey(key);
    }
    return mode;
  }
  // Keeps the screen's delivery record in order and filters it to one message id.
  std::vector<Delivered> deliveredOf(UINT message) const {
    std::vector<Delivered> result;
    for (const Delivered& entry : screen->delivered) {
      if (entry.message == message) {
        result.push_back(entry);
      }
    }
    return result;
  }

  // A fixture member, so it is in place before start() and outlives TearDown.
  saltrun_testing::TemporaryHome home;
  TestApp* app = nullptr;
  RecordingScreen* screen = nullptr;
};

// The window is 320 by 320, the longer side of the 240 by 320 design, so it covers the screen both
// upright and turned. Only the calls made during start are recorded, because start() cleared them.
TEST_F(ShellTest, StartUpCoversTheScreenInAnyRotationAndHidesTheShellBars) {
  start();
  HWND window = pimMainWindow();
  ASSERT_TRUE(plat::isWindow(window));
  EXPECT_EQ(window->width, 320);
  EXPECT_EQ(window->height, 320);
  EXPECT_EQ(window->title, "Shell test");
  EXPECT_EQ(app->windowSettings().width, 240);
  EXPECT_EQ(app->windowSettings().height, 320);
  EXPECT_EQ(app->openedDisplay.width, 480u);
  EXPECT_EQ(app->openedDisplay.height, 640u);
  EXPECT_EQ(app->openedDisplay.bitsPerPixel, 16u);
  EXPECT_TRUE(app->active());
  EXPECT_FALSE(app->suspended());
  EXPECT_EQ(app->rotationDegrees(), 0);
  EXPECT_EQ(plat::systemCalls(), (std::vector<std::string>{"fullscreen 0x2a", "show 5"}));
}

// angle goes to setDeviceRotation and designOrientation into TestSettings. degrees is the expected
// rotationDegrees(). leftBecomes and upBecomes are the key codes VK_LEFT and VK_UP are delivered
// as.
struct RotationCase {
  DWORD angle;
  uint32_t designOrientation;
  int32_t degrees;
  POINT expected;  // where the tap at (10, 20) reaches the screen
  UINT leftBecomes;
  UINT upBecomes;
};

// Used in SCOPED_TRACE, so a failing assertion names its case.
std::string describe(const RotationCase& c) {
  return "angle " + std::to_string(c.angle) + ", design " + std::to_string(c.designOrientation);
}

class RotationTest : public ShellTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, PenPointsAndArrowKeysReachTheScreenInTheDesignOrientation) {
  const RotationCase& c = GetParam();
  SCOPED_TRACE(describe(c));
  start(TestSettings{c.designOrientation, false});
  ASSERT_TRUE(plat::setDeviceRotation(c.angle));
  EXPECT_EQ(app->rotationDegrees(), c.degrees);
  plat::injectPen(WM_LBUTTONDOWN, 10, 20);
  plat::injectKey(VK_LEFT, true);
  plat::injectKey(VK_UP, false);
  plat::injectKey(VK_RETURN, true);
  // Delivers the pen event and the three keys in injection order, so keysDown holds the turned
  // VK_LEFT first and VK_RETURN second.
  plat::pumpPendingMessages();
  auto down = deliveredOf(WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // The pen point is packed into lParam: x in the low word, y in the high word.
  EXPECT_EQ(LOWORD(down[0].lParam), c.expected.x);
  EXPECT_EQ(HIWORD(down[0].lParam), c.expected.y);
  auto keysDown = deliveredOf(WM_KEYDOWN);
  auto keysUp = deliveredOf(WM_KEYUP);
  ASSERT_EQ(keysDown.size(), 2u);
  ASSERT_EQ(keysUp.size(), 1u);
  EXPECT_EQ(keysDown[0].wParam, c.leftBecomes);
  EXPECT_EQ(keysUp[0].wParam, c.upBecomes);
  EXPECT_EQ(keysDown[1].wParam, VK_RETURN) << "other keys pass unchanged";
}

// Example for angle 90, design 0: the tap (10, 20) arrives as (20, 320 - 10 - 1 = 309), so x takes
// the old y and y is mirrored across the 320 height. At angle 180 both coordinates are mirrored:
// (229, 299).
INSTANTIATE_TEST_SUITE_P(
    Angles, RotationTest,
    ::testing::Values(
        // Angle 90 on a portrait panel: the design is 270 degrees from the screen.
        RotationCase{0, 0, 0, {10, 20}, VK_LEFT, VK_UP},
        RotationCase{90, 0, 270, {20, 320 - 10 - 1}, VK_DOWN, VK_LEFT},
        RotationCase{270, 0, 90, {240 - 20 - 1, 10}, VK_UP, VK_RIGHT},
        // Angle 180 has rotation code 0, but the screen is upside down all
        // the same: pen and keys are turned back with it.
        RotationCase{180, 0, 180, {240 - 10 - 1, 320 - 20 - 1}, VK_RIGHT, VK_DOWN},
        // Designed turned by 90 degrees, shown on an unturned screen.
        RotationCase{0, 1, 90, {320 - 20 - 1, 10}, VK_UP, VK_RIGHT},
        // Designed turned by 90 degrees on a screen turned by 270: upside down.
        RotationCase{270, 1, 180, {320 - 10 - 1, 240 - 20 - 1}, VK_RIGHT, VK_DOWN},
        RotationCase{90, 2, 180, {320 - 10 - 1, 240 - 20 - 1}, VK_RIGHT, VK_DOWN}),
    [](const ::testing::TestParamInfo<RotationCase>& info) {
      // Produces names such as Angle90Design0. Each (angle, design) pair above occurs once, which
      // keeps the generated test names unique.
      return "Angle" + std::to_string(info.param.angle) + "Design" + std::to_string(info.param.designOrientation);
    });

// Angle 90 reports code 1, 270 reports 2 and 180 reports 0. The repeated 90 adds neither a report
// nor a paint, which leaves three of each.
TEST_F(ShellTest, RotationChangeIsReportedOnceWithItsCodeAndRepaints) {
  start();
  plat::setDeviceRotation(90);
  plat::setDeviceRotation(90);  // no change: nothing reported
  plat::setDeviceRotation(270);
  plat::setDeviceRotation(180);
  auto changes = deliveredOf(PIM_WM_ROTATION_CHANGED);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].wParam, 1u);
  EXPECT_EQ(changes[1].wParam, 2u);
  EXPECT_EQ(changes[2].wParam, 0u);
  EXPECT_EQ(deliveredOf(WM_PAINT).size(), 3u);
}

// The user's mode 3 is left alone while the program is away, 7 is set on resume, and 3 comes back
// on the next loss. Each duplicate focus event is ignored, giving one kill and one set.
TEST_F(ShellTest, RepeatedFocusChangesSuspendAndResumeOnce) {
  start();
  setUserKeyClick(3);
  // Drops the registry-related history so only the calls made by suspend and resume are compared.
  plat::clearSystemCalls();
  plat::injectFocus(false);
  plat::injectFocus(false);
  plat::pumpPendingMessages();
  EXPECT_TRUE(app->suspended());
  EXPECT_FALSE(app->active());
  EXPECT_EQ(userKeyClick(), 3u);
  EXPECT_EQ(plat::systemCalls(), (std::vector<std::string>{"show 6", "fullscreen 0x15"}));
  plat::clearSystemCalls();
  plat::injectFocus(true);
  plat::injectFocus(true);
  plat::pumpPendingMessages();
  EXPECT_FALSE(app->suspended());
  EXPECT_TRUE(app->active());
  EXPECT_EQ(userKeyClick(), 7u);
  EXPECT_EQ(plat::systemCalls(), (std::vector<std::string>{"show 5", "show 13", "foreground", "fullscreen 0x2a"}));
  EXPECT_EQ(screen->messages(PIM_WM_SETFOCUS, PIM_WM_KILLFOCUS),
            (std::vector<UINT>{PIM_WM_KILLFOCUS, PIM_WM_SETFOCUS}));
  plat::injectFocus(false);
  plat::pumpPendingMessages();
  EXPECT_EQ(userKeyClick(), 3u) << "the user's own key-click mode comes back";
}

// With the user's click off (0), neither gaining nor losing focus turns it on.
TEST_F(ShellTest, KeyClickOffStaysOffAfterTheProgramLosesFocus) {
  start();
  setUserKeyClick(0);
  plat::injectFocus(true);  // not suspended: only the key click changes
  plat::injectFocus(false);
  plat::injectFocus(true);
  plat::injectFocus(false);
  plat::pumpPendingMessages();
  EXPECT_EQ(userKeyClick(), 0u);
}

// The rotation changes while the program is suspended. On resume it is reported between the kill
// and the set of focus, with code 1 for angle 90.
TEST_F(ShellTest, RotationChangedInTheBackgroundIsReportedOnResume) {
  start();
  plat::injectFocus(false);
  plat::pumpPendingMessages();
  plat::setDeviceRotation(90, false);
  plat::injectFocus(true);
  plat::pumpPendingMessages();
  std::vector<UINT> order = screen->messages(PIM_WM_SETFOCUS, PIM_WM_ROTATION_CHANGED);
  // The id range queried also covers PIM_WM_ELEMENT_TIMER; those ticks are removed so only the
  // focus and rotation order is compared.
  order.erase(std::remove(order.begin(), order.end(), PIM_WM_ELEMENT_TIMER), order.end());
  EXPECT_EQ(order, (std::vector<UINT>{PIM_WM_KILLFOCUS, PIM_WM_ROTATION_CHANGED, PIM_WM_SETFOCUS}));
  EXPECT_EQ(deliveredOf(PIM_WM_ROTATION_CHANGED)[0].wParam, 1u);
}

// A pen held down as the window goes never comes up here, and what changed
// while the window was away was drawn nowhere.
TEST_F(ShellTest, FocusLossLetsGoOfTheHeldPenAndItsReturnRepaintsTheScreen) {
  start(TestSettings{0, false, true});
  // The dialog sits at (10, 20), 100 by 100, with the screen as parent. It becomes the overlay and
  // then takes pen capture.
  RecordingScreen dialog(0x21, 10, 20, 100, 100, screen);
  screen->setOverlay(&dialog);
  dialog.setPenCapture(&dialog);
  ASSERT_EQ(app->captureOwner(), &dialog);
  plat::injectFocus(false);
  plat::pumpPendingMessages();
  EXPECT_EQ(app->captureOwner(), nullptr);
  EXPECT_EQ(dialog.getPenCapture(), nullptr);
  EXPECT_EQ(plat::capture(), nullptr);
  // Both counts are taken after the focus loss, so the comparisons measure only what resuming
  // adds.
  const size_t paintsBefore = deliveredOf(WM_PAINT).size();
  const uint64_t presentedBefore = plat::presentationCount();
  plat::injectFocus(true);
  plat::pumpPendingMessages();
  EXPECT_EQ(deliveredOf(WM_PAINT).size(), paintsBefore + 1);
  std::vector<UINT> last;
  // Collects paints and focus gains in delivery order; the last must be a paint.
  for (const Delivered& entry : screen->delivered) {
    if (entry.message == WM_PAINT || entry.message == PIM_WM_SETFOCUS) last.push_back(entry.message);
  }
  EXPECT_EQ(last.back(), static_cast<UINT>(WM_PAINT)) << "painted after the screen took the focus";
  EXPECT_GT(plat::presentationCount(), presentedBefore);
  // Clears the screen's overlay before the local dialog is destroyed at the end of the test.
  screen->setOverlay(nullptr);
}

// Shared by both callbacks and cleared by the test. Each entry records which callback ran and at
// what clock time.
std::vector<std::pair<char, uint64_t>> callbackLog;
void callbackA(PimApp*, uint32_t, uint32_t) { callbackLog.emplace_back('A', plat::nowMs()); }
void callbackB(PimApp*, uint32_t, uint32_t) { callbackLog.emplace_back('B', plat::nowMs()); }

// Timer 5 keeps callback A from the first call but takes the 300 ms interval from the second, so
// 650 ms gives ticks at 300 and 600. Killing succeeds once; afterwards 1000 ms adds no ticks.
TEST_F(ShellTest, AppTimerSetTwiceKeepsItsFirstCallbackAndTheSecondInterval) {
  start();
  callbackLog.clear();
  uint64_t begin = plat::nowMs();
  ASSERT_TRUE(app->setAppTimer(5, 1000, callbackA));
  ASSERT_TRUE(app->setAppTimer(5, 300, callbackB));
  plat::runFor(650);
  EXPECT_EQ(callbackLog, (std::vector<std::pair<char, uint64_t>>{{'A', begin + 300}, {'A', begin + 600}}));
  EXPECT_TRUE(app->killAppTimer(5));
  EXPECT_FALSE(app->killAppTimer(5));
  plat::runFor(1000);
  EXPECT_EQ(callbackLog.size(), 2u);
  EXPECT_FALSE(app->setAppTimer(0x80000001u, 100, callbackA)) << "bit 31 names element timers";
}

// Index 1 ticks every 100 ms and index 2 every 250 ms. Index 1 is killed at 500, so only index 2
// continues, at 750 and 1000. At 500 both fire, index 1 first. lParam carries the tick time, and
// begin is subtracted from it.
TEST_F(ShellTest, ElementTimersWithDifferentIndicesFireIndependently) {
  start();
  uint64_t begin = plat::nowMs();
  ASSERT_TRUE(setElementTimer(screen, 1, 100));
  ASSERT_TRUE(setElementTimer(screen, 2, 250));
  plat::runFor(500);
  ASSERT_TRUE(killElementTimer(screen, 1));
  EXPECT_FALSE(killElementTimer(screen, 1));
  plat::runFor(500);
  std::vector<std::pair<WPARAM, LPARAM>> ticks;
  for (const Delivered& entry : deliveredOf(PIM_WM_ELEMENT_TIMER)) {
    ticks.emplace_back(entry.wParam, entry.lParam - static_cast<LPARAM>(begin));
  }
  std::vector<std::pair<WPARAM, LPARAM>> expected = {{1, 100}, {1, 200}, {2, 250}, {1, 300}, {1, 400},
                                                     {1, 500}, {2, 500}, {2, 750}, {2, 1000}};
  EXPECT_EQ(ticks, expected);
}

// Ticks of each element's timers, as (element id, index, ms after begin).
std::vector<std::tuple<uint32_t, WPARAM, LPARAM>> ticksOf(std::initializer_list<RecordingScreen*> elements,
                                                         uint64_t begin) {
  std::vector<std::tuple<uint32_t, WPARAM, LPARAM>> ticks;
  for (RecordingScreen* element : elements) {
    for (const Delivered& entry : element->delivered) {
      if (entry.message == PIM_WM_ELEMENT_TIMER) {
        ticks.emplace_back(element->getId(), entry.wParam, entry.lParam - static_cast<LPARAM>(begin));
      }
    }
  }
  return ticks;
}

// 0x0001 and 0x8001 agree in their low 15 bits, and 0x8001 and 0x18001 agree in their low 16. Each
// element's timer still fires only at its own interval, and killing one leaves the others running.
TEST_F(ShellTest, ElementsWhoseIdentifiersShareTheirLowBitsKeepSeparateTimers) {
  start();
  uint64_t begin = plat::nowMs();
  // Elements with a null parent and never placed on the screen can still own timers.
  RecordingScreen first(0x0001, 0, 0, 10, 10, nullptr);
  RecordingScreen second(0x8001, 0, 0, 10, 10, nullptr);
  RecordingScreen third(0x18001, 0, 0, 10, 10, nullptr);
  ASSERT_TRUE(setElementTimer(&first, 1, 100));
  ASSERT_TRUE(setElementTimer(&second, 1, 250));
  ASSERT_TRUE(setElementTimer(&third, 1, 400));
  plat::runFor(500);
  ASSERT_TRUE(killElementTimer(&second, 1));
  EXPECT_FALSE(killElementTimer(&second, 1));
  EXPECT_TRUE(killElementTimer(&first, 1)) << "killing one element's timer leaves the other's";
  plat::runFor(300);
  using Tick = std::tuple<uint32_t, WPARAM, LPARAM>;
  // Third's 400 ms timer ticks at 400 and again at 800, after the extra 300 ms. First and second
  // were killed at 500, so they add nothing later.
  std::vector<Tick> expected = {{0x0001, 1, 100}, {0x0001, 1, 200},  {0x0001, 1, 300},  {0x0001, 1, 400},
                                {0x0001, 1, 500}, {0x8001, 1, 250},  {0x8001, 1, 500},  {0x18001, 1, 400},
                                {0x18001, 1, 800}};
  EXPECT_EQ(ticksOf({&first, &second, &third}, begin), expected);
  EXPECT_TRUE(killElementTimer(&third, 1));
}

// By 150 ms doomed has ticked twice, index 1 at 100 and index 7 at 150. Deleting it must remove
// both timers. A tick reaching freed memory is caught only under a memory checker, as the test
// name says.
TEST_F(ShellTest, DestroyedElementsTimersStopWithItUnderAsan) {
  start();
  uint64_t begin = plat::nowMs();
  auto* doomed = new RecordingScreen(0x33, 0, 0, 10, 10, nullptr);
  RecordingScreen survivor(0x34, 0, 0, 10, 10, nullptr);
  ASSERT_TRUE(setElementTimer(doomed, 1, 100));
  ASSERT_TRUE(setElementTimer(doomed, 7, 150));
  ASSERT_TRUE(setElementTimer(&survivor, 1, 100));
  plat::runFor(150);
  // Queries the single message id PIM_WM_ELEMENT_TIMER by giving it as both ends of the range.
  EXPECT_EQ(doomed->messages(PIM_WM_ELEMENT_TIMER, PIM_WM_ELEMENT_TIMER).size(), 2u);
  delete doomed;
  plat::runFor(250);  // the deleted element's ticks would reach freed memory
  using Tick = std::tuple<uint32_t, WPARAM, LPARAM>;
  EXPECT_EQ(ticksOf({&survivor}, begin), (std::vector<Tick>{{0x34, 1, 100}, {0x34, 1, 200}, {0x34, 1, 300},
                                                            {0x34, 1, 400}}));
  EXPECT_TRUE(killElementTimer(&survivor, 1));
}

// Deleting the holder of pen capture must clear the application's capture owner. The later pen
// press then goes to the screen.
TEST_F(ShellTest, DestroyedCaptureHolderIsForgottenUnderAsan) {
  start();
  auto* dialog = new RecordingScreen(0x35, 10, 10, 100, 100, screen);
  screen->setOverlay(dialog);
  dialog->setPenCapture(dialog);
  ASSERT_EQ(app->captureOwner(), dialog);
  screen->setOverlay(nullptr);
  delete dialog;
  EXPECT_EQ(app->captureOwner(), nullptr);
  plat::injectPen(WM_LBUTTONDOWN, 50, 60);  // would be routed to the freed holder
  plat::pumpPendingMessages();
  // Sent after the delete, so releasing capture runs with no holder left.
  pimSendMessage(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(deliveredOf(WM_LBUTTONDOWN).size(), 1u) << "the pen goes to the screen again";
}

// A tick for a timer the application does not know stops that timer, so a later killTimer finds
// nothing. This is checked for a plain id and for one with bit 31 set.
TEST_F(ShellTest, TickOfAnUnknownTimerStopsIt) {
  start();
  ASSERT_NE(plat::setTimer(pimMainWindow(), 0x44, 100, nullptr), 0u);
  app->onTimer(0x44, 0);
  EXPECT_FALSE(plat::killTimer(pimMainWindow(), 0x44)) << "already stopped";
  ASSERT_NE(plat::setTimer(pimMainWindow(), 0x80120003u, 100, nullptr), 0u);
  app->onTimer(0x80120003u, 0);
  EXPECT_FALSE(plat::killTimer(pimMainWindow(), 0x80120003u));
}

// The screen is placed at (5, 5) and the dialog sits at (10, 20) inside it. The pen at (50, 60)
// therefore reaches the dialog as (50 - 5 - 10, 60 - 5 - 20) = (35, 35). Capture is also held on
// the platform window.
TEST_F(ShellTest, CapturedPenGoesStraightToTheDialogInItsOwnCoordinates) {
  start();
  screen->place(5, 5, 240, 320);
  RecordingScreen dialog(0x20, 10, 20, 100, 100, screen);
  screen->setOverlay(&dialog);
  dialog.setPenCapture(&dialog);
  EXPECT_EQ(app->captureOwner(), &dialog);
  EXPECT_EQ(plat::capture(), pimMainWindow());
  plat::injectPen(WM_LBUTTONDOWN, 50, 60);
  plat::injectKey(VK_RETURN, true);
  plat::pumpPendingMessages();
  ASSERT_EQ(dialog.messages(WM_MOUSEFIRST, WM_MOUSELAST).size(), 1u);
  EXPECT_EQ(dialog.delivered[0].lParam, MAKELPARAM(50 - 5 - 10, 60 - 5 - 20));
  EXPECT_TRUE(screen->messages(WM_MOUSEFIRST, WM_MOUSELAST).empty());
  EXPECT_TRUE(screen->messages(WM_KEYFIRST, WM_KEYLAST).empty()) << "input never reaches a screen under a dialog";
  EXPECT_EQ(dialog.messages(WM_KEYFIRST, WM_KEYLAST).size(), 1u);

  // Cancel mode releases capture at all three levels: the application, the dialog and the
  // platform.
  pimSendMessage(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(app->captureOwner(), nullptr);
  EXPECT_EQ(dialog.getPenCapture(), nullptr);
  EXPECT_EQ(plat::capture(), nullptr);
  screen->setOverlay(nullptr);
}

// The screen answers 42 only for ids in handledMessages; other ids get 0. pimSendToElement with a
// null element also reaches the screen, and it sets the handled flag when a handled pointer is
// given.
TEST_F(ShellTest, HandledMessagesReturnTheScreensResultOthersTheDefault) {
  start();
  screen->handledMessages = {0x555};
  EXPECT_EQ(pimSendMessage(0x555, 0, 0), 42);
  EXPECT_EQ(pimSendMessage(0x556, 0, 0), 0);
  EXPECT_EQ(pimSendToElement(nullptr, 0x555, 0, 0, nullptr), 42);
  uint32_t handled = 0;
  EXPECT_EQ(pimSendToElement(screen, 0x555, 0, 0, &handled), 42);
  EXPECT_EQ(handled, 1u);
  EXPECT_EQ(pimSendMessage(PIM_WM_IDLE, 0, 0), 0) << "the framework's onIdle has no more work";
}

// The flush removes the key and pen events queued before it, including the mouse move. The
// application message 0x600 queued between them survives.
TEST_F(ShellTest, FlushDropsQueuedKeysAndPenButNothingElse) {
  start();
  plat::injectKey(VK_LEFT, true);
  plat::injectPen(WM_LBUTTONDOWN, 1, 1);
  pimPostMessage(0x600, 0, 0);
  plat::injectPen(WM_MOUSEMOVE, 2, 2);
  plat::injectKey(VK_LEFT, false);
  pimFlushInput();
  plat::pumpPendingMessages();
  EXPECT_TRUE(screen->messages(WM_KEYFIRST, WM_MOUSELAST).empty());
  EXPECT_EQ(screen->messages(0x600, 0x600).size(), 1u);
}

// A client closed while the window closes drops its notifications: the quit
// the closing posted must stay for the loop, or a nested loop waits forever.
TEST_F(ShellTest, DroppingARangeOfMessagesLeavesTheQuitQueued) {
  // getMessage returns 0 for the quit message and puts its exit code, 3, in wParam.
  start();
  pimPostMessage(0x600, 0, 0);
  plat::postQuitMessage(3);
  pimDropMessages(0x600, 0x600);
  MSG message;
  EXPECT_EQ(plat::getMessage(&message, nullptr, 0, 0), 0) << "the quit is still queued";
  EXPECT_EQ(message.wParam, 3u);
}

// The close is handled synchronously: the screen gets PIM_WM_CLOSE and the window is gone before
// run() starts. Finishing clears pimApp(), so TearDown skips its own finish.
TEST_F(ShellTest, CloseRequestEndsTheLoopAndShutsDown) {
  start();
  pimRequestClose();
  EXPECT_FALSE(plat::isWindow(pimMainWindow())) << "the top-level screen destroys the window";
  EXPECT_EQ(deliveredOf(PIM_WM_CLOSE).size(), 1u);
  app->run();  // returns with the quit message the destruction posted
  pimFinishApplication();
  EXPECT_EQ(pimApp(), nullptr);
}

// A close from the system destroys the window without passing WM_CLOSE to the screen. run() then
// returns, and finishing returns 0.
TEST_F(ShellTest, ClosingTheWindowDestroysItWithoutAskingTheScreen) {
  start();
  plat::injectClose();
  app->run();
  EXPECT_FALSE(plat::isWindow(pimMainWindow()));
  EXPECT_TRUE(deliveredOf(WM_CLOSE).empty());
  EXPECT_EQ(pimFinishApplication(), 0);
}

TEST_F(ShellTest, MemoryStatusComesFromTheSystem) {
  start();
  // 64u << 20 is 64 MiB (67108864 bytes) and 5u << 20 is 5 MiB. The last field, 4, is the one read
  // back as availableVirtual.
  plat::setMemoryStatus(plat::MemoryStatus{12, 64u << 20, 5u << 20, 1, 2, 3, 4});
  PimMemoryStatus status;
  pimQueryMemoryStatus(status);
  EXPECT_EQ(status.memoryLoad, 12u);
  EXPECT_EQ(status.totalPhysical, 64u << 20);
  EXPECT_EQ(status.availablePhysical, 5u << 20);
  EXPECT_EQ(status.availableVirtual, 4u);
  // Clears the injected status so later tests see the system's own figures again.
  plat::setMemoryStatus(std::nullopt);
}

// Two real processes share one SALTRUN_HOME: the second start finds the first.
TEST(SingleInstance, SecondStartBringsTheFirstForwardAndEnds) {
  // Both child processes are started while this home exists. The long idle limit keeps the first
  // helper running until the second brings it forward.
  saltrun_testing::TemporaryHome home;
  ::setenv("SALTRUN_HEADLESS_IDLE_MS", "20000", 1);
  std::string helper = saltrun_testing::siblingProgram("shell_app_instance_helper");
  saltrun_testing::ChildProcess first(helper, {});
  ASSERT_EQ(first.readLine(), "ready");
  saltrun_testing::ChildProcess second(helper, {});
  // The second helper prints exit without ready, because pimWinMain returned before initialising
  // an application.
  EXPECT_EQ(second.readLine(), "exit") << "the second instance ends without a window";
  EXPECT_EQ(second.wait(), 0);
  // The first helper's onIdle finds the recorded foreground call, prints forward and requests its
  // own close.
  EXPECT_EQ(first.readLine(), "forward");
  EXPECT_EQ(first.readLine(), "exit");
  EXPECT_EQ(first.wait(), 0);
  ::unsetenv("SALTRUN_HEADLESS_IDLE_MS");
}

TEST(SingleInstance, MultipleInstancesRunSideBySideWhenAllowed) {
  saltrun_testing::TemporaryHome home;
  ::setenv("SALTRUN_HEADLESS_IDLE_MS", "300", 1);
  std::string helper = saltrun_testing::siblingProgram("shell_app_instance_helper");
  saltrun_testing::ChildProcess first(helper, {"--multiple"});
  ASSERT_EQ(first.readLine(), "ready");
  saltrun_testing::ChildProcess second(helper, {"--multiple"});
  EXPECT_EQ(second.readLine(), "ready");
  EXPECT_EQ(first.readLine(), "exit");
  EXPECT_EQ(second.readLine(), "exit");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  ::unsetenv("SALTRUN_HEADLESS_IDLE_MS");
}

}  // namespace

namespace {

// A repaint with a clip rectangle gives one WM_PAINT and one presentation, and a full repaint
// gives another. After suspension a repaint presents nothing.
TEST_F(ShellTest, RepaintReachesTheDisplayOnceAndNotWhileSuspended) {
  start(TestSettings{0, false, true});
  ASSERT_NE(pimPainter(), nullptr);
  uint64_t before = plat::presentationCount();
  RECT clip{10, 10, 49, 29};
  pimRepaint(&clip);
  EXPECT_EQ(plat::presentationCount(), before + 1);
  EXPECT_EQ(deliveredOf(WM_PAINT).size(), 1u);
  pimRepaint(nullptr);
  EXPECT_EQ(plat::presentationCount(), before + 2);
  plat::injectFocus(false);
  plat::pumpPendingMessages();
  pimRepaint(nullptr);
  EXPECT_EQ(plat::presentationCount(), before + 2) << "a suspended application presents nothing";
}

// The application tells its painter whether it may draw: nothing reaches the
// canvas or the display while it is suspended or inactive, and a painter
// handed over meanwhile hears of it at once.
TEST_F(ShellTest, DisplayPainterDrawsOnlyWhileTheApplicationIsActiveAndNotSuspended) {
  // Both ways of leaving are checked in turn: a focus loss, which suspends the application, and
  // setActive(false).
  start(TestSettings{0, false, true});
  PimPainter* painter = pimPainter();
  ASSERT_NE(painter, nullptr);
  auto focus = [](bool focused) {
    plat::injectFocus(focused);
    plat::pumpPendingMessages();
  };
  struct Way {
    const char* name;
    std::function<void()> leave;
    std::function<void()> back;
  };
  const Way ways[] = {
      {"suspended", [&] { focus(false); }, [&] { focus(true); }},
      {"inactive", [&] { app->setActive(false); }, [&] { app->setActive(true); }},
  };
  const COLORREF white = RGB(255, 255, 255);
  for (const Way& way : ways) {
    way.leave();
    const uint64_t before = plat::presentationCount();
    // Drawn while away, the white fill must leave the canvas pixel black and present nothing.
    painter->fillRect(0, 0, 9, 9, white, white, 100);
    EXPECT_EQ(painter->canvas().pixel(3, 3), RGB(0, 0, 0)) << way.name;
    EXPECT_EQ(plat::presentationCount(), before) << way.name;

    // setPainter returns the previous painter, which the caller then owns. The unique_ptr holds it
    // until it is put back, and the handed-over painter returned by that second call is deleted.
    auto* handedOver = new PimPainterDisplay(app->openedDisplay, 240, 320, 0);
    std::unique_ptr<PimPainter> previous(app->setPainter(handedOver));
    handedOver->fillRect(0, 0, 9, 9, white, white, 100);
    EXPECT_EQ(handedOver->canvas().pixel(3, 3), RGB(0, 0, 0)) << way.name << ": the new painter was told";
    delete app->setPainter(previous.release());

    way.back();
    painter->fillRect(0, 0, 9, 9, white, white, 100);
    EXPECT_EQ(painter->canvas().pixel(3, 3), white) << way.name;
    EXPECT_GT(plat::presentationCount(), before) << way.name;
    // Paints the area black again, so the next way starts from a black pixel.
    painter->fillRect(0, 0, 9, 9, RGB(0, 0, 0), RGB(0, 0, 0), 100);
  }
}

// A screen that ends its modal loop when it receives message 0x600, or
// closes nested dialogs of its own when asked with 0x601.
class ModalScreen : public RecordingScreen {
public:
  using RecordingScreen::RecordingScreen;
  // Records the message first. 0x600 ends a running modal loop with wParam as its result. 0x601
  // runs the inner dialog's modal loop from inside this handler, which nests one loop in the
  // other.
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    RecordingScreen::onMessage(app, message, wParam, lParam, handled);
    if (message == 0x600 && running()) {
      endModal(static_cast<int32_t>(wParam), 0);
      *handled = 1;
    }
    if (message == 0x601 && inner) {
      inner->result = inner->runModal();
      *handled = 1;
    }
    return 0;
  }
  ModalScreen* inner = nullptr;
  int32_t result = -1;
};

// Both messages are queued before runModal, so the dialog's own loop takes them: the press goes to
// the dialog, and 0x600 with wParam 7 ends the loop with result 7.
TEST_F(ShellTest, ModalDialogRunsItsOwnLoopAndEndsWithItsResult) {
  start();
  ModalScreen dialog(0x30, 20, 20, 200, 100, screen);
  pimPostMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));  // input goes to the dialog, not the screen
  pimPostMessage(0x600, 7, 0);
  EXPECT_EQ(dialog.runModal(), 7);
  EXPECT_EQ(screen->overlay(), nullptr);
  EXPECT_FALSE(dialog.shown());
  EXPECT_TRUE(screen->messages(WM_MOUSEFIRST, WM_MOUSELAST).empty());
  EXPECT_EQ(dialog.messages(WM_LBUTTONDOWN, WM_LBUTTONDOWN).size(), 1u);
  auto closed = deliveredOf(PIM_WM_DIALOGCLOSED);
  ASSERT_EQ(closed.size(), 1u);
  // The screen hears of the dialog opening once and of it closing once, with wParam 1.
  EXPECT_EQ(closed[0].wParam, 1u) << "after a modal run";
  EXPECT_EQ(deliveredOf(PIM_WM_DIALOGOPENED).size(), 1u);
}

// The outer loop takes 0x601 and starts the inner loop, which takes the close. The close reaches
// the inner dialog, then the outer one, and each loop ends. The top-level screen only sees it when
// the main queue is pumped.
TEST_F(ShellTest, CloseUnwindsNestedModalDialogsBeforeTheWindowCloses) {
  start();
  ModalScreen outer(0x31, 0, 0, 200, 200, screen);
  ModalScreen inner(0x32, 10, 10, 100, 100, &outer);
  outer.inner = &inner;
  pimPostMessage(0x601, 0, 0);  // inside the outer loop: run the inner one
  pimPostMessage(PIM_WM_CLOSE, 0, 0);
  outer.result = outer.runModal();
  EXPECT_EQ(inner.messages(PIM_WM_CLOSE, PIM_WM_CLOSE).size(), 1u);
  EXPECT_EQ(outer.messages(PIM_WM_CLOSE, PIM_WM_CLOSE).size(), 1u);
  EXPECT_TRUE(plat::isWindow(pimMainWindow())) << "the top-level screen has yet to see the close";
  plat::pumpPendingMessages();
  EXPECT_EQ(deliveredOf(PIM_WM_CLOSE).size(), 1u);
  EXPECT_FALSE(plat::isWindow(pimMainWindow()));
}

}  // namespace
