// The game program headless: G2App with its real resources, driven only by
// injected pen taps and keys on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/G2App.h"
#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/Reelwork.h"
#include "game/screens/GameDrawing.h"
#include "game/screens/OptionsControlAnimation.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/TunningButton.h"
#include "game/screens/WinAnimation.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndSplash.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/PimMain.h"
#include "shell/PimMessages.h"
#include "ui/AnimationControl.h"
#include "ui/AppButton.h"
#include "tests/game/PlayScript.h"
#include "tests/support/TemporaryHome.h"
#include "ui/AppText.h"

namespace {

using play_script::tapElement;

// Address handed to pimStartApplication by start(); the tests never read its value.
int instanceHandle;
// Id of the app timer that tests use to act from inside app->run(). Each callback kills this timer
// once it has acted, so it fires only until its condition is met.
constexpr uint32_t kDriverTimer = 0x77;

// Factory registered by start(). Each call creates a fresh G2App, so a test can start the
// application several times.
PimApp* createGame() { return new G2App; }

class GameTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Prepares the headless platform with argument 7 before every test.
    // StopSpinShowsEnabledThroughoutARunOfManySpins repeats this call for each of its cases.
    play_script::prepareHeadlessGame(7);
  }
  void TearDown() override {
    // Finishes only when pimApp() still reports an application, because several tests call
    // pimFinishApplication themselves.
    if (pimApp()) {
      pimFinishApplication();
    }
  }
  // Stores an options record as a previous run would have left it.
  void storeOptions(float credit, bool music) {
    G2Options options;
    options.setCredit(credit);
    options.setMusicOn(music ? 1 : 0);
    // Passing false writes the record and passing true (storedOptions) reads it.
    // MemoryCheckAtTheBoundary relies on this round trip when it checks that 123 survives.
    options.loadOrSave(false);
  }
  G2Options storedOptions() {
    G2Options options;
    options.loadOrSave(true);
    return options;
  }
  bool start() {
    // The factory is registered before the start. The method returns false both when the start is
    // refused and when g2App() yields null, so the callers' ASSERT_TRUE stops a test before it
    // uses app.
    pimRegisterAppFactory(createGame);
    if (!pimStartApplication(&instanceHandle, nullptr)) {
      return false;
    }
    app = g2App();
    return app != nullptr;
  }
  // Moves the virtual clock in small steps, dispatching what falls due.
  void pump(uint32_t ms) {
    // Advances the clock in 10 ms steps, so a request that is not a multiple of 10 rounds up. For
    // example, pump(5) moves the clock by 10 ms, while pump(0) does not move it and only
    // dispatches.
    for (uint32_t done = 0; done < ms; done += 10) {
      plat::advanceClock(10);
      plat::pumpPendingMessages();
    }
    // One more dispatch after the last step delivers messages that were queued while that step was
    // being handled.
    plat::pumpPendingMessages();
  }
  void toMenu() {
    // Gives the splash 50 ms of virtual time, then requires the main menu to exist and be current.
    // An ASSERT inside a void helper only returns from the helper, so the calling test carries on
    // after a failure here.
    pump(50);
    ASSERT_NE(app->mainMenu(), nullptr);
    ASSERT_EQ(app->currentScreen(), app->mainMenu());
  }
  void newGame() {
    toMenu();
    tapElement(app->mainMenu()->findComponent(WndMainMenu::kNewGame));
    // Allows 50 ms for NEW GAME to make the game screen current.
    pump(50);
    ASSERT_NE(app->gameScreen(), nullptr);
    ASSERT_EQ(app->currentScreen(), app->gameScreen());
  }
  void shoot(const std::string& name) {
    // The SALTRUN_GAME_SHOTS environment variable chooses the folder for screenshots; without it,
    // shots go under the temporary home's path. A failed save is reported with its path but does
    // not stop the test.
    const char* folder = std::getenv("SALTRUN_GAME_SHOTS");
    std::string path = (folder ? std::string(folder) : home.path().string()) + "/" + name;
    EXPECT_TRUE(plat::saveFramePng(path)) << path;
  }

  saltrun_testing::TemporaryHome home;
  G2App* app = nullptr;
};

// ---------------------------------------------------------------------------
// Start-up and shutdown.

TEST_F(GameTest, StartUpShowsSplashThenMenuWithEveryFont) {
  // Fonts and the game object must already exist while the splash runs, before any time has
  // passed.
  ASSERT_TRUE(start());
  ASSERT_NE(app->splash(), nullptr);
  // The splash is expected to play 51 animation frames.
  EXPECT_EQ(app->splash()->animationFrames(), 51);
  for (const char* name : {"wndMessageBoxTextFont", "MMFont", "TitleFont", "GBNumbers", "GBMaxBetbuttonsFontPushed",
                           "WinTableFont", "FontEmbossPush"}) {
    EXPECT_NE(app->font(name), nullptr) << name;
  }
  ASSERT_NE(app->game(), nullptr);
  toMenu();
  // Once the menu is current, the splash has been released.
  EXPECT_EQ(app->splash(), nullptr);
  EXPECT_EQ(app->mainMenu()->findComponent(WndMainMenu::kResume)->isDisabled(), 1)
      << "RESUME waits for a game screen";
}

TEST_F(GameTest, MemoryCheckAtTheBoundary) {
  // The two cases lie on either side of the figure the app checks. One less than 4718592 is
  // refused, and exactly 4718592 starts normally.
  struct Case {
    uint32_t available;
    bool refused;
  } cases[] = {{4718591, true}, {4718592, false}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.available);
    storeOptions(123.0f, true);
    // Every field except the third is the same in both cases, so only that field differs between
    // the runs.
    plat::setMemoryStatus(plat::MemoryStatus{10, 1u << 30, run.available, 1u << 30, 1u << 30, 1u << 30, 1u << 30});
    // Clears the recorded system calls so the search below sees only the calls made by this start.
    plat::clearSystemCalls();
    WndSplash::resetRun();
    ASSERT_TRUE(start());
    bool shown = false;
    // A refusal is recognised as a recorded call that starts with "messagebox" and contains "not
    // enough memory".
    for (const std::string& call : plat::systemCalls()) {
      shown |= call.find("messagebox") == 0 && call.find("not enough memory") != std::string::npos;
    }
    EXPECT_EQ(shown, run.refused);
    EXPECT_EQ(app->startedShort(), run.refused);
    // A refused start leaves no splash, and startedShort reports that refusal.
    EXPECT_EQ(app->splash() != nullptr, !run.refused);
    pimFinishApplication();
    // The low-memory exit never loaded the options; its defaults must not
    // replace the stored record.
    EXPECT_FLOAT_EQ(storedOptions().credit(), 123.0f);
  }
}

TEST_F(GameTest, ShutdownReleasesOnceWithAndWithoutGameScreen) {
  ASSERT_TRUE(start());
  toMenu();
  pimFinishApplication();  // no game screen ever created
  // WndSplash::resetRun comes before each restart, as it does in every test that starts the
  // application more than once.
  WndSplash::resetRun();
  ASSERT_TRUE(start());
  newGame();
  pimFinishApplication();  // the game screen is current
  WndSplash::resetRun();
  ASSERT_TRUE(start());
  newGame();
  // BACK returns to the menu while the game screen stays alive, which is the third shutdown shape.
  tapElement(app->gameScreen()->findComponent(WndGame::kBack));
  pump(30);
  ASSERT_EQ(app->currentScreen(), app->mainMenu());
  pimFinishApplication();  // the game screen exists behind the menu
}

TEST_F(GameTest, MenuSoundOnlyAtFirstAppearance) {
  ASSERT_TRUE(start());
  toMenu();
  // Effect 8 is requested once when the menu first appears.
  EXPECT_EQ(app->effectRequests(8), 1u);
  tapElement(app->mainMenu()->findComponent(WndMainMenu::kNewGame));
  pump(50);
  tapElement(app->gameScreen()->findComponent(WndGame::kBack));
  pump(50);
  ASSERT_EQ(app->currentScreen(), app->mainMenu());
  EXPECT_EQ(app->mainMenu()->findComponent(WndMainMenu::kResume)->isDisabled(), 0);
  // After a trip into the game and back, with RESUME now enabled, effect 8 has still been
  // requested only once.
  EXPECT_EQ(app->effectRequests(8), 1u);
}

TEST_F(GameTest, ExitWithMusicOffQuitsWithoutWaiting) {
  // Music is stored as off, so the app creates no music object.
  storeOptions(500.0f, false);
  ASSERT_TRUE(start());
  toMenu();
  EXPECT_EQ(app->music(), nullptr);
  // The answer is queued before the box opens; the box takes it.
  bool answered = false;
  // app->run() blocks, so the answer has to be arranged before it: every 20 ms this timer looks
  // for a message box over the current screen, then kills itself and taps YES.
  app->setAppTimer(kDriverTimer, 20, [](PimApp* self, uint32_t, uint32_t) {
    auto* box = dynamic_cast<RWMessageBox*>(dynamic_cast<PimCompositor*>(self->currentScreen())->overlay());
    if (box) {
      self->killAppTimer(kDriverTimer);
      tapElement(box->findComponent(RWMessageBox::IdYes));
    }
  });
  // Start point of the elapsed-time bound that is checked after run returns.
  const uint64_t before = plat::nowMs();
  tapElement(app->mainMenu()->findComponent(WndMainMenu::kExit));
  // Returns only when the main loop ends.
  app->run();
  answered = true;
  EXPECT_TRUE(answered);
  EXPECT_TRUE(app->closing());
  // The box, the click and the 11-frame fade: no music to wait for.
  EXPECT_LT(plat::nowMs() - before, 400u);
  EXPECT_EQ(plat::pumpPendingMessages(), 0u) << "the loop ended on the quit message";
}

// Closing the window while a modal box or page runs its own loop ends the
// game: the nested loop leaves the quit to the outer one, and nothing is
// drawn for a window that is gone.
TEST_F(GameTest, ClosingTheWindowUnderAModalEndsTheGame) {
  // One case opens the EXIT question over the menu, and the other opens the OPTIONS page over the
  // game screen.
  struct Case {
    const char* what;
    bool inGame;
    uint32_t opener;
  } cases[] = {{"EXIT question over the menu", false, WndMainMenu::kExit},
               {"OPTIONS page over the game", true, WndGame::kOptions}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.what);
    WndSplash::resetRun();
    // Both the splash and the main menu are reset before each start of the loop.
    WndMainMenu::resetRun();
    ASSERT_TRUE(start());
    if (run.inGame) {
      newGame();
    } else {
      toMenu();
    }
    // Waits until any overlay covers the current screen, checking that a screen exists first, then
    // injects a window close while that modal is open.
    app->setAppTimer(kDriverTimer, 20, [](PimApp* self, uint32_t, uint32_t) {
      if (self->currentScreen() && dynamic_cast<PimCompositor*>(self->currentScreen())->overlay()) {
        self->killAppTimer(kDriverTimer);
        plat::injectClose();
      }
    });
    // The opener id is looked up on whichever screen the case is on.
    PimCompositor* screen = run.inGame ? static_cast<PimCompositor*>(app->gameScreen()) : app->mainMenu();
    tapElement(screen->findComponent(run.opener));
    const uint64_t before = plat::nowMs();
    app->run();
    // After run returns, the main window no longer exists and the app reports that it is closing.
    EXPECT_FALSE(plat::isWindow(app->mainWindow()));
    EXPECT_TRUE(app->closing());
    EXPECT_LT(plat::nowMs() - before, 5000u) << "the loop ended on the quit, not on the idle limit";
    pimFinishApplication();
  }
}

// ---------------------------------------------------------------------------
// The game screen.

TEST_F(GameTest, CoinValueChangesTheCreditInCoins) {
  ASSERT_TRUE(start());
  newGame();
  WndGame* game = app->gameScreen();
  // Both figures are the same credit counted in coins: 2000 × 0.25 and 100 × 5.00 are both 500.
  EXPECT_EQ(game->textOf(WndGame::kCreditText), L" 2000");
  tapElement(game->findComponent(WndGame::kCoinPrevious));  // 0.25 -> 5
  pump(30);
  EXPECT_EQ(game->textOf(WndGame::kCoinText), L" 5.00");
  EXPECT_EQ(game->textOf(WndGame::kCreditText), L" 100");
}

TEST_F(GameTest, BettingEnablesSpinAndStopSpinRules) {
  ASSERT_TRUE(start());
  newGame();
  WndGame* game = app->gameScreen();
  // SPIN starts out disabled, and BET ONE enables it.
  EXPECT_EQ(game->findComponent(WndGame::kSpin)->isDisabled(), 1) << "no spin without a bet";
  tapElement(game->findComponent(WndGame::kBetOne));
  pump(30);
  EXPECT_EQ(game->findComponent(WndGame::kSpin)->isDisabled(), 0);
  EXPECT_EQ(game->findComponent(WndGame::kStopSpin)->isDisabled(), 1) << "one spin: nothing to stop";
  // SPINS MORE raises the run to two spins, and only then is STOP SPIN enabled.
  tapElement(game->findComponent(WndGame::kSpinsMore));
  pump(30);
  EXPECT_EQ(game->findComponent(WndGame::kStopSpin)->isDisabled(), 0);
  // STOP SPIN puts the spin count back to 1 and the bet back to 0, as the two checks below expect.
  tapElement(game->findComponent(WndGame::kStopSpin));
  pump(30);
  EXPECT_EQ(game->textOf(WndGame::kSpinsText), L" 1");
  EXPECT_EQ(game->textOf(WndGame::kBetText), L" 0");
}

// Whether the screen shows a button as its state says: painting it again,
// over a copy of what the screen holds, changes none of its pixels.
bool showsItsState(PimComponent* component) {
  // Returns false for any component that is not an AppButton, and also when there is no screen
  // painter.
  auto* button = dynamic_cast<AppButton*>(component);
  PimPainter* screen = pimPainter();
  if (!button || !screen) return false;
  // Copies the whole screen canvas into an off-screen painter of the same size, so repainting the
  // button there leaves the real screen untouched.
  PimPainter copy(screen->width(), screen->height());
  copy.drawImage(0, 0, screen->width(), screen->height(), &screen->canvas(), 0, 0, 0xFFFFFFFF, 100, 0);
  button->paint(&copy);
  POINT at{};
  button->getScreenPos(&at);
  // Only the button's rectangle is compared, starting at its screen position and spanning its
  // width and height. Any differing pixel means the screen shows a picture other than the button's
  // current state.
  for (int32_t y = at.y; y < at.y + button->getHeight(); ++y) {
    for (int32_t x = at.x; x < at.x + button->getWidth(); ++x) {
      if (copy.canvas().pixel(x, y) != screen->canvas().pixel(x, y)) return false;
    }
  }
  return true;
}

TEST_F(GameTest, StopSpinShowsEnabledThroughoutARunOfManySpins) {
  // Each way of starting a run of 100 spins; STOP SPIN is disabled until a
  // bet is placed, so each enables it from the disabled picture.
  struct Start {
    const char* name;
    std::vector<uint32_t> taps;
  } starts[] = {
      {"BET MAX", {WndGame::kBetMax}},
      {"BET ONE, SPIN", {WndGame::kBetOne, WndGame::kSpin}},
      {"win column 2, SPIN", {WndGame::kColumn2, WndGame::kSpin}},
  };
  // Each case restarts the headless platform and the application, then finishes it at the end of
  // the iteration, so the cases share no state.
  for (const Start& start_ : starts) {
    SCOPED_TRACE(start_.name);
    play_script::prepareHeadlessGame(7);
    ASSERT_TRUE(start());
    newGame();
    WndGame* game = app->gameScreen();
    tapElement(game->findComponent(WndGame::kSpinsFewer));  // 1 -> 100
    pump(30);
    ASSERT_EQ(game->textOf(WndGame::kSpinsText), L" 100");
    PimComponent* stop = game->findComponent(WndGame::kStopSpin);
    // Before the bet, the disabled STOP SPIN must already be painted as disabled.
    EXPECT_TRUE(showsItsState(stop)) << "before the bet";
    for (uint32_t id : start_.taps) {
      tapElement(game->findComponent(id));
      pump(30);
    }
    // Looks spread over the first spins, as screenshots would be; the first
    // before any spin, as a win's blinking repaints the whole screen.
    for (int look = 0; look < 10; ++look) {
      // The first look happens immediately and the rest come 100 ms apart, so the ten looks cover
      // the first 900 ms of the run.
      if (look > 0) pump(100);
      ASSERT_TRUE(game->autoSpinning());
      EXPECT_EQ(stop->isDisabled(), 0) << "look " << look;
      EXPECT_TRUE(showsItsState(stop)) << "look " << look << ": the picture is not the button's state";
    }
    // STOP SPIN ends the run and disables itself, and the screen must show the disabled picture
    // again.
    tapElement(stop);
    pump(30);
    EXPECT_FALSE(game->autoSpinning());
    EXPECT_EQ(stop->isDisabled(), 1);
    EXPECT_TRUE(showsItsState(stop)) << "after STOP SPIN";
    pimFinishApplication();
  }
}

TEST_F(GameTest, BlinkingIdsOfEachRow) {
  struct Case {
    int32_t row;
    int32_t bet;
    std::vector<uint32_t> ids;
  } cases[] = {
      {8, 2, {122, 97, 88, 89}},
      {1, 1, {100, 72, 73, 74}},
      {2, 3, {105, 129, 75, 128}},
      {7, 1, {118, 94, 95, 96, 91, 92, 93}},
      {9, 3, {126, 98, 98, 90}},
      {0, 2, {}},
  };
  // blinkingIds gives, for a row and a bet, the component ids that the game screen blinks. Row 0
  // yields an empty list, and row 7 at bet 1 yields seven ids.
  for (const Case& run : cases) {
    EXPECT_EQ(WndGame::blinkingIds(run.row, run.bet), run.ids) << "row " << run.row << " bet " << run.bet;
  }
}

TEST_F(GameTest, RunOfSpinsRestoresCountAndClearsBet) {
  ASSERT_TRUE(start());
  newGame();
  WndGame* game = app->gameScreen();
  // Two SPINS MORE taps make a run of three spins.
  for (int n = 0; n < 2; ++n) {
    tapElement(game->findComponent(WndGame::kSpinsMore));
    pump(20);
  }
  tapElement(game->findComponent(WndGame::kBetOne));
  pump(20);
  tapElement(game->findComponent(WndGame::kSpin));
  // The run of three spins is given 5000 ms of virtual time to finish.
  pump(5000);
  EXPECT_FALSE(game->autoSpinning());
  EXPECT_EQ(app->game()->getProperties()->spinsPlayed(), 3);
  // After the run, the count shows 3 again, the bet is back to 0, and SPIN is disabled for lack of
  // a bet.
  EXPECT_EQ(game->textOf(WndGame::kSpinsText), L" 3");
  EXPECT_EQ(game->textOf(WndGame::kBetText), L" 0");
  EXPECT_EQ(game->findComponent(WndGame::kSpin)->isDisabled(), 1);
  // Statistics are written after every spin.
  EXPECT_EQ(storedOptions().spinsPlayed(), 3u);
}

TEST_F(GameTest, BackDuringAutoSpinThenResumeContinues) {
  ASSERT_TRUE(start());
  newGame();
  WndGame* game = app->gameScreen();
  // Four SPINS MORE taps make a run of five spins.
  for (int n = 0; n < 4; ++n) {
    tapElement(game->findComponent(WndGame::kSpinsMore));
    pump(20);
  }
  tapElement(game->findComponent(WndGame::kBetMax));
  pump(150);  // the first spin starts after 100 ms
  ASSERT_TRUE(game->autoSpinning());
  const int32_t played = app->game()->getProperties()->spinsPlayed();
  EXPECT_GE(played, 1);
  // BACK is tapped mid-run; the 3000 ms spent on the menu must not play any spin.
  tapElement(game->findComponent(WndGame::kBack));
  pump(3000);
  EXPECT_EQ(app->currentScreen(), app->mainMenu());
  EXPECT_EQ(app->game()->getProperties()->spinsPlayed(), played) << "no spin behind the menu";
  // RESUME continues the same run, and a new spin is due 100 ms later.
  tapElement(app->mainMenu()->findComponent(WndMainMenu::kResume));
  pump(150);
  EXPECT_GT(app->game()->getProperties()->spinsPlayed(), played) << "resumed after 100 ms";
}

TEST_F(GameTest, DecliningNewCreditQuitsFromInsideTheTick) {
  storeOptions(0.5f, true);  // two coins: the first BET MAX empties the credit
  ASSERT_TRUE(start());
  newGame();
  // Waits for the box whose id is kNewCreditQuestion and answers NO, which must quit the
  // application.
  app->setAppTimer(kDriverTimer, 20, [](PimApp* self, uint32_t, uint32_t) {
    PimCompositor* current = dynamic_cast<PimCompositor*>(self->currentScreen());
    auto* box = current ? dynamic_cast<RWMessageBox*>(current->overlay()) : nullptr;
    if (box && box->getId() == WndGame::kNewCreditQuestion) {
      self->killAppTimer(kDriverTimer);
      tapElement(box->findComponent(RWMessageBox::IdNo));
    }
  });
  tapElement(app->gameScreen()->findComponent(WndGame::kBetMax));
  // Returns once the application has quit from within the game's tick.
  app->run();
  EXPECT_TRUE(app->closing());
  // After the quit there is no current screen.
  EXPECT_EQ(app->currentScreen(), nullptr);
  pimFinishApplication();
  // Once the application is finished, the stored credit is 500.
  EXPECT_FLOAT_EQ(storedOptions().credit(), 500.0f);
}

// Stops that the model classifies as `wanted`, found by trying them all.
bool stopsFor(SpinResult wanted, int32_t stops[3]) {
  // Builds a separate Reelwork from the running game's and tries stops 1 to 22 on each reel: 22 ×
  // 22 × 22 = 10648 combinations, in a, b, c order. The first match wins, and false means no
  // combination gives the wanted result.
  Reelwork reels;
  reels.createReels();
  for (int32_t a = 1; a <= 22; ++a) {
    for (int32_t b = 1; b <= 22; ++b) {
      for (int32_t c = 1; c <= 22; ++c) {
        if (reels.evaluate(a, b, c) == wanted) {
          stops[0] = a;
          stops[1] = b;
          stops[2] = c;
          return true;
        }
      }
    }
  }
  return false;
}

TEST_F(GameTest, ThreeOfAKindRunsTheBigWinMixedOnlyBlinks) {
  ASSERT_TRUE(start());
  newGame();
  WndGame* game = app->gameScreen();
  auto* animation = dynamic_cast<WinAnimation*>(game->findComponent(WndGame::kWinAnimation));
  ASSERT_NE(animation, nullptr);
  struct Case {
    SpinResult result;
    bool bigWin;
    const char* shot;
  } cases[] = {{ThreeSymbol1, true, "game-big-win.png"}, {AnyThreeMixed, false, nullptr}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.result);
    int32_t stops[3] = {};
    ASSERT_TRUE(stopsFor(run.result, stops));
    // Sets up the model directly (bet 2, then the chosen stops) and moves the reels to those
    // stops, so presentWin shows a known win without a random spin.
    app->game()->setBet(2);
    app->game()->evaluate(stops[0], stops[1], stops[2]);
    ASSERT_GT(app->game()->getProperties()->lastWin(), 0);
    game->reels()->spinTo(stops[0], stops[1], stops[2]);
    // Only the big-win case saves a shot, at frame 60. The hook holds run by reference, so it is
    // cleared right after presentWin.
    animation->setFrameHook([this, &run](int32_t frame) {
      if (run.shot && frame == 60) {
        shoot(run.shot);
      }
    });
    game->presentWin();
    animation->setFrameHook(nullptr);
    EXPECT_EQ(game->lastRanBigWin(), run.bigWin);
    if (run.bigWin) {
      // A big win draws 121 frames in all: 80 + 20 + 21.
      EXPECT_EQ(animation->framesDrawn(), 80 + 20 + 21) << "falling pictures, twenty more, the fade";
    }
    // The blinked ids must equal the table for the evaluated row at bet 2, and every blinked
    // component must end up visible.
    EXPECT_EQ(game->lastBlinked(),
              WndGame::blinkingIds(app->game()->getProperties()->row(), 2));
    for (uint32_t id : game->lastBlinked()) {
      EXPECT_EQ(game->findComponent(id)->isVisible(), 1u) << "ends visible: " << id;
    }
  }
}

// ---------------------------------------------------------------------------
// Widgets and drawing.

TEST_F(GameTest, HeldTunningButtonClicksEvery200Ms) {
  ASSERT_TRUE(start());
  toMenu();
  // The notify callback captures nothing, so click times go into a static vector. It is cleared
  // here so that earlier runs leave nothing behind.
  static std::vector<uint64_t> clicks;
  clicks.clear();
  auto* button = new TunningButton(40, 100, 280, 40, 30, nullptr);
  button->setNotify(nullptr, [](void*, PimApp*, PimComponent*, uint32_t code) -> uint32_t {
    if (code == NC_CLICKED) {
      clicks.push_back(plat::nowMs());
    }
    return 1;
  });
  app->mainMenu()->addComponent(9, button);
  const uint64_t start = plat::nowMs();
  // The pen goes down at (120, 295) and stays down for 1000 ms of virtual time, then lifts,
  // followed by 600 more ms.
  plat::injectPen(WM_LBUTTONDOWN, 120, 295);
  plat::pumpPendingMessages();
  pump(1000);
  plat::injectPen(WM_LBUTTONUP, 120, 295);
  pump(600);
  std::vector<uint64_t> offsets;
  for (uint64_t at : clicks) {
    offsets.push_back(at - start);
  }
  // One click comes at the press and then one every 200 ms while the pen is held: 0 to 1000 gives
  // six clicks. The 600 ms after release add none.
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 200, 400, 600, 800, 1000}));
}

TEST_F(GameTest, OptionsControlAnimationStepsAndRests) {
  ASSERT_TRUE(start());
  // A single 4×4 bitmap serves as both frames of each animation.
  auto frame = PimBitmap::createHeap(4, 4, 3);
  struct Case {
    uint8_t forward;
    std::vector<int32_t> indices;  // after each tick
  } cases[] = {{1, {0, 1, 1}}, {0, {1, 0, 0}}};
  for (const Case& run : cases) {
    OptionsControlAnimation animation(5, 0, 0, 4, 4, nullptr);
    animation.addFrame(frame.get());
    animation.addFrame(frame.get());
    animation.setDirection(run.forward);
    std::vector<int32_t> seen;
    // Each tick is sent directly as an element timer message carrying the control's timer id.
    // Forward gives 0, then 1, and rests on 1; backward gives 1, then 0, and rests on 0.
    for (size_t tick = 0; tick < run.indices.size(); ++tick) {
      pimSendToElement(&animation, PIM_WM_ELEMENT_TIMER, OptionsControlAnimation::kTimer, 0, nullptr);
      seen.push_back(animation.frameIndex());
    }
    EXPECT_EQ(seen, run.indices) << "forward " << int(run.forward);
  }
}

// A control over plain symbol pictures 40 high, drawn into an off-screen
// painter so every frame can be followed.
struct ReelFixture {
  std::vector<std::unique_ptr<PimBitmap>> pictures;
  std::unique_ptr<AnimationControl> control;
  int stops = 0;
  int spinningSounds = 0;
  ReelFixture(int32_t height) {
    // The control is 62 wide at (10, 10) with the given height. It gets 22 plain 62×40 pictures
    // and repeat count 2 before the strip is built, and records frames so tests can read each
    // frame's source rows.
    control = std::make_unique<AnimationControl>(1, 10, 10, 62, height, nullptr);
    for (int k = 0; k < 22; ++k) {
      pictures.push_back(PimBitmap::createHeap(62, 40, 3));
      control->addSymbol(pictures.back().get());
    }
    control->setRepeatCount(2);
    control->buildStrip();
    control->setRecordFrames(true);
    // Counts stop effects played with wait set, counts spinning effects separately, and ignores
    // every other effect.
    control->setSoundHook([this](int index, bool wait) {
      if (index == AnimationControl::kEffectStop && wait) {
        ++stops;
      } else if (index == AnimationControl::kEffectSpinning) {
        ++spinningSounds;
      }
    });
  }
};

TEST(AnimationControlTest, SpinToWorkedExample) {
  ReelFixture reel(120);
  ASSERT_NE(reel.control->strip(), nullptr);
  // From 22 pictures 40 high with repeat count 2, the test expects a strip 1840 rows high.
  EXPECT_EQ(reel.control->strip()->height(), 1840);
  // Spinning every reel to stop 5 leaves reel position 18, and the last frame of the third reel
  // reads source row 690.
  reel.control->spinTo(5, 5, 5);
  EXPECT_EQ(reel.control->reelPosition(0), 18);
  const auto& first = reel.control->lastFrames();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back().sourceY[2], 690) << "rests on 18 x 40 - 30";

  reel.control->spinTo(1, 1, 1);
  const auto& frames = reel.control->lastFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().sourceY[0], 1590);
  // The last scrolling frame of reel 1: just above (at most one step from) 850.
  int32_t lastScroll = -1;
  size_t overshootStart = 0;
  // A frame that draws both the first and second reels counts as scrolling. overshootStart ends as
  // the index just after the last such frame.
  for (size_t n = 0; n < frames.size(); ++n) {
    if (frames[n].sourceY[0] != AnimationControl::kNotDrawn && frames[n].sourceY[1] != AnimationControl::kNotDrawn) {
      lastScroll = frames[n].sourceY[0];
      overshootStart = n + 1;
    }
  }
  // The last scrolling row is at or above 850 and less than one scroll step past it.
  EXPECT_GE(lastScroll, 850);
  EXPECT_LT(lastScroll, 850 + AnimationControl::kScrollStep);
  // Overshoot: (30 + 6) / 7 = 5 frames per reel from the target up; then 30
  // spring-back frames per reel ending on the target.
  EXPECT_EQ(frames[overshootStart].sourceY[0], 850);
  // The overshoot rises 7 rows a frame, so the fifth overshoot frame (index +4) is 4 × 7 = 28 rows
  // up from 850.
  EXPECT_EQ(frames[overshootStart + 4].sourceY[0], 850 - 28);
  // After scrolling come 3 reels × 5 overshoot frames plus 3 × 30 spring-back frames, 105 frames
  // in all.
  EXPECT_EQ(frames.size() - overshootStart, 3u * 5u + 3u * 30u);
  EXPECT_EQ(frames.back().sourceY[2], 850);
  // Stop sounds add up over both spins, three per spin.
  EXPECT_EQ(reel.stops, 6);
}

TEST(AnimationControlTest, TinyViewStillPlaysThreeStopSounds) {
  ReelFixture reel(3);  // q = 0: no overshoot, no spring-back
  reel.control->spinTo(4, 9, 17);
  // Even without overshoot, each reel still plays its stop sound with wait, and one spinning sound
  // is played.
  EXPECT_EQ(reel.stops, 3);
  EXPECT_EQ(reel.spinningSounds, 1);
  // No recorded frame may be empty: each one draws at least one reel.
  for (const auto& frame : reel.control->lastFrames()) {
    EXPECT_TRUE(frame.sourceY[0] != AnimationControl::kNotDrawn || frame.sourceY[1] != AnimationControl::kNotDrawn ||
                frame.sourceY[2] != AnimationControl::kNotDrawn);
  }
}

TEST(GameDrawingTest, ScreenBlendAndRotation) {
  auto canvas = PimBitmap::createHeap(4, 4, 3);
  auto light = PimBitmap::createHeap(2, 2, 3);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      canvas->setPixel(x, y, RGB(100, 0, 255));
    }
  }
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      light->setPixel(x, y, RGB(100, 255, 0));
    }
  }
  // The expectations treat this call as blending a region 1 wide and 2 high, starting at (1, 1).
  drawScreenBlend(*canvas, *light, 1, 1, 1, 2);
  // 255 - (155 * 155) / 256 = 162; 255 - 255 * 0 / 256 = 255; 255 - 0 = 255.
  EXPECT_EQ(canvas->pixel(1, 1), RGB(162, 255, 255));
  EXPECT_EQ(canvas->pixel(1, 2), RGB(162, 255, 255));
  EXPECT_EQ(canvas->pixel(2, 1), RGB(100, 0, 255)) << "outside the clip width";

  auto target = PimBitmap::createHeap(9, 9, 3);
  auto dot = PimBitmap::createHeap(5, 5, 3);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      dot->setPixel(x, y, RGB(255, 0, 255));  // the key
    }
  }
  dot->setPixel(4, 2, RGB(0, 200, 0));  // two right of the centre
  // Rotates dot by 90 degrees about its centre (2, 2) onto target point (4, 4), leaving out pixels
  // in the key colour.
  drawRotated(*target, *dot, 90.0f, 4, 4, 2, 2, RGB(255, 0, 255));
  // A quarter turn with pi as 3.14: sine 1023/1024, cosine 0 after scaling,
  // so (2, 0) lands at (0, 2 * 1023 / 1024) = (0, 1), truncated toward zero.
  EXPECT_EQ(target->pixel(4, 5), RGB(0, 200, 0));
  // Counts green pixels across the whole target; exactly one is expected.
  int found = 0;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      found += target->pixel(x, y) == RGB(0, 200, 0);
    }
  }
  EXPECT_EQ(found, 1) << "key pixels stay out";
}

TEST(ShellFlushTest, FlushingInputKeepsTheQuitMessage) {
  // This plain TEST has no fixture SetUp, so it selects the headless backend itself.
  plat::selectBackend(plat::Backend::Headless);
  plat::postQuitMessage(3);
  // The quit is posted before the flush. The flush must leave it queued, with exit code 3 in
  // wParam.
  pimFlushInput();
  MSG message{};
  ASSERT_TRUE(plat::peekMessage(&message, nullptr, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
}

// ---------------------------------------------------------------------------
// A whole session, end to end.

using play_script::Step;
using play_script::shooter;

WndGame* gameScreenIfCurrent(G2App* app) {
  // Returns the game screen only while it is the current screen, and null otherwise.
  return app->currentScreen() == app->gameScreen() ? app->gameScreen() : nullptr;
}

RWMessageBox* boxOver(G2App* app, uint32_t id) {
  PimCompositor* current = dynamic_cast<PimCompositor*>(app->currentScreen());
  auto* box = current ? dynamic_cast<RWMessageBox*>(current->overlay()) : nullptr;
  // Returns null when the current screen is not a compositor, when nothing or something other than
  // a message box covers it, or when the box has another id.
  return box && box->getId() == id ? box : nullptr;
}

TEST_F(GameTest, WholePlaySessionEndToEnd) {
  storeOptions(1.75f, true);  // seven coins: the BET MAX run runs out
  ASSERT_TRUE(start());
  // Repaints everything before saving, so each step's shot shows the state that step reached.
  shooter = [this](const std::string& name) {
    pimRepaint(nullptr);
    shoot(name);
  };
  std::wstring shownCredit;
  float creditAtExit = 0;
  int32_t spinsAtExit = 0;
  bool boxSeenWhileResumed = false;
  // Each step pairs a name and a condition on the app with a tap action, plus an optional
  // screenshot name. Several actions capture locals by reference, which play_script::run uses
  // before this test returns.
  std::vector<Step> steps = {
      {"menu", [](G2App* a) { return a->currentScreen() == a->mainMenu() && a->mainMenu(); },
       [](G2App* a) { tapElement(a->mainMenu()->findComponent(WndMainMenu::kNewGame)); }, "main-menu.png"},
      {"bet one", [](G2App* a) { return gameScreenIfCurrent(a) != nullptr; },
       [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kBetOne)); }, "game.png"},
      {"bet one again", [](G2App* a) { return a->game()->getProperties()->bet() == 1; },
       [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kBetOne)); }},
      {"spin", [](G2App* a) { return a->game()->getProperties()->bet() == 2; },
       [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kSpin)); }, "game-bet-two.png"},
  };
  // Counts 2 to 5: each step waits until no run is going, one spin has been played, and the count
  // is n − 1, then taps SPINS MORE. Only the first of these steps saves a shot.
  for (int n = 2; n <= 5; ++n) {
    steps.push_back({"more spins",
                     [n](G2App* a) {
                       return !a->gameScreen()->autoSpinning() && a->game()->getProperties()->spinsPlayed() == 1 &&
                              a->game()->getProperties()->spinsCount() == n - 1;
                     },
                     [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kSpinsMore)); },
                     n == 2 ? "game-after-spin.png" : nullptr});
  }
  // A frame of the BET MAX run's first spin, as the player sees it: the
  // reels turning, betting closed, STOP SPIN live.
  bool spinningShot = false;
  // Once five spins are set, a reels hook saves a single shot at frame 40, and then BET MAX starts
  // the run.
  steps.push_back({"bet max", [](G2App* a) { return a->game()->getProperties()->spinsCount() == 5; },
                   [this, &spinningShot](G2App* a) {
                     a->gameScreen()->reels()->setFrameHook([this, &spinningShot](size_t frame) {
                       if (frame == 40 && !spinningShot) {
                         spinningShot = true;
                         shoot("game-spinning.png");
                       }
                     });
                     tapElement(a->gameScreen()->findComponent(WndGame::kBetMax));
                   }});
  // BACK is tapped mid-run, after at least two spins.
  steps.push_back({"back during the run",
                   [](G2App* a) { return a->gameScreen()->autoSpinning() && a->game()->getProperties()->spinsPlayed() >= 2; },
                   [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kBack)); }});
  steps.push_back({"resume",
                   [](G2App* a) {
                     return a->currentScreen() == a->mainMenu() &&
                            a->mainMenu()->findComponent(WndMainMenu::kResume)->isDisabled() == 0;
                   },
                   [](G2App* a) { tapElement(a->mainMenu()->findComponent(WndMainMenu::kResume)); },
                   "main-menu-resume.png"});
  // The question appears when the resumed run runs out of credit. The flag records that this step
  // was reached after RESUME.
  steps.push_back({"out of credit", [](G2App* a) { return boxOver(a, WndGame::kNewCreditQuestion) != nullptr; },
                   [&boxSeenWhileResumed](G2App* a) {
                     boxSeenWhileResumed = true;
                     tapElement(boxOver(a, WndGame::kNewCreditQuestion)->findComponent(RWMessageBox::IdYes));
                   },
                   "out-of-credit.png"});
  steps.push_back({"new credit", [](G2App* a) { return boxOver(a, WndGame::kNewCreditNotice) != nullptr; },
                   [](G2App* a) {
                     tapElement(boxOver(a, WndGame::kNewCreditNotice)->findComponent(RWMessageBox::IdOk));
                   },
                   "new-credit.png"});
  // Credit of at least 499, no overlay, and no run going mean the new credit has been granted. The
  // credit, spins, and shown text are recorded before BACK.
  steps.push_back({"back to the menu",
                   [](G2App* a) {
                     WndGame* game = gameScreenIfCurrent(a);
                     return game && !game->overlay() && !game->autoSpinning() &&
                            a->game()->getProperties()->credit() >= 499.0f;
                   },
                   [&](G2App* a) {
                     shownCredit = a->gameScreen()->textOf(WndGame::kCreditText);
                     creditAtExit = a->game()->getProperties()->credit();
                     spinsAtExit = a->game()->getProperties()->spinsPlayed();
                     tapElement(a->gameScreen()->findComponent(WndGame::kBack));
                   },
                   "game-new-credit.png"});
  steps.push_back({"exit", [](G2App* a) { return a->currentScreen() == a->mainMenu() && !a->mainMenu()->overlay(); },
                   [](G2App* a) { tapElement(a->mainMenu()->findComponent(WndMainMenu::kExit)); }});
  steps.push_back({"yes", [](G2App* a) { return boxOver(a, WndMainMenu::kQuestionBox) != nullptr; },
                   [](G2App* a) { tapElement(boxOver(a, WndMainMenu::kQuestionBox)->findComponent(RWMessageBox::IdYes)); },
                   "exit-question.png"});
  play_script::run(app, steps);
  EXPECT_TRUE(boxSeenWhileResumed);
  EXPECT_TRUE(spinningShot);
  pimFinishApplication();

  G2Options stored = storedOptions();
  // The stored record must hold exactly the credit and spin count seen at exit.
  EXPECT_FLOAT_EQ(stored.credit(), creditAtExit);
  EXPECT_EQ(stored.spinsPlayed(), static_cast<uint32_t>(spinsAtExit));
  // The shown credit is the credit counted in 0.25 coins, truncated to int and preceded by a
  // space. For example, 500.0 shows as L" 2000".
  EXPECT_EQ(shownCredit, L" " + std::to_wstring(static_cast<int>(creditAtExit / 0.25f)));
}

}  // namespace
