/*
 * Shows the start-up screen from a skin store the screen loads itself. On the first paint of the
 * process it plays a blocking animation of a rotating streak and the logo; later paints draw one
 * frame. onShowing starts a 10 ms element timer. That first tick, or any key other than F6 or F7,
 * calls handOver, which fades out, creates and shows the main menu, and asks the application to
 * retire the splash. handedOver_ makes the handover happen only once.
 */
#include "game/screens/WndSplash.h"

#include "game/screens/GameDrawing.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/WndMainMenu.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "graphics/PimSkinStore.h"
#include "platform/clock.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/AppImage.h"

namespace {

constexpr uint32_t kTimerMs = 10;
// Once per run: the start-up animation plays with the first paint only.
bool animationPlayed = false;

}  // namespace

bool WndSplash::animationDone() { return animationPlayed; }

void WndSplash::resetRun() { animationPlayed = false; }

WndSplash::WndSplash(ScreenContext& context) : WndCompositor(context, 1, nullptr), skin_(std::make_unique<PimSkinStore>()) {
  ScreenContext* app = &context;
  skin_->load(app ? app->instance() : nullptr, kSkin);
  addComponent(1, new AppImage(2, 0, 0, 240, 320, skin_->getImage("wndSplash"), nullptr));
  // The logo is cached here; the streak image is fetched from the skin on each frame.
  logo_ = skin_->getImage("wndSplashlogo");
  POINT at{};
  // If the skin gives no position, the streak's coordinates keep their initial values.
  if (skin_->getPosition("wndSplashProgressStreel", at)) {
    streakX_ = static_cast<float>(at.x);
    streakY_ = static_cast<float>(at.y);
  }
}

WndSplash::~WndSplash() { killElementTimer(this, kTimer); }

uint32_t WndSplash::onShowing(PimApp*) {
  setElementTimer(this, kTimer, kTimerMs);
  return 0;
}

void WndSplash::drawFrame(PimPainter* painter, float angle) {
  RECT whole{0, 0, painter->width() - 1, painter->height() - 1};
  RECT saved;
  painter->beginUpdate(&whole, &saved);
  // The whole painter is cleared before the components are drawn.
  painter->fillRect(0, 0, painter->width() - 1, painter->height() - 1, 0, 0, 100);
  PimCompositor::paint(painter);
  // The streak and logo are drawn only once progress is above 0, so frame 0 shows the background
  // alone.
  if (progress_ > 0 && canvasDrawingAllowed()) {
    if (PimBitmap* streak = skin_->getImage("wndSplashProgressStreel")) {
      COLORREF key = 0xFFFFFFFF;
      skin_->getColorKey("wndSplashProgressStreel", key);
      drawRotated(painter->canvas(), *streak, angle, static_cast<int32_t>(streakX_) + streak->width() / 2,
                  static_cast<int32_t>(streakY_) + streak->height() / 2, streak->width() / 2, streak->height() / 2,
                  key);
    }
    if (logo_) {
      POINT at{};
      COLORREF key = 0xFFFFFFFF;
      skin_->getPosition("wndSplashlogo", at);
      skin_->getColorKey("wndSplashlogo", key);
      drawSmoothPicture(painter, logo_, at.x, at.y, key, 3);
    }
  }
  painter->endUpdate(&saved);
}

uint32_t WndSplash::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  if (!animationPlayed) {
    animationPlayed = true;
    // The animation takes 51 frames, progress 0 to 100 in steps of 2. At 7.2 degrees per unit the
    // streak ends at 720 degrees, two full turns.
    for (progress_ = 0; progress_ <= 100; progress_ += 2) {
      angle_ = static_cast<float>(progress_) * 7.2f;
      drawFrame(painter, angle_);
      ++animationFrames_;
      plat::sleep(kFrameMs);
    }
    // The loop leaves progress at 102, so it is set back to 100.
    progress_ = 100;
    return 1;
  }
  // Later paints use 3.6 degrees per unit, so progress 100 gives 360 degrees, the same pose the
  // animation ended on.
  angle_ = static_cast<float>(progress_) * 3.6f;
  drawFrame(painter, angle_);
  return 1;
}

void WndSplash::handOver() {
  if (handedOver_) {
    return;
  }
  handedOver_ = true;
  killElementTimer(this, kTimer);
  progress_ = 100;
  std::unique_ptr<PimBitmap> picture = render();
  // The fade-out has six frames, opacity 0 to 100 in steps of 20.
  for (int32_t opacity = 0; opacity <= 100; opacity += 20) {
    drawVeiled(picture.get(), opacity);
    plat::sleep(kFrameMs);
  }
  ScreenContext* app = &context();
  if (!app) {
    return;
  }
  auto* menu = new WndMainMenu(context());
  app->setMainMenu(menu);
  menu->show();
  // This screen is still on the call stack: the application deletes it later.
  app->retireSplash();
}

uint32_t WndSplash::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  const bool key = message == WM_KEYDOWN || message == WM_KEYUP;
  // F6 and F7 are excluded from the keys that trigger the handover; every other key press or
  // release and every element timer tick triggers it and is reported as handled.
  if ((key && wParam != VK_F6 && wParam != VK_F7) || message == PIM_WM_ELEMENT_TIMER) {
    handOver();
    *handled = 1;
    return 0;
  }
  return WndCompositor::onMessage(app, message, wParam, lParam, handled);
}
