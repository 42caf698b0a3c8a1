// The message box run modally over a screen, with buttons from the game's
// skin container 102, driven by injected keys and taps.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "graphics/PimSkinStore.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/PimMain.h"
#include "shell/PimMessages.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestShell.h"
#include "ui/AppButton.h"
#include "ui/AppImageAnimation.h"
#include "ui/AppMessageBox.h"
#include "ui/AppText.h"
#include "graphics/PimPainter.h"

namespace {

using shell_testing::TestApp;
using shell_testing::TestSettings;

// Its address is handed to pimStartApplication as the instance handle in each SetUp; nothing here
// reads its value.
int instanceHandle;
// This factory is registered in SetUp, so the application started there is a TestApp, which the
// cast at 235 relies on.
PimApp* createTestApp() { return new TestApp(TestSettings{0, false, true}); }

// Each test gets skin container 102 loaded into skins and a started headless application whose
// recording screen is already shown. Message boxes are built over that screen.
class MessageBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The whole file is read into memory so the skins can be loaded from a span. The ASSERT ends
    // the test when loading reports failure.
    std::ifstream file(SALTRUN_SKIN102, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(skins.load(std::span<const uint8_t>(bytes)));
    // The backend is chosen before the application is started, so the application starts on the
    // headless backend.
    plat::selectBackend(plat::Backend::Headless);
    pimRegisterAppFactory(createTestApp);
    ASSERT_TRUE(pimStartApplication(&instanceHandle, nullptr));
    screen = static_cast<TestApp*>(pimApp())->screen;
    screen->show();
  }
  void TearDown() override {
    // A failed ASSERT in SetUp can leave no application running, so finishing is skipped then.
    if (pimApp()) {
      pimFinishApplication();
    }
  }
  saltrun_testing::TemporaryHome home;
  PimSkinStore skins;
  shell_testing::RecordingScreen* screen = nullptr;
};

TEST_F(MessageBoxTest, ButtonsHotKeysAndResults) {
  AppMessageBox box(0x60, 10, 70, 220, 180, 0, screen);
  box.addButton(6, 20, 140, &skins, "wndMessageboxButtonYes", "wndMessageboxButtonYes", 'Y');
  box.addButton(7, 140, 140, &skins, "wndMessageboxButtonNo", "wndMessageboxButtonNo", 'N');
  // Hot key 'Y' already belongs to button 6, so this add is refused, as the check at 254 expects.
  box.addButton(1, 80, 110, &skins, "wndMessageboxButtonOK", "wndMessageboxButtonOK", 'Y');
  // This button has no hot key, so only the tap in the third run can reach it.
  box.addButton(2, 80, 80, &skins, "wndMessageboxButtonOK", "wndMessageboxButtonOK", 0);
  EXPECT_EQ(box.findComponent(1), nullptr) << "a taken hot key adds no second button";
  ASSERT_NE(box.findComponent(6), nullptr);
  EXPECT_EQ(box.findComponent(6)->getWidth(), 60) << "sized like its skin entry";
  // These are two frames from the same skin store. The animation runs during each modal run below.
  box.setAnimation(10, 10, &skins, 100, {"wndConnectionProgressRed1", "wndConnectionProgressRed2"});
  box.startAnimation();

  struct Run {
    const char* what;
    std::vector<UINT> keys;  // virtual keys pressed and released in turn
    int tapX, tapY;          // a tap after the keys, unless negative
    int32_t result;
  } runs[] = {
      {"hot key N", {'N'}, -1, -1, 7},
      {"hot key Y", {'Y'}, -1, -1, 6},
      {"tap on the button without a hot key", {}, 10 + 80 + 5, 70 + 80 + 5, 2},
      {"unmapped key then Yes", {'Q', 'Y'}, -1, -1, 6},
  };
  // Keys and taps are injected before doModal starts. They wait in the queue until the modal loop
  // reads them and ends with the chosen button's id.
  for (const Run& run : runs) {
    for (UINT key : run.keys) {
      plat::injectKey(key, true);
      plat::injectKey(key, false);
    }
    // Worked tap for the third run: box origin (10,70) plus button 2 at (80,80) plus 5 gives
    // (95,155), just inside that button.
    if (run.tapX >= 0) {
      plat::injectPen(WM_LBUTTONDOWN, run.tapX, run.tapY);
      plat::injectPen(WM_LBUTTONUP, run.tapX, run.tapY);
    }
    EXPECT_EQ(box.doModal(0xFFFFFFFF), run.result) << run.what;
  }
  // Every key of every run was taken by the modal box, so the key range recorded on the screen
  // below stays empty.
  EXPECT_TRUE(screen->messages(WM_KEYFIRST, WM_KEYLAST).empty()) << "input never reaches the screen below";
}

// The timer callbacks capture nothing, so the running box is reached through this pointer.
AppMessageBox* runningBox = nullptr;

// The elapsed ticks are compared exactly. Each run must end precisely at its time-out, or at the
// moment the key timer fires.
TEST_F(MessageBoxTest, TimeOutEndsTheRunWithZeroUnlessAButtonComesFirst) {
  AppMessageBox box(0x62, 10, 70, 220, 180, 0, screen);
  runningBox = &box;
  box.addButton(6, 20, 140, &skins, "wndMessageboxButtonYes", "wndMessageboxButtonYes", 'Y');
  const struct {
    const char* what;
    uint32_t keyAtMs;  // Y pressed and released then; 0: never
    uint32_t timeoutMs;
    int32_t result;
    uint32_t endsAtMs;
  } runs[] = {
      {"time-out", 0, 300, 0, 300},
      {"button before the time-out", 100, 300, 6, 100},
      {"a later run with a longer time-out", 0, 700, 0, 700},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    if (run.keyAtMs) {
      // Timer 3 fires once at keyAtMs and kills itself before injecting Y. In the second run, Y at
      // 100 ms beats the 300 ms time-out and yields 6.
      ASSERT_TRUE(pimApp()->setAppTimer(3, run.keyAtMs, [](PimApp* app, uint32_t id, uint32_t) {
        app->killAppTimer(id);
        plat::injectKey('Y', true);
        plat::injectKey('Y', false);
      }));
    }
    // A run that never times out ends here with -1 rather than hanging.
    ASSERT_TRUE(pimApp()->setAppTimer(4, 5000, [](PimApp* app, uint32_t id, uint32_t) {
      app->killAppTimer(id);
      runningBox->endModal(-1, 1);
    }));
    uint64_t start = plat::tickCount();
    EXPECT_EQ(box.doModal(run.timeoutMs), run.result);
    EXPECT_EQ(plat::tickCount() - start, run.endsAtMs);
    // The guard timer is still live after a run that ended early. It is killed so it cannot end
    // the next run.
    pimApp()->killAppTimer(4);
  }
}

// Only the key-down is injected and pumped, with no modal loop running. The button must therefore
// show pressed with no release yet.
TEST_F(MessageBoxTest, KeyHeldDownLeavesTheButtonPressed) {
  AppMessageBox box(0x61, 10, 70, 220, 180, 0, screen);
  box.addButton(1, 80, 140, &skins, "wndMessageboxButtonOK", "wndMessageboxButtonOK", VK_RETURN);
  box.show();
  plat::injectKey(VK_RETURN, true);
  plat::pumpPendingMessages();
  auto* button = dynamic_cast<AppButton*>(box.findComponent(1));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->pressed());
  box.hide();
}

// The text is drawn in its colour: an update without a colour keeps it, an
// update with one replaces it, on the screen as in the widget.
TEST_F(MessageBoxTest, TextIsDrawnInItsColourWhichAnUpdateKeepsOrReplaces) {
  AppMessageBox box(0x62, 10, 70, 220, 180, 0, screen);
  box.setText(10, 10, 200, 40, L"Play again?", RGB(255, 0, 0), 0x805);
  box.show();
  auto* label = dynamic_cast<AppText*>(box.findComponent(AppMessageBox::kTextId));
  ASSERT_NE(label, nullptr);
  // For the canvas, the text rectangle is box (10,70) plus text (10,10): x 20..219, y 80..119.
  PimPainter* painter = pimPainter();
  // Pixels where the text goes whose strongest channel is the one of
  // `colour` (pure red or pure blue) by far, after painting the box over
  // grey: the text's soft edges blend into the grey but keep its hue.
  auto inkOf = [&](COLORREF colour) {
    const bool red = colour == RGB(255, 0, 0);
    painter->fillRect(0, 0, painter->width() - 1, painter->height() - 1, RGB(40, 40, 40), RGB(40, 40, 40), 100);
    box.paint(painter);
    int count = 0;
    for (int y = 70 + 10; y < 70 + 10 + 40; ++y) {
      for (int x = 10 + 10; x < 10 + 10 + 200; ++x) {
        const COLORREF pixel = painter->canvas().pixel(x, y);
        const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
        // A pixel counts only if one channel leads both others by more than 60. Grey (40,40,40)
        // never counts, while a blended edge like (150,40,40) counts as red.
        count += red ? (r > g + 60 && r > b + 60) : (b > r + 60 && b > g + 60);
      }
    }
    return count;
  };
  const struct Step {
    const wchar_t* text;
    COLORREF colour;  // given to updateText; 0xFFFFFFFF keeps the colour
    COLORREF shown;
  } steps[] = {
      {L"Really?", 0xFFFFFFFF, RGB(255, 0, 0)},
      {L"Sure?", RGB(0, 0, 255), RGB(0, 0, 255)},
      {L"Quite sure?", 0xFFFFFFFF, RGB(0, 0, 255)},
  };
  // Before any update, the text keeps the red given to setText.
  EXPECT_GT(inkOf(RGB(255, 0, 0)), 20) << "the first text";
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(step.text)));
    box.updateText(step.text, step.colour, 0xFFFFFFFF);
    EXPECT_EQ(label->text(), step.text);
    EXPECT_EQ(label->textColour(), step.shown);
    // The format given to setText must survive every update unchanged.
    EXPECT_EQ(label->textFormat(), 0x805u);
    EXPECT_GT(inkOf(step.shown), 20) << "drawn in its colour";
    // The opposite pure colour must leave no ink at all. This shows the old colour is fully
    // replaced, not drawn as well.
    const COLORREF other = step.shown == RGB(255, 0, 0) ? RGB(0, 0, 255) : RGB(255, 0, 0);
    EXPECT_EQ(inkOf(other), 0) << "and in no other";
  }
  box.hide();
}

}  // namespace
