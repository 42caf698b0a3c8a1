/*
 * Runs the main menu: a full-screen background, a title bar and six skinned buttons whose clicks
 * all pass through the static clicked callback to one action method each. The actions show the
 * existing game screen, replace it with a new one after a YES/NO question, run the statistics,
 * options or help page modally over the menu, or end the application after a fade. Two
 * process-wide values are shared by every instance: a counter of menu appearances and actions, and
 * a flag that lets the fade-in play on the first paint only. resetRun clears both. When the menu
 * is shown it starts the music if the options allow it and no music object exists yet.
 */
#include "game/screens/WndMainMenu.h"

#include <memory>

#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/SoundWrapper.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndHelp.h"
#include "game/screens/WndOptions.h"
#include "game/screens/WndStatistics.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "online/UpdateSession.h"
#include "platform/clock.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "sound/PimSoundFragmentLoop.h"
#include "ui/AppButton.h"
#include "ui/AppImage.h"

namespace {

// Longest wait for the music to stop on EXIT; a player that never reports
// the stop must not keep the game from ending.
constexpr uint32_t kMusicStopLimitMs = 3000;

// Incremented by onShowing and by each completed action, so it equals 1 only on the first
// appearance of a run, before any action; onShown plays the menu effect on that value alone.
uint32_t menuActions = 0;
// Process-wide rather than per instance: a menu built again later in the same run does not fade in
// again.
bool menuFadedIn = false;

}  // namespace

uint32_t WndMainMenu::actionCount() { return menuActions; }

// Both values outlive any menu instance, so tests that start several applications in one process
// must clear them between runs.
void WndMainMenu::resetRun() {
  menuActions = 0;
  menuFadedIn = false;
}

WndMainMenu::WndMainMenu(ScreenContext& context) : WndCompositor(context, 1, nullptr) {
  // The background goes in layer 1 and every button in layer 2.
  addComponent(1, new AppImage(kBackground, 0, 0, 240, 320, skinImage("GameBackground"), nullptr));

  addTitleBar(kTitle, "wndMainMenuTitle", L"MAIN MENU", 0, -1);

  // Only RESUME gets a disabled image and font, because onShowing is the only place a button is
  // disabled.
  addButton(kResume, "wndMainMenuResume", L"RESUME", true);
  addButton(kNewGame, "wndMainMenuStandalone", L"NEW GAME", false);
  addButton(kStatistics, "wndMainMenuStatistics", L"STATISTICS", false);
  addButton(kOptions, "wndMainMenuOptions", L"OPTIONS", false);
  addButton(kHelp, "wndMainMenuHelp", L"HELP", false);
  addButton(kExit, "wndMainMenuExit", L"EXIT", false);
}

WndMainMenu::~WndMainMenu() = default;

void WndMainMenu::addButton(uint32_t id, const char* entry, const wchar_t* caption, bool withDisabled) {
  // Position and size come from the skin entry. The same image serves the normal and pushed
  // states, so a pushed button differs only by its font.
  RECT at = skinRect(entry);
  auto* button = new AppButton(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
  button->setNormalImage(skinImage(entry));
  button->setPushedImage(skinImage(entry));
  button->setDisabledImage(withDisabled ? skinImage(entry) : nullptr);
  button->setColourKey(skinKey(entry));
  button->setCaption(caption);
  button->setNormalFont(skinFont("MMFont"));
  button->setPushedFont(skinFont("MMFontPushed"));
  if (withDisabled) {
    button->setDisabledFont(skinFont("MMFontDisable"));
  }
  button->setTextFormat(5);
  // The menu itself is the target; clicked casts it back, so the callback is only valid while this
  // menu exists.
  button->setNotify(this, clicked);
  addComponent(2, button);
}

uint32_t WndMainMenu::clicked(void* target, PimApp*, PimComponent* component, uint32_t code) {
  // Notifications other than a click are ignored. Every path returns 1, including ids with no
  // action, such as the background and the title.
  if (code != NC_CLICKED) {
    return 1;
  }
  auto* menu = static_cast<WndMainMenu*>(target);
  switch (component->getId()) {
    case kResume: menu->resume(); break;
    case kNewGame: menu->newGame(); break;
    case kStatistics: menu->statistics(); break;
    case kOptions: menu->options(); break;
    case kHelp: menu->help(); break;
    case kExit: menu->exitGame(); break;
    default: break;
  }
  return 1;
}

uint32_t WndMainMenu::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  // The flag is set before the loop, so any paint reached while the fade runs goes straight to the
  // normal paint.
  if (!menuFadedIn) {
    menuFadedIn = true;
    std::unique_ptr<PimBitmap> picture = render();
    // The finished screen is rendered once and drawn six times with opacity 100, 80, 60, 40, 20
    // and 0, sleeping kFrameMs after each frame; the thread is blocked for the whole fade.
    for (int32_t opacity = 100; opacity >= 0; opacity -= 20) {
      drawVeiled(picture.get(), opacity);
      plat::sleep(kFrameMs);
    }
  }
  return WndCompositor::paint(painter);
}

uint32_t WndMainMenu::onShowing(PimApp*) {
  ScreenContext* app = &context();
  WndGame* game = app ? app->gameScreen() : nullptr;
  if (PimComponent* resume = findComponent(kResume)) {
    // RESUME is enabled only when a game screen exists and has already been shown; a game screen
    // that was created but never shown leaves it disabled.
    resume->setDisabled(game && game->wasShown() ? 0 : 1);
  }
  // Counts this appearance before onShown reads the counter.
  ++menuActions;
  return 0;
}

uint32_t WndMainMenu::onShown(PimApp*) {
  // Repaints first, so the menu is on screen before the effect and the music start.
  pimRepaint(nullptr);
  ScreenContext* app = &context();
  if (!app) {
    return 0;
  }
  if (menuActions == 1) {
    app->play(SoundWrapper::EFFECT_MENU, 1);
  }
  // An existing music object is left alone, playing or not; music starts only when none exists and
  // the option is on.
  if (!app->music() && app->options().musicOn()) {
    startMusic();
  }
  return 0;
}

uint32_t WndMainMenu::onKeyUp(PimApp*, bool pressed) {
  // Up and down move the focus backward or forward, on press only and only when a focus order
  // exists.
  if (pressed && hasFocusOrder()) {
    moveFocus(-1);
  }
  return 0;
}

uint32_t WndMainMenu::onKeyDown(PimApp*, bool pressed) {
  if (pressed && hasFocusOrder()) {
    moveFocus(1);
  }
  return 0;
}

uint32_t WndMainMenu::onKeyBack(PimApp*, bool) {
  // The back key only clicks and reports the key as handled; it never leaves the menu.
  if (ScreenContext* app = &context()) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  return 1;
}

bool WndMainMenu::confirm(unsigned stringId) {
  RWMessageBox box(context(), kQuestionBox, RWMessageBox::YesNo, this);
  box.setMessageText(context().tableText(stringId));
  // Waits with the all-ones value that WndOptions names kForever, and counts only YES as
  // agreement.
  return box.doModal(0xFFFFFFFF) == RWMessageBox::IdYes;
}

void WndMainMenu::resume() {
  ScreenContext* app = &context();
  if (!app) {
    return;
  }
  app->play(SoundWrapper::EFFECT_CLICK);
  if (WndGame* game = app->gameScreen()) {
    game->show();
  }
  ++menuActions;
}

void WndMainMenu::newGame() {
  ScreenContext* app = &context();
  if (!app) {
    return;
  }
  app->play(SoundWrapper::EFFECT_CLICK);
  // The question is asked only when a game screen exists, so a first game starts without it. NO
  // leaves the old game untouched and the counter unchanged.
  if (app->gameScreen() && !confirm(13)) {
    return;
  }
  // A new game starts offline: a client an earlier conversation left open
  // (the mobile-data question cancelled) is closed now.
  app->updateSession().close();
  // The old screen is deleted and its pointer cleared before the new WndGame is built, so the
  // context never refers to a deleted screen while the constructor runs.
  delete app->gameScreen();
  app->setGameScreen(nullptr);
  auto* game = new WndGame(context());
  app->setGameScreen(game);
  game->show();
  ++menuActions;
}

void WndMainMenu::statistics() {
  if (ScreenContext* app = &context()) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  WndStatistics page(context(), this);
  page.runModal();
  ++menuActions;
}

void WndMainMenu::options() {
  if (ScreenContext* app = &context()) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  WndOptions page(context(), this);
  page.runModal();
  ++menuActions;
}

void WndMainMenu::help() {
  if (ScreenContext* app = &context()) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  WndHelp page(context(), this);
  page.runModal();
  ++menuActions;
}

void WndMainMenu::exitGame() {
  ScreenContext* app = &context();
  if (!app) {
    return;
  }
  app->play(SoundWrapper::EFFECT_CLICK);
  // Question 16 is asked while a game screen exists and question 15 otherwise.
  if (!confirm(app->gameScreen() ? 16 : 15)) {
    return;
  }
  // This deletes the context's game object, not the game screen.
  delete app->game();
  app->setGame(nullptr);
  if (PimSoundFragmentLoop* music = app->music()) {
    if (!music->isStopped()) {
      music->stop(false);
    }
    // Polls in kFrameMs sleeps until the music reports it has stopped or the summed sleeps reach
    // kMusicStopLimitMs. The limit counts sleep time only, not time spent in the calls.
    for (uint32_t waited = 0; !music->isStopped() && waited < kMusicStopLimitMs; waited += kFrameMs) {
      plat::sleep(kFrameMs);
    }
  }
  std::unique_ptr<PimBitmap> picture = render();
  // The fade-out uses eleven frames, opacity 0 to 100 in steps of 10, before the quit is
  // requested.
  for (int32_t opacity = 0; opacity <= 100; opacity += 10) {
    drawVeiled(picture.get(), opacity);
    plat::sleep(kFrameMs);
  }
  ++menuActions;
  app->requestQuit();
}
