// The component toolkit driven the way users drive it: injected pen and key
// input through the shell's message handling on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/PimMain.h"
#include "shell/PimMessages.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestShell.h"
#include "ui/AppButton.h"
#include "ui/AppCheckBox.h"
#include "ui/AppDialog.h"
#include "ui/AppHotZone.h"
#include "ui/AppImage.h"
#include "ui/AppImageAnimation.h"
#include "ui/AppImageAntiAlias.h"
#include "ui/AppMessageBox.h"
#include "ui/AppText.h"
#include "ui/AppTextEx.h"
#include "ui/AppSlider.h"
#include "graphics/PimSkinStore.h"
#include "ui/PimComponentGroup.h"
#include "ui/PimRect.h"
#include "ui/PimSmoothKeyed.h"

namespace {

using shell_testing::RecordingScreen;
using shell_testing::TestApp;
using shell_testing::TestSettings;

// Only its address is used, handed to pimStartApplication in SetUp; the test never reads its
// value.
int instanceHandle;
// SetUp registers this factory before start-up, so each test runs against a freshly built TestApp
// whose screen the fixture then drives.
PimApp* createTestApp() { return new TestApp(TestSettings{0, false, true}); }

// Fills every pixel with one colour so that a single pixel() read after painting shows which
// picture landed where. The 40 x 20 red, blue and green fixtures match the button size most tests
// use.
std::unique_ptr<PimBitmap> solid(int32_t width, int32_t height, COLORREF colour) {
  auto bitmap = PimBitmap::createHeap(width, height, 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      bitmap->setPixel(x, y, colour);
    }
  }
  return bitmap;
}

// Starts a fresh application on the headless backend before each test and finishes it afterwards.
// Injected pen input is routed through the shell's message handling into the shown screen, whose
// delivered list and pixels the tests inspect.
class ToolkitTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Chosen before start-up, so the injected input, the message pumping and the clock used
    // throughout these tests all go through the headless backend.
    plat::selectBackend(plat::Backend::Headless);
    pimRegisterAppFactory(createTestApp);
    // ASSERT in SetUp stops the test body from running against an application that never started.
    ASSERT_TRUE(pimStartApplication(&instanceHandle, nullptr));
    app = static_cast<TestApp*>(pimApp());
    screen = app->screen;
    screen->show();
  }
  void TearDown() override {
    // If start-up failed there is no application, and finishing is skipped.
    if (pimApp()) {
      pimFinishApplication();
    }
  }
  // Both halves are injected before a single pump, so the down and the up are handled in order
  // with no chance to observe the state between them.
  void tap(int x, int y) {
    plat::injectPen(WM_LBUTTONDOWN, x, y);
    plat::injectPen(WM_LBUTTONUP, x, y);
    plat::pumpPendingMessages();
  }
  // Pumps after each message, so a test can check pressed, capture or value between a down, a move
  // and an up.
  void pen(UINT message, int x, int y) {
    plat::injectPen(message, x, y);
    plat::pumpPendingMessages();
  }
  // Ids of the components whose clicks reached the screen, in order.
  std::vector<uint32_t> clicks() const {
    std::vector<uint32_t> ids;
    for (const auto& entry : screen->delivered) {
      // The notification packs its code in the high 16 bits of wParam and the component id in the
      // low 16; a click from button 9 yields wParam (NC_CLICKED << 16) | 9, and only clicks are
      // collected.
      if (entry.message == PIM_WM_NOTIFY && (entry.wParam >> 16) == NC_CLICKED) {
        ids.push_back(static_cast<uint32_t>(entry.wParam & 0xFFFF));
      }
    }
    return ids;
  }
  // Normal and pushed pictures are the same, so pressing changes no pixel unless a test sets a
  // different pushed picture afterwards. The button is created with no parent; tests hand it to
  // addComponent and never delete it themselves.
  AppButton* button(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimBitmap* image) {
    auto* created = new AppButton(id, x, y, width, height, nullptr);
    created->setNormalImage(image);
    created->setPushedImage(image);
    return created;
  }
  // Reads the painter's canvas, which only reflects components after a screen paint or a
  // component's own redraw.
  COLORREF pixel(int32_t x, int32_t y) const { return pimPainter()->canvas().pixel(x, y); }

  // As a member it exists before SetUp runs and outlives TearDown.
  saltrun_testing::TemporaryHome home;
  TestApp* app = nullptr;
  RecordingScreen* screen = nullptr;
  // The fixture owns these pictures; components only receive raw pointers, and the fixture's
  // lifetime spans every use in a test.
  std::unique_ptr<PimBitmap> red = solid(40, 20, RGB(255, 0, 0));
  std::unique_ptr<PimBitmap> blue = solid(40, 20, RGB(0, 0, 255));
  std::unique_ptr<PimBitmap> green = solid(40, 20, RGB(0, 255, 0));
};

// contains() treats right and bottom as outside: RECT{10,10,19,19} holds x and y from 10 to 18.
// The set operations return whether the result is non-empty and store it in rect().
TEST(PimRectTest, EdgesAndSetOperations) {
  PimRect rect(RECT{10, 10, 19, 19});
  EXPECT_EQ(rect.contains(10, 10), 1u);
  EXPECT_EQ(rect.contains(18, 18), 1u);
  EXPECT_EQ(rect.contains(19, 15), 0u) << "right column is outside";
  EXPECT_EQ(rect.contains(15, 19), 0u) << "bottom row is outside";
  // The overlap of {0,0,15,15} and {10,10,30,30} is {10,10,15,15}, so left 10 and right 15;
  // disjoint rectangles make intersect return false.
  EXPECT_TRUE(rect.intersect(RECT{0, 0, 15, 15}, RECT{10, 10, 30, 30}));
  EXPECT_EQ(rect.rect().left, 10);
  EXPECT_EQ(rect.rect().right, 15);
  EXPECT_FALSE(rect.intersect(RECT{0, 0, 5, 5}, RECT{10, 10, 30, 30}));
  // unite keeps the bounding rectangle of both, so right reaches 30 even though the inputs do not
  // touch.
  EXPECT_TRUE(rect.unite(RECT{0, 0, 5, 5}, RECT{10, 10, 30, 30}));
  EXPECT_EQ(rect.rect().right, 30);
  // Taking the top band {0,0,20,10} away from {0,0,20,20} leaves {0,10,20,20}, a rectangle that
  // subtract can represent.
  EXPECT_TRUE(rect.subtract(RECT{0, 0, 20, 20}, RECT{0, 0, 20, 10}));
  EXPECT_EQ(rect.rect().top, 10);
  EXPECT_EQ(rect.rect().bottom, 20);
}

// A new component starts with pen input off; setShape copies the shape it is given and turns pen
// input on, but only when the shape differs from the one already held.
TEST(PimComponentTest, SetShapeClonesAndEnablesPen) {
  PimComponent component(7, nullptr, nullptr);
  EXPECT_EQ(component.isPenEnabled(), 0);
  PimRect shape(RECT{0, 0, 9, 9});
  component.setShape(&shape);
  EXPECT_NE(component.getShape(), &shape) << "a private copy";
  component.setPenEnabled(0);
  // Passing back the held copy must not re-enable the pen that was just switched off.
  component.setShape(component.getShape());
  EXPECT_EQ(component.isPenEnabled(), 0) << "the shape already held changes nothing";
  component.setShape(&shape);
  EXPECT_EQ(component.isPenEnabled(), 1);
}

// A tree of overlapping components; each tap is checked against who hears it.
TEST_F(ToolkitTest, TapsReachTheComponentTheHitTestPicks) {
  // Buttons 1 and 2 share layer 5 and overlap from x 30 to 48; button 3 sits in layer 9, above
  // them. Layer 7 is hidden below, the shapeless component has bounds but no hit shape, and the
  // group lies at screen (100, 250).
  screen->addComponent(5, button(1, 10, 10, 40, 20, red.get()));
  screen->addComponent(5, button(2, 30, 10, 40, 20, blue.get()));
  screen->addComponent(9, button(3, 60, 10, 40, 20, green.get()));
  screen->addComponent(7, button(4, 0, 100, 240, 40, red.get()));
  screen->findLayer(7)->hide();
  auto* shapeless = new PimComponent(5, nullptr, nullptr);
  shapeless->setBounds(RECT{0, 200, 239, 239});
  screen->addComponent(8, shapeless);
  auto* group = new PimComponentGroup(6, nullptr, nullptr);
  group->place(100, 250, 100, 50);
  screen->addComponent(5, group);
  // Child coordinates are relative to the group, so button 7 covers screen x from 110 and y from
  // 260.
  group->addComponent(1, button(7, 10, 10, 40, 20, red.get()));

  // Each case lists the ids the screen should hear as clicks for one tap; an empty list means no
  // click reached the screen.
  struct Case {
    int x, y;
    std::vector<uint32_t> heard;
  } cases[] = {
      {20, 15, {1}},    {35, 15, {1}},  // first added wins in one layer
      {65, 15, {3}},                    // a higher layer wins
      {20, 29, {}},     {49, 15, {2}},  // bottom edge of 1 is outside; right edge of 1 is inside 2
      {120, 120, {}},                   // hidden layer
      {120, 220, {}},                   // no shape
      {115, 265, {}},   // a group's child notifies the group, not the screen
  };
  // Clearing before each tap makes every comparison see only that tap's clicks. At (49, 15) button
  // 1's right column is excluded, as PimRect.contains shows, so button 2 hears it.
  for (const Case& c : cases) {
    screen->delivered.clear();
    tap(c.x, c.y);
    EXPECT_EQ(clicks(), c.heard) << "tap at " << c.x << "," << c.y;
  }
  // The group's child hears the tap in the group's coordinates.
  std::vector<uint32_t> heardByGroup;
  auto* child = static_cast<AppButton*>(group->findComponent(7));
  // The callback receives the vector as its target and records the clicking component's id,
  // showing that the child itself saw the tap.
  child->setNotify(&heardByGroup, [](void* target, PimApp*, PimComponent* component, uint32_t) -> uint32_t {
    static_cast<std::vector<uint32_t>*>(target)->push_back(component->getId());
    return 1;
  });
  // (115, 265) lies inside the child at (110, 260); (109, 259) is one pixel left of and above it,
  // so only the first tap may be recorded.
  tap(115, 265);
  tap(109, 259);
  EXPECT_EQ(heardByGroup, std::vector<uint32_t>{7});

  // Painting runs the opposite way to hit-testing within a layer: the later button 2 covers the
  // earlier one where they overlap.
  screen->paint(pimPainter());
  EXPECT_EQ(pixel(35, 15), RGB(0, 0, 255)) << "last added draws on top";
  EXPECT_EQ(pixel(65, 15), RGB(0, 255, 0)) << "higher layer draws on top";
  EXPECT_EQ(pixel(115, 265), RGB(255, 0, 0)) << "group child at its screen position";
  EXPECT_NE(pixel(120, 120), RGB(255, 0, 0)) << "hidden layer does not paint";
}

// A button clicks only when the pen both goes down and comes up on it; a hot zone clicks on any
// pen-up inside it.
TEST_F(ToolkitTest, ButtonClicksOnlyForACompleteTapInside) {
  auto* target = button(1, 10, 10, 40, 20, red.get());
  screen->addComponent(1, target);
  auto* zone = new AppHotZone(2, 100, 100, 50, 50, nullptr);
  screen->addComponent(1, zone);

  pen(WM_LBUTTONDOWN, 20, 15);
  EXPECT_TRUE(target->pressed());
  // Moving off while held keeps the button pressed until the pen-up, which then lands outside and
  // clicks nothing.
  pen(WM_MOUSEMOVE, 200, 200);
  pen(WM_LBUTTONUP, 200, 200);
  EXPECT_FALSE(target->pressed());
  EXPECT_TRUE(clicks().empty()) << "released outside";

  // A pen-down outside every component captures nothing, so the later pen-up over the button is
  // not a complete tap.
  pen(WM_LBUTTONDOWN, 5, 5);
  pen(WM_LBUTTONUP, 20, 15);
  EXPECT_FALSE(target->pressed());
  EXPECT_TRUE(clicks().empty()) << "started outside";

  // The hot zone at (100, 100) to (149, 149) reports the pen-up at (120, 120) although the pen
  // went down at (5, 5).
  pen(WM_LBUTTONDOWN, 5, 5);
  pen(WM_LBUTTONUP, 120, 120);
  EXPECT_EQ(clicks(), std::vector<uint32_t>{2}) << "hot zone hears a pen-up that started elsewhere";

  // The earlier hot-zone click is cleared, so only the final tap's click remains.
  screen->delivered.clear();
  tap(20, 15);
  EXPECT_EQ(clicks(), std::vector<uint32_t>{1});
}

// A checked box shows its pushed picture; a press released outside leaves the state alone, and
// each complete tap toggles it once and reports one click, two in all.
TEST_F(ToolkitTest, CheckBoxTogglesOncePerTapInside) {
  auto* box = new AppCheckBox(1, 10, 10, 40, 20, nullptr);
  box->setNormalImage(red.get());
  box->setPushedImage(blue.get());
  screen->addComponent(1, box);
  tap(20, 15);
  EXPECT_TRUE(box->checked());
  EXPECT_EQ(pixel(20, 15), RGB(0, 0, 255));
  pen(WM_LBUTTONDOWN, 20, 15);
  pen(WM_LBUTTONUP, 200, 200);
  EXPECT_TRUE(box->checked()) << "released outside";
  tap(20, 15);
  EXPECT_FALSE(box->checked());
  EXPECT_EQ(clicks().size(), 2u);
}

// Runs the same gesture from both starting states, so a toggle in either direction would be
// caught.
TEST_F(ToolkitTest, CheckBoxDisabledWhileThePenIsOnItKeepsItsState) {
  auto* box = new AppCheckBox(1, 10, 10, 40, 20, nullptr);
  box->setNormalImage(red.get());
  box->setPushedImage(blue.get());
  screen->addComponent(1, box);
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    box->setChecked(checked);
    screen->delivered.clear();
    pen(WM_LBUTTONDOWN, 20, 15);
    // The pen-down gives the box the screen's pen capture; disabling it must give the capture
    // back.
    ASSERT_EQ(screen->getPenCapture(), box);
    box->setDisabled(1);
    EXPECT_EQ(box->checked(), checked);
    EXPECT_EQ(screen->getPenCapture(), nullptr) << "disabling lets go of the pen";
    pen(WM_LBUTTONUP, 20, 15);
    box->setDisabled(0);
    EXPECT_EQ(box->checked(), checked) << "the pen-up of a disabled box toggles nothing";
    EXPECT_TRUE(clicks().empty());
    screen->paint(pimPainter());
    // After re-enabling, the picture still matches the unchanged state: blue if checked, red
    // otherwise.
    EXPECT_EQ(pixel(20, 15), checked ? RGB(0, 0, 255) : RGB(255, 0, 0));
  }
}

// The track is 100 wide with a 10-wide thumb and margins 1 and 0, so it has 100 - 10 - 1 = 89
// positions. Value 4 of maximum 8 puts the thumb at 1 + 4 * 89 / 8 = 1 + 44 = 45.
TEST_F(ToolkitTest, SliderGeometryAndStepping) {
  auto thumb = solid(10, 10, RGB(0, 0, 0));
  auto track = solid(100, 20, RGB(200, 200, 200));
  auto* slider = new AppSlider(1, 0, 50, 100, 20, nullptr);
  slider->setImages(track.get(), thumb.get());
  slider->setMargins(1, 0);
  slider->setMaximum(8);
  slider->setValue(4);
  screen->addComponent(1, slider);
  EXPECT_EQ(slider->trackLength(), 89);
  EXPECT_EQ(slider->thumbPosition().x, 45);

  slider->setStep(2);
  // A thumb at 78 spans 78 to 87, so a tap at 95 lies right of it and a tap at 5 left of it.
  slider->setValue(7);  // thumb at 1 + 7 * 89 / 8 = 78
  struct Step {
    int x;
    int32_t value;
    int32_t remainder;
  } steps[] = {{95, 8, 1}, {5, 7, 0}, {5, 5, 0}};
  // From 7, a step of 2 would reach 9, past the maximum 8. The value stops at 8, and remainder()
  // reports the 1 that did not fit. The next step left takes back only that 1, giving 7 with no
  // remainder, and the one after moves the full 2, to 5.
  for (const Step& step : steps) {
    tap(step.x, 60);
    EXPECT_EQ(slider->value(), step.value) << "tap at x " << step.x;
    EXPECT_EQ(slider->remainder(), step.remainder) << "tap at x " << step.x;
  }

  // Drag: down on the thumb, the value follows the pen over the slider.
  slider->setStep(1);
  // At value 0 the thumb spans x from 1 to 10, so the pen-down at 5 lands on it and starts a drag.
  slider->setValue(0);
  pen(WM_LBUTTONDOWN, 5, 60);
  EXPECT_TRUE(slider->dragging());
  // The move's x is built from margin 1, 5 and 45 track pixels; 8 * 45 / 89 truncates to 4.
  pen(WM_MOUSEMOVE, 1 + 5 + 45, 60);  // 8 * 45 / 89 = 4
  EXPECT_EQ(slider->value(), 4);
  // At y 200 the pen is off the slider, and the test expects the value to stay 4 although x alone
  // would point near the maximum.
  pen(WM_MOUSEMOVE, 1 + 5 + 89, 200);  // off the slider
  EXPECT_EQ(slider->value(), 4);
  pen(WM_LBUTTONUP, 1 + 5 + 89, 200);
  EXPECT_FALSE(slider->dragging());
  EXPECT_EQ(slider->value(), 4);
}

// Limits at the ends of int32_t leave ranges that do not fit in 32 bits. Each case checks that the
// thumb stays on the track and that taps, arrow keys and a drag keep the value within the limits,
// landing on the expected value.
TEST_F(ToolkitTest, SliderWithExtremeLimitsStaysInRangeUnderUndefinedBehaviourSanitizer) {
  auto thumb = solid(10, 10, RGB(0, 0, 0));
  auto track = solid(100, 20, RGB(200, 200, 200));
  auto* slider = new AppSlider(1, 0, 50, 100, 20, nullptr);
  slider->setImages(track.get(), thumb.get());
  screen->addComponent(1, slider);
  const struct {
    int32_t minimum, maximum, step, value;
    int tapX;       // a tap there, then a drag to dragX
    int dragX;
    int32_t dragged;  // value after the drag
  } cases[] = {
      {INT32_MIN, INT32_MAX, 1, 0, 95, 95, INT32_MAX},
      {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX - 1, 95, 5, INT32_MIN},
      {INT32_MIN, INT32_MAX, 1, INT32_MIN + 1, 2, 5, INT32_MIN},
      {-5, INT32_MAX, INT32_MAX, -5, 95, 95, INT32_MAX - 5},  // values land on minimum + k steps
  };
  // Each case reuses one slider, and the limits are set before the value, so the value is checked
  // against the new range.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minimum);
    slider->setMinimum(c.minimum);
    slider->setMaximum(c.maximum);
    slider->setStep(c.step);
    slider->setValue(c.value);
    POINT at = slider->thumbPosition();
    EXPECT_GE(at.x, 0);
    EXPECT_LE(at.x, slider->trackLength());
    tap(c.tapX, 60);
    EXPECT_GE(slider->value(), c.minimum);
    EXPECT_LE(slider->value(), c.maximum);
    // One step right and two left cross both ends for the cases that start near a limit.
    for (UINT key : {VK_RIGHT, VK_LEFT, VK_LEFT}) {
      uint32_t handled = 0;
      // Sent straight to the slider with no application, so only the slider's own key handling is
      // involved.
      slider->onMessage(nullptr, WM_KEYDOWN, key, 0, &handled);
      EXPECT_GE(slider->value(), c.minimum);
      EXPECT_LE(slider->value(), c.maximum);
    }
    POINT thumbAt = slider->thumbPosition();
    // Going down 5 pixels into the thumb starts a drag. In the last case, values sit at -5 + k *
    // INT32_MAX: k = 1 gives INT32_MAX - 5, and k = 2 would pass the maximum.
    pen(WM_LBUTTONDOWN, thumbAt.x + 5, 60);
    pen(WM_MOUSEMOVE, c.dragX, 60);
    pen(WM_LBUTTONUP, c.dragX, 60);
    EXPECT_EQ(slider->value(), c.dragged) << "dragged to " << c.dragX;
  }
}

class ClosingDialog : public AppDialog {
public:
  using AppDialog::AppDialog;
  // Every message that reaches this dialog's onMessage, in arrival order, including the timer
  // ticks tests count.
  std::vector<UINT> heard;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    heard.push_back(message);
    return AppDialog::onMessage(app, message, wParam, lParam, handled);
  }
};

// A run that nobody ends returns 0 once the time-out passes, the backend clock has moved on by at
// least 2000 ms, and the dialog is no longer the screen's overlay.
TEST_F(ToolkitTest, DialogTimesOutAfterTwoVirtualSeconds) {
  ClosingDialog dialog(0x40, 20, 20, 200, 100, screen);
  uint64_t start = plat::tickCount();
  EXPECT_EQ(dialog.doModal(2000), 0);
  EXPECT_GE(plat::tickCount() - start, 2000u);
  EXPECT_EQ(screen->overlay(), nullptr);
}

// The timer callback gets no target pointer, so the dialog to end is passed through this global,
// which must be set before the timer fires.
AppDialog* dialogToEnd = nullptr;
// Kills its own timer first, so a timer set once ends exactly one run, with result 4.
void endDialogWithFour(PimApp* app, uint32_t id, uint32_t) {
  app->killAppTimer(id);
  dialogToEnd->endModal(4, 1);
}

// Ends the dialog given as target with the clicked component's id, so a tap on button 9 makes
// doModal return 9. Notifications other than clicks leave the run going.
uint32_t endWithButtonId(void* target, PimApp*, PimComponent* component, uint32_t code) {
  if (code == NC_CLICKED) {
    static_cast<AppDialog*>(target)->endModal(static_cast<int32_t>(component->getId()), 1);
  }
  return 1;
}

// However the run ends, its time-out must not outlive it: a later tick would
// end the dialog's next run, or reach a dialog its caller has deleted.
TEST_F(ToolkitTest, ModalRunLeavesNoTimeOutBehindHoweverItEnds) {
  // Three ways a one-second run can end: a button tap queued before the run, an application timer
  // after 300 ms, or the time-out itself.
  const struct {
    const char* how;
    bool tap;             // a tap on the dialog's button (id 9) at once
    uint32_t endAfterMs;  // an application timer calls endModal (4) then; 0: none
    int32_t result;
  } cases[] = {
      {"button", true, 0, 9},
      {"endModal", false, 300, 4},
      {"time-out", false, 0, 0},
  };
  // The dialog is local to each pass, so a tick left over from one pass would reach a dialog that
  // no longer exists.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ClosingDialog dialog(0x40, 100, 100, 100, 100, screen);
    auto* close = button(9, 10, 10, 40, 20, red.get());
    close->setNotify(&dialog, endWithButtonId);
    dialog.addComponent(1, close);
    // Injected without pumping, so the dialog's own modal loop handles the tap. The dialog at
    // (100, 100) puts button 9 at (110, 110), under (115, 115).
    if (c.tap) {
      plat::injectPen(WM_LBUTTONDOWN, 115, 115);
      plat::injectPen(WM_LBUTTONUP, 115, 115);
    }
    dialogToEnd = &dialog;
    if (c.endAfterMs) {
      ASSERT_TRUE(app->setAppTimer(9, c.endAfterMs, endDialogWithFour));
    }
    EXPECT_EQ(dialog.doModal(1000), c.result);
    // Ticks seen during the run are counted, then 3000 further milliseconds, beyond the 1000 ms
    // time-out, must add none.
    size_t ticks = std::count(dialog.heard.begin(), dialog.heard.end(), PIM_WM_ELEMENT_TIMER);
    plat::runFor(3000);
    EXPECT_EQ(std::count(dialog.heard.begin(), dialog.heard.end(), PIM_WM_ELEMENT_TIMER), ticks)
        << "no tick after the run";
    // A second run without a time-out ends only when asked to.
    ASSERT_TRUE(app->setAppTimer(9, 2500, endDialogWithFour));
    // The second run passes 0xFFFFFFFF and is ended only by the 2500 ms application timer, so it
    // must last exactly 2500 ms; a leftover time-out from the first run would end it sooner.
    uint64_t start = plat::tickCount();
    EXPECT_EQ(dialog.doModal(0xFFFFFFFF), 4);
    EXPECT_EQ(plat::tickCount() - start, 2500u);
  }
}

// The dialog is ended by its button, deleted, and the clock then runs on; any time-out still
// pending would deliver a tick to freed memory.
TEST_F(ToolkitTest, DialogDeletedAfterAButtonEndedItIsNotTickedUnderAsan) {
  auto* dialog = new ClosingDialog(0x40, 100, 100, 100, 100, screen);
  auto* close = button(9, 10, 10, 40, 20, red.get());
  close->setNotify(dialog, endWithButtonId);
  dialog->addComponent(1, close);
  tap(0, 0);  // the first input after start-up repaints; keep that out of the run
  plat::injectPen(WM_LBUTTONDOWN, 115, 115);
  plat::injectPen(WM_LBUTTONUP, 115, 115);
  // The queued tap on button 9 ends the run before its 500 ms time-out, so the result is the
  // button's id.
  EXPECT_EQ(dialog->doModal(500), 9);
  delete dialog;
  plat::runFor(2000);  // the time-out's tick would reach the freed dialog
  // After the run the screen has no overlay left.
  EXPECT_EQ(screen->overlay(), nullptr);
}

// Deleting a shown dialog without hiding it must clear its owner's overlay, so later input and
// painting stay with the screen.
TEST_F(ToolkitTest, DialogDeletedWhileShownLeavesItsOwnerWithoutItUnderAsan) {
  screen->addComponent(1, button(1, 10, 10, 40, 20, red.get()));
  auto* dialog = new ClosingDialog(0x40, 100, 100, 100, 100, screen);
  dialog->addComponent(1, button(9, 10, 10, 40, 20, blue.get()));
  // Showing makes the dialog the screen's overlay, which the next assertion relies on.
  dialog->show();
  ASSERT_EQ(screen->overlay(), dialog);
  delete dialog;  // without hide()
  EXPECT_EQ(screen->overlay(), nullptr);
  plat::pumpPendingMessages();  // the repaint it asked for
  screen->delivered.clear();
  // (115, 115) was on the dialog's button. This tap and the paint below must not reach the freed
  // dialog, and only the screen button's tap at (20, 15) is heard.
  tap(115, 115);  // where the dialog's button was: input and paint reach the freed dialog
  tap(20, 15);
  screen->paint(pimPainter());
  EXPECT_EQ(clicks(), std::vector<uint32_t>{1}) << "the owner screen has the input again";
}

TEST_F(ToolkitTest, OwnerDeletedBeforeItsDialogsUnderAsan) {
  // Two dialogs over one owner: the second replaces the first as the overlay.
  // Deleting the one not shown leaves the owner's link alone; deleting the
  // owner first leaves the shown one nothing to reach.
  auto* owner = new RecordingScreen(0x50, 0, 0, 240, 320, nullptr);
  auto* first = new ClosingDialog(0x51, 20, 20, 100, 100, owner);
  auto* second = new ClosingDialog(0x52, 20, 40, 100, 100, owner);
  first->show();
  second->show();
  ASSERT_EQ(owner->overlay(), second);
  delete first;
  // Deleting the dialog that is not the overlay leaves the owner pointing at the second.
  EXPECT_EQ(owner->overlay(), second);
  delete owner;
  delete second;
  // Messages left pending by the deletions are handled here and must not reach any deleted object.
  plat::pumpPendingMessages();
}

// A button that is hidden mid-press, directly or through its layer, must end the press without a
// click and release the capture. A button hidden and shown again before the pen lifts is covered
// too.
TEST_F(ToolkitTest, ButtonHiddenMidPressEndsThePressWithoutAClick) {
  auto* target = button(1, 10, 10, 40, 20, red.get());
  target->setPushedImage(blue.get());
  screen->addComponent(1, target);
  // Fetched once and captured by reference in the lambdas below.
  PimLayer* layer = screen->findLayer(1);
  ASSERT_NE(layer, nullptr);
  const struct {
    const char* what;
    // Called with false to hide and with true to show again, so the same pass works for a button
    // and for a layer.
    std::function<void(bool)> show;
    bool shownBeforeThePenLifts;
  } ways[] = {
      {"the button hidden", [&](bool shown) { target->setVisible(shown ? 1 : 0); }, false},
      {"its layer hidden", [&](bool shown) { shown ? layer->show() : layer->hide(); }, false},
      {"the button hidden and shown again", [&](bool shown) { target->setVisible(shown ? 1 : 0); }, true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    screen->delivered.clear();
    pen(WM_LBUTTONDOWN, 20, 15);
    ASSERT_TRUE(target->pressed());
    // Hidden while pressed. In the third way it is shown again at once, so the pen-up lands on a
    // visible button that must still not click.
    way.show(false);
    if (way.shownBeforeThePenLifts) way.show(true);
    pen(WM_LBUTTONUP, 20, 15);
    // Restored before the checks, so the paint shows the button's normal picture rather than
    // nothing.
    way.show(true);
    EXPECT_FALSE(target->pressed());
    screen->paint(pimPainter());
    // Red is the normal picture; the pushed picture set earlier is blue.
    EXPECT_EQ(pixel(20, 15), RGB(255, 0, 0)) << "the pressed picture stayed";
    EXPECT_TRUE(clicks().empty());
    // The application-level capture is released too, not only the screen's.
    EXPECT_EQ(app->captureOwner(), nullptr);
    tap(20, 15);
    EXPECT_EQ(clicks(), std::vector<uint32_t>{1}) << "the next tap clicks";
  }
}

// A message box that records the ticks reaching it.
class TimedMessageBox : public AppMessageBox {
public:
  using AppMessageBox::AppMessageBox;
  // Counts only PIM_WM_ELEMENT_TIMER ticks and then forwards every message, so the box behaves as
  // usual.
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    if (message == PIM_WM_ELEMENT_TIMER) {
      ++ticks;
    }
    return AppMessageBox::onMessage(app, message, wParam, lParam, handled);
  }
  // Read before and after the run to show that no tick arrives once the run is over.
  int ticks = 0;
};

TEST_F(ToolkitTest, MessageBoxTimesOutByItselfAndItsTimerStops) {
  // A message box's run ends by time-out, not by a tap or by its animation's ticks. Once it ends,
  // no further timer tick reaches it.
  TimedMessageBox box(0x60, 20, 100, 200, 100, 0, screen);
  // Its animation ticks on a timer of its own every 100 ms: that does not end the run.
  auto* animation = new AppImageAnimation(AppMessageBox::kAnimationId, 10, 10, 40, 20, nullptr);
  animation->addFrame(red.get());
  animation->addFrame(green.get());
  animation->setInterval(100);
  box.addComponent(AppMessageBox::kAnimationLayer, animation);
  // From here on the animation's timer ticks every 100 ms during the run.
  box.startAnimation();
  // The dialog's close modes are the dialog's own handling, which a message
  // box leaves aside: a tap on it does not end the run.
  box.setCloseMode(1);
  // (200, 180) lies inside the box, which spans x 20 to 219 and y 100 to 199, and close mode 1 is
  // set, so this is the tap that must not end the run.
  plat::injectPen(WM_LBUTTONDOWN, 200, 180);
  plat::injectPen(WM_LBUTTONUP, 200, 180);
  // The 5000 ms timer only limits how long a run that never timed out could last; if it fired, the
  // result would be 4, not 0.
  dialogToEnd = &box;
  ASSERT_TRUE(app->setAppTimer(9, 5000, endDialogWithFour));  // ends a run that never times out
  uint64_t start = plat::tickCount();
  EXPECT_EQ(box.doModal(300), 0) << "a time-out returns 0";
  // Exactly 300 ms: neither the tap nor the 100 ms animation ticks cut the run short.
  EXPECT_EQ(plat::tickCount() - start, 300u);
  // Killed now that the run is over, so it cannot later end anything.
  app->killAppTimer(9);
  int ticks = box.ticks;
  plat::runFor(2000);
  EXPECT_EQ(box.ticks, ticks) << "the time-out's timer stopped with the run";
  // Stopped before the box goes out of scope at the end of the test.
  box.stopAnimation();
}

TEST_F(ToolkitTest, TapUnderAnOpenDialogReachesNothingBelow) {
  screen->addComponent(1, button(1, 10, 10, 40, 20, red.get()));
  ClosingDialog dialog(0x40, 100, 100, 100, 100, screen);
  dialog.setCloseMode(1);
  // Only a pen-down is queued, over the screen's button at (10, 10) and outside the dialog at
  // (100, 100).
  plat::injectPen(WM_LBUTTONDOWN, 20, 15);
  // Close mode 1 ends the run on that pen-down, which the run takes for itself.
  EXPECT_EQ(dialog.doModal(0xFFFFFFFF), 0) << "close mode 1 ends on the first pen message";
  // Anything left queued after the run is handled now; the checks below show that no pen message
  // was passed to the screen.
  plat::pumpPendingMessages();
  EXPECT_TRUE(clicks().empty());
  EXPECT_TRUE(screen->messages(WM_MOUSEFIRST, WM_MOUSELAST).empty());
}

// A screen whose dialog runs modal inside the screen's own modal loop.
class OuterScreen : public RecordingScreen {
public:
  using RecordingScreen::RecordingScreen;
  // Records every message as a RecordingScreen, then adds two test-only messages. 0x600 starts a
  // nested modal run, and 0x601 ends the outer run.
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    RecordingScreen::onMessage(app, message, wParam, lParam, handled);
    // 0x601 is posted before the inner run starts, so the inner dialog's loop is the one that
    // pulls it from the queue. It still reaches this screen's handler.
    if (message == 0x600 && inner) {
      pimPostMessage(0x601, 0, 0);
      innerResult = inner->doModal(0xFFFFFFFF);
      *handled = 1;
    }
    // endModal(7, 1) is called on the outer screen while the inner loop is running. The test
    // expects the inner run to end as well, with 0, and the outer run to return 7.
    if (message == 0x601) {
      endModal(7, 1);
      *handled = 1;
    }
    // The return value is not used; handling is reported through *handled.
    return 0;
  }
  // Set by the test before the run; innerResult stays -1 unless the inner run returns.
  AppDialog* inner = nullptr;
  int32_t innerResult = -1;
};

TEST_F(ToolkitTest, EndModalWithCascadeEndsBothLoops) {
  // A screen of its own with no parent, so its modal run does not involve the fixture's screen.
  OuterScreen outer(0x50, 0, 0, 240, 320, nullptr);
  ClosingDialog inner(0x51, 20, 20, 100, 100, &outer);
  outer.inner = &inner;
  // Posted before runModal, so the outer loop's first message starts the inner run.
  pimPostMessage(0x600, 0, 0);
  EXPECT_EQ(outer.runModal(), 7);
  // The inner run was ended by the cascade, not by a call of its own, so it returns 0.
  EXPECT_EQ(outer.innerResult, 0);
}

TEST_F(ToolkitTest, OneFullRepaintAfterTenSecondsWithoutInput) {
  // The first input after start-up repaints; this tap absorbs that repaint before counting.
  tap(1, 1);
  auto paints = [&] { return screen->messages(WM_PAINT, WM_PAINT).size(); };
  size_t before = paints();
  // Three quiet seconds are not enough: the next input must not repaint.
  plat::advanceClock(3000);
  tap(1, 1);
  EXPECT_EQ(paints(), before);
  // Ten seconds after the last input, the next pen-down brings exactly one WM_PAINT.
  plat::advanceClock(10000);
  pen(WM_LBUTTONDOWN, 1, 1);
  EXPECT_EQ(paints(), before + 1);
}

TEST(SmoothKeyedTest, EdgesBlendByTheTransparencyAround) {
  const COLORREF key = RGB(255, 0, 255);
  // 3 x 3 source: a key column on the left, the rest opaque grey 200.
  std::vector<uint8_t> source(3 * 3 * 3, 200);
  // Each pixel is three bytes. The key has equal first and third bytes, so it matches whichever
  // byte order the function reads.
  for (int row = 0; row < 3; ++row) {
    uint8_t* pixel = &source[static_cast<size_t>(row * 3) * 3];
    pixel[0] = 255;
    pixel[1] = 0;
    pixel[2] = 255;
  }
  std::vector<uint8_t> destination(5 * 5 * 3, 100);
  // Draws the 3 x 3 source at (1, 1) of the 5 x 5 destination with a radius of 1, so source (sx,
  // sy) lands at (sx + 1, sy + 1). A pixel next to w transparent or outside positions becomes (100
  // * w + 200 * (4 - w)) / 4, for example 125 when w is 3.
  drawSmoothKeyed(destination.data(), 5, 5, source.data(), 3, 3, 1, 1, key, 1);
  // Only the first byte is compared; with grey sources and backgrounds, all three bytes are equal.
  auto at = [&](int x, int y) { return destination[static_cast<size_t>(y * 5 + x) * 3]; };
  // Destination (1, 2) holds source (0, 1), a key pixel, so it is left untouched.
  EXPECT_EQ(at(1, 2), 100) << "key pixels are skipped";
  // Centre (1,1) of the source: window holds the key column (3): w = 3 of d = 4.
  EXPECT_EQ(at(2, 2), (100 * 3 + 200 * 1) / 4);
  // (2,1): 3 outside on the right plus none keyed: w = 3.
  EXPECT_EQ(at(3, 2), (100 * 3 + 200 * 1) / 4);
  // Corner (2,0): 5 outside: destination unchanged.
  EXPECT_EQ(at(3, 1), 100);

  // With every source pixel keyed, nothing is drawn, even at (-1, 3), where part of the source
  // falls outside.
  std::vector<uint8_t> allKey(2 * 2 * 3);
  for (size_t i = 0; i < allKey.size(); i += 3) {
    allKey[i] = 255;
    allKey[i + 1] = 0;
    allKey[i + 2] = 255;
  }
  std::vector<uint8_t> untouched(4 * 4 * 3, 7);
  drawSmoothKeyed(untouched.data(), 4, 4, allKey.data(), 2, 2, -1, 3, key, 1);
  EXPECT_EQ(untouched, std::vector<uint8_t>(4 * 4 * 3, 7));
}

TEST(SmoothKeyedTest, HostilePlacementsDrawOnlyInsideUnderUndefinedBehaviourSanitizer) {
  // An opaque 3 x 3 source of 200 onto 4 x 4 of 100; the parts that land
  // inside are drawn, nothing else is addressed.
  const COLORREF key = RGB(255, 0, 255);
  // A radius of 0 draws every opaque pixel that lands inside with no blending: at (-1, 0), source
  // columns 1 and 2 cover destination columns 0 and 1 for 3 rows, 6 pixels. At (1, 1) with radius
  // 1 the centre and 4 edge pixels change, and the corners, next to 5 outside positions, stay 100.
  const std::vector<uint8_t> source(3 * 3 * 3, 200);
  const struct {
    int32_t x, y, radius;
    int drawn;  // destination pixels that change
  } cases[] = {
      {-1, 0, 0, 6},       {-2, -2, 0, 1},         {3, 3, 0, 1},           {INT32_MIN, 0, 0, 0},
      {0, INT32_MIN, 0, 0}, {INT32_MAX, INT32_MAX, 0, 0}, {-1, 0, INT32_MAX, 0}, {1, 1, 1, 5},
  };
  // Each case starts from a fresh destination, and only the changed pixels are counted.
  for (const auto& c : cases) {
    std::vector<uint8_t> destination(4 * 4 * 3, 100);
    drawSmoothKeyed(destination.data(), 4, 4, source.data(), 3, 3, c.x, c.y, key, c.radius);
    int changed = 0;
    for (size_t i = 0; i < destination.size(); i += 3) changed += destination[i] != 100;
    EXPECT_EQ(changed, c.drawn) << c.x << "," << c.y << " r" << c.radius;
  }
}

TEST(SmoothKeyedTest, TwoTransparentNeighboursBlendHalfway) {
  const COLORREF key = RGB(0, 0, 0);
  // 5 x 5 opaque source of 200 with two key pixels next to the centre.
  std::vector<uint8_t> source(5 * 5 * 3, 200);
  // Keys at (1, 2) and (3, 2) flank the centre (2, 2).
  for (int x : {1, 3}) {
    uint8_t* pixel = &source[static_cast<size_t>(2 * 5 + x) * 3];
    pixel[0] = pixel[1] = pixel[2] = 0;
  }
  std::vector<uint8_t> destination(5 * 5 * 3, 100);
  drawSmoothKeyed(destination.data(), 5, 5, source.data(), 5, 5, 0, 0, key, 1);
  // Two transparent neighbours give w = 2: (100 * 2 + 200 * 2) / 4 = 150.
  EXPECT_EQ(destination[static_cast<size_t>(2 * 5 + 2) * 3], (100 * 2 + 200 * 2) / 4);
}

TEST_F(ToolkitTest, DisplayWidgetsDrawAndAnimate) {
  // The 40 x 20 picture is drawn into an 80 x 40 widget, so red reaching (79, 39) shows it was
  // stretched.
  auto* image = new AppImage(1, 0, 0, 80, 40, red.get(), nullptr);  // image is 40 x 20
  screen->addComponent(1, image);
  auto* text = new AppText(2, 100, 0, 40, 20, nullptr);
  text->setBackgroundImage(blue.get());
  screen->addComponent(1, text);
  auto* animation = new AppImageAnimation(3, 0, 100, 40, 20, nullptr);
  for (PimBitmap* frame : {red.get(), green.get(), blue.get()}) {
    animation->addFrame(frame);
  }
  animation->setInterval(100);
  screen->addComponent(1, animation);
  screen->paint(pimPainter());
  EXPECT_EQ(pixel(79, 39), RGB(255, 0, 0)) << "stretched to the widget";
  EXPECT_EQ(pixel(139, 19), RGB(0, 0, 255)) << "empty text: background only";
  // The text rectangle follows new bounds, so its top moves to 50.
  text->setBounds(RECT{100, 50, 139, 69});
  EXPECT_EQ(text->textRect().top, 50);

  animation->start();
  std::vector<int32_t> shown;
  // After each 100 ms the current frame is read: 0, 1, 2, then back to 0 after the third frame.
  for (int tick = 0; tick < 4; ++tick) {
    plat::runFor(100);
    shown.push_back(animation->current());
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 0}));
  animation->stop();
}

TEST_F(ToolkitTest, MessageBoxTextKeepsColourAndFormatOnUpdate) {
  AppMessageBox box(0x60, 20, 100, 200, 100, 0, screen);
  // Colour and format are given here; 0x805 is only a value to check for later.
  box.setText(0, 0, 200, 40, L"Play again?", RGB(0, 0, 0), 0x805);
  // Passing 0xFFFFFFFF for colour and format replaces only the words; the test expects the format
  // given to setText to remain.
  box.updateText(L"Really?", 0xFFFFFFFF, 0xFFFFFFFF);
  // kTextId names the label the box builds from setText, which the box looks up.
  auto* label = dynamic_cast<AppText*>(box.findComponent(AppMessageBox::kTextId));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), L"Really?");
  EXPECT_EQ(label->textFormat(), 0x805u);
}

TEST_F(ToolkitTest, PaintAndTimersStillReachTheScreenUnderADialog) {
  auto* animation = new AppImageAnimation(3, 0, 100, 40, 20, nullptr);
  animation->addFrame(red.get());
  animation->addFrame(green.get());
  animation->setInterval(100);
  screen->addComponent(1, animation);
  // Shown without a modal run, so the test drives the clock itself while the dialog is the
  // overlay.
  ClosingDialog dialog(0x40, 100, 100, 100, 100, screen);
  dialog.show();
  screen->delivered.clear();
  animation->start();
  // As in the display test, the first 100 ms leaves frame 0 current. The check shows that the
  // timer reached the animation under the dialog, and its repaint request reached the screen.
  plat::runFor(100);
  EXPECT_EQ(animation->current(), 0) << "the timer reaches the component under the dialog";
  EXPECT_FALSE(screen->messages(WM_PAINT, WM_PAINT).empty()) << "the repaint it asks for reaches the screen";
  animation->stop();
  dialog.hide();
}

TEST_F(ToolkitTest, ClicksInADialogReachItsOwnerScreen) {
  // Button 9 sits at dialog (10, 10), screen (110, 110). The click is reported to the owning
  // screen's delivered list, not kept by the dialog.
  ClosingDialog dialog(0x40, 100, 100, 100, 100, screen);
  dialog.addComponent(1, button(9, 10, 10, 40, 20, red.get()));
  dialog.show();
  tap(115, 115);
  EXPECT_EQ(clicks(), std::vector<uint32_t>{9});
  // Painting the dialog alone must put its button at its screen position.
  dialog.paint(pimPainter());
  EXPECT_EQ(pixel(115, 115), RGB(255, 0, 0)) << "the dialog's component draws at its screen position";
  dialog.hide();
}

TEST_F(ToolkitTest, DisablingAButtonThatHoldsTheCaptureReleasesIt) {
  auto* target = button(1, 10, 10, 40, 20, red.get());
  target->setPushedImage(blue.get());
  screen->addComponent(1, target);
  // The pen-down gives the button the capture and its pushed picture, blue.
  pen(WM_LBUTTONDOWN, 20, 15);
  screen->paint(pimPainter());
  EXPECT_EQ(pixel(20, 15), RGB(0, 0, 255)) << "pressed picture while the pen is down";
  EXPECT_EQ(screen->getPenCapture(), target);
  // Disabling releases the capture at once, so the pen-up that follows produces no click.
  target->setDisabled(1);
  EXPECT_EQ(screen->getPenCapture(), nullptr);
  pen(WM_LBUTTONUP, 20, 15);
  EXPECT_TRUE(clicks().empty());
}

TEST_F(ToolkitTest, TextExRefreshRedrawsItsRectangleOnly) {
  // A full-screen image in layer 0 lies under the text, so the text's refresh has something to
  // redraw from.
  auto* image = new AppImage(1, 0, 0, 240, 320, green.get(), nullptr);
  screen->addComponent(0, image);
  auto* text = new AppTextEx(2, 10, 10, 40, 20, nullptr);
  text->setBackgroundImage(red.get());
  screen->addComponent(1, text);
  screen->paint(pimPainter());
  EXPECT_EQ(pixel(20, 15), RGB(255, 0, 0));
  EXPECT_EQ(pixel(100, 100), RGB(0, 255, 0));
  // The image below changes and the text loses its background, but nothing is repainted until
  // refresh.
  image->setImage(blue.get());
  text->setBackgroundImage(nullptr);
  // Only the text's rectangle is redrawn, showing the new blue image through it; the rest of the
  // canvas keeps the earlier green.
  text->refresh(pimPainter());
  EXPECT_EQ(pixel(20, 15), RGB(0, 0, 255)) << "the screen below, redrawn inside the text";
  EXPECT_EQ(pixel(100, 100), RGB(0, 255, 0)) << "outside the text nothing changes";
}

// A shaped component that logs the pen entering and leaving it.
using PenLog = std::vector<std::pair<uint32_t, UINT>>;
// Its rectangle is also its hit shape, so the pen is enabled and it takes part in hit-testing
// without capturing the pen.
class PenTracked : public PimComponent {
public:
  PenTracked(uint32_t id, const RECT& rect, PenLog* log) : PimComponent(id, nullptr, nullptr), log_(log) {
    // The bounds are set before the shape, and setShape then turns pen input on, as the
    // PimComponent test shows.
    PimElement::setBounds(rect);
    PimRect shape(rect);
    setShape(&shape);
  }
  // Logs only enter and leave messages, by id; every other message is ignored.
  uint32_t onMessage(PimApp*, UINT message, WPARAM, LPARAM, uint32_t*) override {
    if (message == PIM_WM_PENENTER || message == PIM_WM_PENLEAVE) {
      log_->emplace_back(getId(), message);
    }
    return 0;
  }

private:
  PenLog* log_;
};

TEST_F(ToolkitTest, PenEnterAndLeaveFollowThePenOverTheScreensComponents) {
  PenLog log;
  screen->addComponent(1, new PenTracked(1, RECT{10, 10, 49, 29}, &log));
  screen->addComponent(1, new PenTracked(2, RECT{50, 10, 89, 29}, &log));
  // Disabled before being added, so the pen must never enter it.
  auto* disabled = new PenTracked(3, RECT{150, 10, 189, 29}, &log);
  disabled->setDisabled(1);
  screen->addComponent(1, disabled);
  // In a layer hidden below, so a pen over (120, 120) enters nothing.
  screen->addComponent(2, new PenTracked(4, RECT{100, 100, 139, 139}, &log));
  screen->findLayer(2)->hide();
  constexpr UINT enter = PIM_WM_PENENTER;
  constexpr UINT leave = PIM_WM_PENLEAVE;
  const struct {
    UINT message;
    int x, y;
    PenLog heard;
  } steps[] = {
      {WM_MOUSEMOVE, 20, 15, {{1, enter}}},
      {WM_MOUSEMOVE, 30, 15, {}},  // still over the same one
      {WM_MOUSEMOVE, 55, 15, {{1, leave}, {2, enter}}},
      {WM_LBUTTONDOWN, 56, 15, {}},
      {WM_MOUSEMOVE, 200, 200, {{2, leave}}},
      {WM_MOUSEMOVE, 160, 15, {}},  // a disabled component is not entered
      {WM_LBUTTONUP, 20, 15, {{1, enter}}},  // any pen message tracks
      {WM_MOUSEMOVE, 120, 120, {{1, leave}}},  // nor is one in a hidden layer
  };
  // Each step logs only its own enter and leave messages. The pen-down on 2 does not keep the pen
  // there, because PenTracked does not capture.
  for (const auto& step : steps) {
    log.clear();
    pen(step.message, step.x, step.y);
    EXPECT_EQ(log, step.heard) << "pen at " << step.x << "," << step.y;
  }
}

TEST_F(ToolkitTest, ButtonShowsItsHighlightWhileThePenIsOverIt) {
  // The button shows its highlight picture while the pen is over it, or the pushed picture when it
  // has none. A focusable button keeps the highlight after the pen leaves.
  auto* target = button(1, 10, 10, 40, 20, red.get());
  target->setPushedImage(blue.get());
  screen->addComponent(1, target);
  const struct {
    const char* what;
    uint8_t focusable;
    PimBitmap* highlight;
    COLORREF over, afterLeaving;
  } cases[] = {
      {"highlight picture", 0, green.get(), RGB(0, 255, 0), RGB(255, 0, 0)},
      {"none: the pushed one", 0, nullptr, RGB(0, 0, 255), RGB(255, 0, 0)},
      {"focusable: keeps it with the focus", 1, green.get(), RGB(0, 255, 0), RGB(0, 255, 0)},
  };
  // Each case sets focus behaviour and pictures on the same button, then moves the pen over and
  // away without pressing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    target->setFocusable(c.focusable);
    target->setHighlightImage(c.highlight);
    pen(WM_MOUSEMOVE, 20, 15);
    EXPECT_TRUE(target->highlighted());
    EXPECT_FALSE(target->pressed());
    screen->paint(pimPainter());
    EXPECT_EQ(pixel(20, 15), c.over);
    // Leaving returns a non-focusable button to its normal red. The focusable one keeps green,
    // since the hover left it with the focus.
    pen(WM_MOUSEMOVE, 200, 200);
    screen->paint(pimPainter());
    EXPECT_EQ(pixel(20, 15), c.afterLeaving);
  }
}

TEST_F(ToolkitTest, CaptureInsideAGroupKeepsThePenWithTheChildInItsCoordinates) {
  // The capture forms a chain: the group holds the child, the screen holds the group, and the
  // application holds the screen. Pen positions reach the child in the group's coordinates.
  auto* group = new PimComponentGroup(6, nullptr, nullptr);
  group->place(100, 250, 100, 50);
  screen->addComponent(5, group);
  auto* child = button(7, 10, 10, 40, 20, red.get());  // screen (110, 260) to (149, 279)
  group->addComponent(1, child);
  std::vector<uint32_t> heard;
  child->setNotify(&heard, [](void* target, PimApp*, PimComponent* component, uint32_t) -> uint32_t {
    static_cast<std::vector<uint32_t>*>(target)->push_back(component->getId());
    return 1;
  });
  const struct {
    const char* what;
    POINT down, wander, up;
    bool clicked;
  } gestures[] = {
      {"released inside after wandering off", {115, 265}, {5, 5}, {148, 278}, true},
      {"released outside", {115, 265}, {120, 270}, {150, 265}, false},
      // In the screen's coordinates (45, 25) would lie on the child.
      {"released where the child would be without the group's offset", {115, 265}, {45, 25}, {45, 25}, false},
  };
  // In the third gesture the screen point (45, 25) becomes (-55, -225) in the group. Taken
  // unshifted, it would fall inside the child at group (10, 10) to (49, 29), and the child would
  // wrongly click.
  for (const auto& g : gestures) {
    SCOPED_TRACE(g.what);
    heard.clear();
    pen(WM_LBUTTONDOWN, g.down.x, g.down.y);
    EXPECT_TRUE(child->pressed());
    EXPECT_EQ(group->getPenCapture(), child);
    EXPECT_EQ(screen->getPenCapture(), group);
    EXPECT_EQ(app->captureOwner(), screen);
    // While captured, the child stays pressed wherever the pen wanders, even at (5, 5), far
    // outside the group.
    pen(WM_MOUSEMOVE, g.wander.x, g.wander.y);
    EXPECT_TRUE(child->pressed()) << "the capture keeps it pressed off the button";
    pen(WM_LBUTTONUP, g.up.x, g.up.y);
    EXPECT_FALSE(child->pressed());
    EXPECT_EQ(heard, g.clicked ? std::vector<uint32_t>{7} : std::vector<uint32_t>{});
    // After the pen-up, every link of the chain is released.
    EXPECT_EQ(group->getPenCapture(), nullptr);
    EXPECT_EQ(screen->getPenCapture(), nullptr);
    EXPECT_EQ(app->captureOwner(), nullptr);
  }
}

// A holder hidden or disabled in the middle of its gesture hears nothing
// more, and the pen is free again for everything else on the screen.
TEST_F(ToolkitTest, CaptureHolderThatGoesAwayLetsThePenGo) {
  // A button in a group and a slider are the two holders. Button 1 on the screen is the control
  // that must work again afterwards.
  auto* group = new PimComponentGroup(6, nullptr, nullptr);
  group->place(100, 250, 100, 50);
  screen->addComponent(5, group);
  auto* child = button(7, 10, 10, 40, 20, red.get());  // screen (110, 260) to (149, 279)
  group->addComponent(1, child);
  auto thumb = solid(10, 10, RGB(0, 0, 0));
  auto track = solid(100, 20, RGB(200, 200, 200));
  auto* slider = new AppSlider(8, 0, 50, 100, 20, nullptr);
  slider->setImages(track.get(), thumb.get());
  screen->addComponent(1, slider);
  screen->addComponent(1, button(1, 10, 10, 40, 20, red.get()));
  const struct {
    const char* what;
    POINT down;
    PimComponent* holder;
    bool hide;  // else disable
  } cases[] = {
      {"hidden button in a group", {115, 265}, child, true},
      {"disabled slider while dragging", {3, 60}, slider, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pen-down at (3, 60) lands on the slider's thumb at value 0 and starts a drag.
    pen(WM_LBUTTONDOWN, c.down.x, c.down.y);
    ASSERT_NE(app->captureOwner(), nullptr);
    if (c.hide) {
      c.holder->setVisible(0);
    } else {
      c.holder->setDisabled(1);
    }
    // Read after the holder went away, so any change from the move below shows the slider still
    // heard the pen.
    int32_t value = slider->value();
    screen->delivered.clear();
    // (60, 60) lies on the slider's track; a slider still dragging would move its value.
    pen(WM_MOUSEMOVE, 60, 60);
    pen(WM_LBUTTONUP, 60, 60);
    EXPECT_EQ(slider->value(), value);
    // Exactly one WM_MOUSEMOVE reached the screen's recording handler, so the move went to the
    // screen's own handling.
    EXPECT_EQ(screen->messages(WM_MOUSEMOVE, WM_MOUSEMOVE).size(), 1u) << "the screen's own handling takes it";
    EXPECT_EQ(screen->getPenCapture(), nullptr);
    EXPECT_EQ(group->getPenCapture(), nullptr);
    EXPECT_EQ(app->captureOwner(), nullptr);
    screen->delivered.clear();
    tap(20, 15);
    EXPECT_EQ(clicks(), std::vector<uint32_t>{1}) << "a tap reaches another button again";
  }
}

TEST_F(ToolkitTest, DialogPaintsAVeilAndItsBoxOrItsOwnBackground) {
  // A green full-screen picture under the dialog gives a known colour to veil.
  screen->addComponent(0, new AppImage(1, 0, 0, 240, 320, green.get(), nullptr));
  // White at 30 % over green: (255 * 30 + c * 70) / 100 per channel.
  const COLORREF veiled = RGB(76, 255, 76);
  // A shown dialog veils the whole screen with white at 30 % and draws its box over the veil. The
  // box takes the given border and opacity; with a layer-1 picture, that picture is drawn instead
  // of the box.
  const COLORREF navy = RGB(0, 0, 128);
  const COLORREF yellow = RGB(255, 255, 0);
  const struct {
    const char* what;
    COLORREF border;
    int32_t opacity;
    bool background;  // a picture in layer 1 covering the left half instead of the box
    COLORREF inside, corner, uncovered;
  } cases[] = {
      {"box", navy, 100, false, navy, navy, navy},
      {"box with a border", yellow, 100, false, navy, yellow, navy},
      {"half-opaque box", navy, 50, false, RGB(38, 127, 102), RGB(38, 127, 102), RGB(38, 127, 102)},
      {"layer-1 background", yellow, 100, true, RGB(255, 0, 0), RGB(255, 0, 0), veiled},
  };
  // The dialog spans (20, 100) to (219, 199). The half-opaque navy box over the veil gives (0 * 50
  // + 76 * 50) / 100 = 38, 255 * 50 / 100 = 127, and (128 * 50 + 76 * 50) / 100 = 102.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppDialog dialog(0x40, 20, 100, 200, 100, screen);
    dialog.setBox(navy, c.border, c.opacity);
    if (c.background) {
      // A 100 x 100 red picture at dialog (0, 0) covers x 20 to 119, the left half; the right half
      // shows only the veil.
      dialog.addComponent(1, new AppImage(2, 0, 0, 100, 100, red.get(), nullptr));
    }
    dialog.show();
    screen->paint(pimPainter());
    EXPECT_EQ(pixel(5, 5), veiled) << "the screen below, veiled";
    EXPECT_EQ(pixel(239, 319), veiled);
    EXPECT_EQ(pixel(60, 150), c.inside);
    EXPECT_EQ(pixel(20, 100), c.corner);
    EXPECT_EQ(pixel(170, 150), c.uncovered) << "the right half of the dialog";
    EXPECT_EQ(pixel(219, 199), c.background ? veiled : c.corner) << "the box's last column and row";
    EXPECT_EQ(pixel(220, 150), veiled) << "just right of the box";
    // Hidden before the next case, so each case paints with one overlay.
    dialog.hide();
  }
}

// Left half in the key colour, right half red: the key and the opacity apply
// to the button's finished picture, caption included.
TEST_F(ToolkitTest, ButtonKeyAndOpacityApplyToItsFinishedPicture) {
  // The picture's left 20 columns are magenta, in the key colour, and the right 20 red; the
  // caption is also drawn in magenta across both halves.
  const COLORREF magenta = RGB(255, 0, 255);
  auto picture = solid(40, 20, RGB(255, 0, 0));
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      picture->setPixel(x, y, magenta);
    }
  }
  screen->addComponent(0, new AppImage(1, 0, 0, 240, 320, green.get(), nullptr));
  auto* target = button(2, 10, 10, 40, 20, picture.get());
  target->setColourKey(magenta);
  target->setCaption(L"MMMM");  // over both halves, in the key colour
  target->setTextColour(magenta);
  screen->addComponent(1, target);
  const struct {
    int32_t opacity;
    COLORREF red;  // the red half where no caption lies
  } cases[] = {{100, RGB(255, 0, 0)}, {50, RGB(127, 127, 0)}};
  // At 50 % the red half over green becomes 255 * 50 / 100 = 127 for red and green, 0 for blue.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    target->setOpacity(c.opacity);
    screen->paint(pimPainter());
    EXPECT_EQ(pixel(12, 11), RGB(0, 255, 0)) << "the keyed half shows what lies below";
    EXPECT_EQ(pixel(48, 11), c.red);
    // Counts green pixels in the red half; only caption strokes, drawn in the key colour, can let
    // the green through there.
    int keyedInRedHalf = 0;
    for (int32_t y = 10; y < 30; ++y) {
      for (int32_t x = 10; x < 50; ++x) {
        EXPECT_NE(pixel(x, y), magenta) << x << "," << y;
        // Below full opacity no pixel keeps pure red, so the blend covered the whole picture.
        if (c.opacity < 100) {
          EXPECT_NE(pixel(x, y), RGB(255, 0, 0)) << "every pixel blended: " << x << "," << y;
        }
        keyedInRedHalf += x >= 30 && pixel(x, y) == RGB(0, 255, 0);
      }
    }
    EXPECT_GT(keyedInRedHalf, 0) << "the caption's strokes in the key colour let the green through";
  }
}

TEST_F(ToolkitTest, AntiAliasedImageBlendsItsKeyedEdgesAtItsScreenPosition) {
  // The key column and the pixels beside it should blend with what lies below, not with a fixed
  // colour.
  const COLORREF key = RGB(255, 0, 255);
  screen->addComponent(0, new AppImage(1, 0, 0, 240, 320, green.get(), nullptr));
  // 3 x 3 of grey 200 with a key column on the left, in a group at (100, 100).
  auto picture = solid(3, 3, RGB(200, 200, 200));
  for (int32_t y = 0; y < 3; ++y) {
    picture->setPixel(0, y, key);
  }
  // The group at (100, 100) places the 3 x 3 picture at screen (110, 120) to (112, 122).
  auto* group = new PimComponentGroup(6, nullptr, nullptr);
  group->place(100, 100, 50, 50);
  screen->addComponent(1, group);
  auto* smooth = new AppImageAntiAlias(2, 10, 20, 3, 3, picture.get(), nullptr);
  smooth->setColourKey(key);
  group->addComponent(1, smooth);
  screen->paint(pimPainter());
  // Three transparent or outside positions of nine (d = 4, w = 3): a quarter of the source.
  const COLORREF quarter = RGB(50, 241, 50);
  const struct {
    int x, y;
    COLORREF expected;
  } pixels[] = {
      {110, 121, RGB(0, 255, 0)},  // a key pixel: the background
      {111, 121, quarter},         // the middle: the key column beside it
      {112, 121, quarter},         // the right edge: three positions outside
      {111, 120, RGB(0, 255, 0)},  // a top corner: five or more, the background unchanged
      {113, 121, RGB(0, 255, 0)},  // beyond the picture
  };
  // Edge pixels that would be blended a second time would drift from these values, which the check
  // after the refresh relies on.
  for (const auto& p : pixels) {
    EXPECT_EQ(pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
  }
  // A text refreshing itself elsewhere redraws the screen under its own
  // rectangle only: the blended edges are not blended a second time.
  auto* text = new AppTextEx(3, 10, 10, 40, 20, nullptr);
  // In layer 2 at (10, 10), far from the picture, so its refresh must leave the blended pixels as
  // they are.
  text->setBackgroundImage(red.get());
  screen->addComponent(2, text);
  text->refresh(pimPainter());
  EXPECT_EQ(pixel(20, 15), RGB(255, 0, 0));
  for (const auto& p : pixels) {
    EXPECT_EQ(pixel(p.x, p.y), p.expected) << "after the refresh, " << p.x << "," << p.y;
  }
}

TEST_F(ToolkitTest, SliderKeysStepWithinTheLimitsAndNotifyOnRelease) {
  // The track is 100 - 10 = 90 positions with no margins, and the maximum is 10, so the thumb sits
  // at value * 90 / 10. Value 7, for example, puts it at 63.
  auto thumb = solid(10, 10, RGB(0, 0, 0));
  auto track = solid(100, 20, RGB(200, 200, 200));
  auto* slider = new AppSlider(1, 0, 50, 100, 20, nullptr);  // track length 90
  slider->setImages(track.get(), thumb.get());
  slider->setMaximum(10);
  slider->setStep(3);
  screen->addComponent(1, slider);
  const struct {
    UINT key;
    int32_t value;
  } presses[] = {{VK_RIGHT, 3}, {VK_RIGHT, 6}, {VK_RIGHT, 9}, {VK_RIGHT, 10}, {VK_RIGHT, 10}, {VK_UP, 10},
                 {VK_LEFT, 7},  {VK_LEFT, 4},  {VK_LEFT, 1},  {VK_LEFT, 0},   {VK_LEFT, 0}};
  // From 9, a right press would reach 12 and stops at 10. VK_UP is not handled and leaves the
  // value.
  size_t notified = 0;
  for (const auto& press : presses) {
    SCOPED_TRACE(press.value);
    screen->delivered.clear();
    uint32_t handled = 0;
    // handled reports whether the slider took the key; only VK_UP is left unhandled.
    pimSendToElement(slider, WM_KEYDOWN, press.key, 0, &handled);
    EXPECT_EQ(handled, press.key == VK_UP ? 0u : 1u);
    EXPECT_EQ(slider->value(), press.value);
    EXPECT_TRUE(clicks().empty()) << "the press itself reports nothing";
    // The key-up reports the click, even when the press left the value at a limit.
    pimSendToElement(slider, WM_KEYUP, press.key, 0, nullptr);
    notified += clicks().size();
    // The slider redraws itself at once: the thumb's left column is black.
    int32_t thumbX = press.value * 90 / 10;
    // The thumb's left column is black and the column before it is track grey. This holds without
    // a screen paint because the key handling redraws the slider.
    EXPECT_EQ(pixel(thumbX, 60), RGB(0, 0, 0));
    if (thumbX > 0) {
      EXPECT_EQ(pixel(thumbX - 1, 60), RGB(200, 200, 200));
    }
  }
  // Ten of the eleven presses were arrow keys the slider handled; the VK_UP release adds nothing.
  EXPECT_EQ(notified, 10u) << "each release of an arrow reports a click";
}

TEST_F(ToolkitTest, CheckBoxPicturesFollowCheckedHighlightedAndDisabled) {
  // The disabled picture wins over everything. Checked and highlighted shows the checked-highlight
  // picture, or the pushed one without it. Checked shows pushed, or normal without it. Highlighted
  // shows the highlight picture, or normal without it.
  auto yellow = solid(40, 20, RGB(255, 255, 0));
  auto grey = solid(40, 20, RGB(128, 128, 128));
  auto* box = new AppCheckBox(1, 10, 10, 40, 20, nullptr);
  box->setNormalImage(red.get());
  box->setDisabledImage(grey.get());
  screen->addComponent(1, box);
  const struct {
    const char* what;
    bool checked, highlighted, disabled;
    PimBitmap *pushed, *highlight, *checkedHighlight;
    COLORREF shown;
  } cases[] = {
      {"plain", false, false, false, blue.get(), green.get(), yellow.get(), RGB(255, 0, 0)},
      {"highlighted", false, true, false, blue.get(), green.get(), yellow.get(), RGB(0, 255, 0)},
      {"highlighted without its picture", false, true, false, blue.get(), nullptr, yellow.get(), RGB(255, 0, 0)},
      {"checked", true, false, false, blue.get(), green.get(), yellow.get(), RGB(0, 0, 255)},
      {"checked without a pushed picture", true, false, false, nullptr, green.get(), yellow.get(), RGB(255, 0, 0)},
      {"checked and highlighted", true, true, false, blue.get(), green.get(), yellow.get(), RGB(255, 255, 0)},
      {"checked and highlighted without its picture", true, true, false, blue.get(), green.get(), nullptr,
       RGB(0, 0, 255)},
      {"checked and disabled", true, false, true, blue.get(), green.get(), yellow.get(), RGB(128, 128, 128)},
  };
  // All pictures and states are reset each pass, so no case depends on the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box->setPushedImage(c.pushed);
    box->setHighlightImage(c.highlight);
    box->setCheckedHighlightImage(c.checkedHighlight);
    box->setChecked(c.checked);
    box->setDisabled(c.disabled ? 1 : 0);
    // Focus messages set the highlight and make the box redraw itself at once.
    pimSendToElement(box, c.highlighted ? PIM_WM_SETFOCUS : PIM_WM_KILLFOCUS, 0, 0, nullptr);
    // Both the first pixel and the last of the 40 x 20 box show the expected picture, so it fills
    // the whole box.
    EXPECT_EQ(pixel(20, 15), c.shown);
    EXPECT_EQ(pixel(49, 29), c.shown) << "the picture covers the box";
    EXPECT_EQ(box->checked(), c.checked);
  }
}

}  // namespace
