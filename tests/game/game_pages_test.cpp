// The options, statistics and help screens of the game program, run modally
// from the real main menu and game screen, headless with the program's own
// resources and driven by taps and keys on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/G2App.h"
#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/screens/HelpBox.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndHelp.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndOptions.h"
#include "game/screens/WndSplash.h"
#include "game/screens/WndStatistics.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "online/UpdateSession.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/net.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/PimMain.h"
#include "sound/PimSoundFragmentLoop.h"
#include "sound/PmWaveOut.h"
#include "tests/game/PlayScript.h"
#include "tests/support/TemporaryHome.h"
#include "ui/AppSlider.h"
#include "ui/AppText.h"

namespace {

using play_script::tapElement;

// Its address is the instance handle given to pimStartApplication.
int instanceHandle;
constexpr uint32_t kDriverTimer = 0x78;

// Registered as the factory before each start, so every start builds a new G2App.
PimApp* createGame() { return new G2App; }

// A full press, key down then key up, as the game's key handling gets from a player.
void pressKey(UINT key) {
  plat::injectKey(key, true);
  plat::injectKey(key, false);
}

// Keeps the low 16 bits of the device volume. The tests compare this with whole multiples of
// WndOptions::kVolumeUnit.
DWORD leftVolume() {
  DWORD volume = 0;
  getDeviceVolume(&volume);
  return volume & 0xFFFF;
}

// Lowers the device volume until volumeDown returns false, then raises it by level units. For
// level 5 the device ends at 5 * kVolumeUnit, which is what leftVolume reads back.
void setVolumeLevel(int level) {
  while (volumeDown(65535)) {
  }
  for (int i = 0; i < level; ++i) {
    volumeUp(WndOptions::kVolumeUnit);
  }
}

using play_script::Step;
using play_script::shooter;

// The screen on top: modal screens run as overlays of their owners.
PimCompositor* top(G2App* app) {
  // Starts from the current screen and follows the overlay chain to its end. The result is null
  // when the current screen is not a PimCompositor.
  PimCompositor* screen = dynamic_cast<PimCompositor*>(app->currentScreen());
  while (screen && screen->overlay()) {
    screen = screen->overlay();
  }
  return screen;
}

template <typename Screen>
Screen* current(G2App* app) {
  // Null whenever the top screen is of another type, so step conditions use it as "that screen is
  // showing".
  return dynamic_cast<Screen*>(top(app));
}

// True only when the menu exists and nothing is open over it, which means any page opened from it
// has closed.
bool menuIdle(G2App* app) { return app->mainMenu() && top(app) == app->mainMenu(); }

std::wstring textOf(PimCompositor* screen, uint32_t id) {
  auto* text = dynamic_cast<AppText*>(screen->findComponent(id));
  return text ? text->text() : L"<none>";
}

class PagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Seeds the headless game. Volume level 8 then gives each test the same starting device volume
    // before it sets its own.
    play_script::prepareHeadlessGame(11);
    setVolumeLevel(8);
  }
  void TearDown() override {
    // A test that fails before the application starts has nothing to finish.
    if (pimApp()) {
      pimFinishApplication();
    }
  }
  void storeSwitches(bool sound, bool music) {
    G2Options options;
    options.setSoundOn(sound ? 1 : 0);
    options.setMusicOn(music ? 1 : 0);
    // loadOrSave(false) writes the record. The game reads these switches when it starts, so this
    // must run before run().
    options.loadOrSave(false);
  }
  G2Options stored() {
    G2Options options;
    // loadOrSave(true) reads what the game has saved so far.
    options.loadOrSave(true);
    return options;
  }
  // Starts the game and runs `steps` to their end (or fails after ten
  // minutes of virtual time).
  void run(std::vector<Step> steps) {
    pimRegisterAppFactory(createGame);
    ASSERT_TRUE(pimStartApplication(&instanceHandle, nullptr));
    app = g2App();
    ASSERT_NE(app, nullptr);
    // Steps that name a picture repaint the whole screen first and save it to SALTRUN_GAME_SHOTS,
    // or to the temporary home when that is unset.
    shooter = [this](const std::string& name) {
      pimRepaint(nullptr);
      const char* folder = std::getenv("SALTRUN_GAME_SHOTS");
      EXPECT_TRUE(plat::saveFramePng((folder ? std::string(folder) : home.path().string()) + "/" + name));
    };
    // Always ready, so once the test's own steps are done the game is asked to quit and
    // play_script::run returns.
    steps.push_back({"quit", [](G2App*) { return true; }, [](G2App* a) { a->requestQuit(); }});
    play_script::run(app, steps);
  }
  static Step openFromMenu(uint32_t button) {
    // Waits for an idle menu before tapping, because a tap on a menu that is still covered would
    // reach the page on top.
    return {"open", menuIdle, [button](G2App* a) { tapElement(a->mainMenu()->findComponent(button)); }};
  }

  saltrun_testing::TemporaryHome home;
  G2App* app = nullptr;
};

// ---- Options ------------------------------------------------------------------

TEST_F(PagesTest, OptionsWithSoundAndMusicOffLockTheVolume) {
  storeSwitches(false, false);
  // Level 5, not SetUp's 8, so that "unchanged" below is told apart from the baseline.
  setVolumeLevel(5);
  bool disabled = false;
  DWORD volumeAfterKeys = 0;
  run({openFromMenu(WndMainMenu::kOptions),
       {"keys", [](G2App* a) { return current<WndOptions>(a) != nullptr; },
        [&](G2App* a) {
          // Read before the keys are pressed. With both switches off the slider is expected to be
          // disabled.
          disabled = current<WndOptions>(a)->findComponent(WndOptions::kVolume)->isDisabled() != 0;
          // F7 lowers the level by one, as the next test shows. With the switches off, this F6 and
          // two F7 presses must leave it at 5.
          pressKey(VK_F6);
          pressKey(VK_F7);
          pressKey(VK_F7);
        }},
       {"back", [](G2App* a) { return current<WndOptions>(a) != nullptr; },
        [&](G2App* a) {
          // Read one step later, so the key messages have been handled before the device volume is
          // sampled.
          volumeAfterKeys = leftVolume();
          EXPECT_EQ(current<WndOptions>(a)->volumeLevel(), 5);
          tapElement(current<WndOptions>(a)->findComponent(WndOptions::kBack));
        }},
       {"menu again", menuIdle, [](G2App*) {}}});
  EXPECT_TRUE(disabled);
  EXPECT_EQ(volumeAfterKeys, 5u * WndOptions::kVolumeUnit);
}

TEST_F(PagesTest, OptionsSliderAndVolumeKeysStepTheWaveOutVolume) {
  storeSwitches(true, false);
  setVolumeLevel(3);
  uint32_t clicksBefore = 0;
  run({openFromMenu(WndMainMenu::kOptions),
       {"slide 3 to 6", [](G2App* a) { return current<WndOptions>(a) != nullptr; },
        [&](G2App* a) {
          WndOptions* page = current<WndOptions>(a);
          EXPECT_EQ(page->volumeLevel(), 3);
          // Counted just before the slide, so only the requests made by this change are compared.
          clicksBefore = a->effectRequests(5);
          auto* slider = static_cast<AppSlider*>(page->findComponent(WndOptions::kVolume));
          // setValue alone only moves the slider. volumeChanged applies it, giving a device volume
          // of 6 units and one request.
          slider->setValue(6);
          page->volumeChanged();
          EXPECT_EQ(leftVolume(), 6u * WndOptions::kVolumeUnit);
          EXPECT_EQ(a->effectRequests(5), clicksBefore + 1);
          // The same value again changes nothing and stays silent.
          page->volumeChanged();
          EXPECT_EQ(a->effectRequests(5), clicksBefore + 1);
          // Lowers 6 to 5. The next step waits for the page to report level 5, then checks both
          // the slider and the device.
          pressKey(VK_F7);
        }},
       {"key down", [](G2App* a) { return current<WndOptions>(a) && current<WndOptions>(a)->volumeLevel() == 5; },
        [&](G2App* a) {
          WndOptions* page = current<WndOptions>(a);
          EXPECT_EQ(static_cast<AppSlider*>(page->findComponent(WndOptions::kVolume))->value(), 5);
          EXPECT_EQ(leftVolume(), 5u * WndOptions::kVolumeUnit);
          // Escape leaves the options page. The script then waits for the menu.
          pressKey(VK_ESCAPE);
        }},
       {"menu again", menuIdle, [](G2App*) {}}});
}

TEST_F(PagesTest, OptionsSwitchesPlayTheMusicTurnTheDiscAndAreSaved) {
  storeSwitches(true, false);
  // -1 means "never recorded", so a step that never ran makes the checks below fail.
  int32_t angleOn = -1;
  int32_t angleLater = -1;
  int32_t angleOff = -1;
  uint64_t turnStart = 0;
  uint64_t turnTime = 0;
  bool looping = false;
  bool notesHidden = false;
  run({openFromMenu(WndMainMenu::kOptions),
       {"music on", [](G2App* a) { return current<WndOptions>(a) != nullptr; },
        [&](G2App* a) {
          EXPECT_EQ(a->music(), nullptr);
          // The music is still null here, because it was stored off.
          tapElement(current<WndOptions>(a)->findComponent(WndOptions::kMusic));
        }},
       {"turning", [](G2App* a) { return current<WndOptions>(a) && current<WndOptions>(a)->musicSwitch(); },
        [&](G2App* a) {
          // The loop must exist and be playing as soon as the switch shows on.
          looping = a->music() != nullptr && !a->music()->isStopped();
          angleOn = current<WndOptions>(a)->discAngle();
          // The virtual clock at the first angle seen. The next step measures the time taken to
          // turn 90 degrees more.
          turnStart = plat::nowMs();
        }},
       {"turned", [&](G2App* a) { return current<WndOptions>(a)->discAngle() >= angleOn + 90; },
        [&](G2App* a) {
          turnTime = plat::nowMs() - turnStart;
          angleLater = current<WndOptions>(a)->discAngle();
          // The arm is shown while the music plays.
          EXPECT_EQ(current<WndOptions>(a)->findComponent(WndOptions::kArm)->isVisible(), 1u);
        },
        "options.png"},
       {"sound off", [](G2App* a) { return current<WndOptions>(a) != nullptr; },
        [&](G2App* a) { tapElement(current<WndOptions>(a)->findComponent(WndOptions::kSound)); }},
       {"music off", [](G2App* a) { return current<WndOptions>(a) && !current<WndOptions>(a)->soundSwitch(); },
        [&](G2App* a) {
          WndOptions* page = current<WndOptions>(a);
          // Turning sound off hides both the first and the third note.
          notesHidden = page->findComponent(WndOptions::kNote1)->isVisible() == 0 &&
                        page->findComponent(WndOptions::kNote3)->isVisible() == 0;
          // The sound switch is already saved when the page shows it off.
          EXPECT_FALSE(stored().soundOn());
          tapElement(page->findComponent(WndOptions::kMusic));
        }},
       {"stopped", [](G2App* a) { return current<WndOptions>(a) && !current<WndOptions>(a)->musicSwitch(); },
        [&](G2App* a) {
          EXPECT_EQ(a->music(), nullptr);
          // With both switches off, the slider is disabled again.
          EXPECT_TRUE(current<WndOptions>(a)->findComponent(WndOptions::kVolume)->isDisabled());
          angleOff = current<WndOptions>(a)->discAngle();
          turnStart = plat::nowMs();
        }},
       {"still", [&](G2App*) { return plat::nowMs() >= turnStart + 150; },
        [&](G2App* a) {
          // 150 ms later the angle is unchanged, so a stopped record does not turn.
          EXPECT_EQ(current<WndOptions>(a)->discAngle(), angleOff);
          tapElement(current<WndOptions>(a)->findComponent(WndOptions::kBack));
        }},
       {"menu again", menuIdle, [](G2App*) {}}});
  EXPECT_TRUE(looping);
  // The first angle is taken within the first turning steps, not after several.
  EXPECT_LE(angleOn, 30);
  // 30 degrees every 30 ms: three more steps take 90 ms, give or take the
  // script's 20 ms look and the tick already under way when it started timing.
  EXPECT_EQ(angleLater, angleOn + 90);
  EXPECT_GE(turnTime, 60u);
  EXPECT_LE(turnTime, 130u);
  EXPECT_TRUE(notesHidden);
  EXPECT_FALSE(stored().soundOn());
  EXPECT_FALSE(stored().musicOn());
}

// The update check's server: a loopback port where nobody listens, and few
// quick reconnects.
void storeRefusingServer() {
  plat::TcpSocket probe;
  // Port 0 binds a free loopback port, only to learn a port number for the update settings.
  ASSERT_TRUE(probe.listen("127.0.0.1", 0));
  G2Options options;
  options.loadOrSave(true);
  std::strcpy(options.connection().dns, "127.0.0.1");
  std::strcpy(options.connection().ip, "127.0.0.1");
  std::strcpy(options.connection().browseUrl, "127.0.0.1");
  // The same port goes into both 16-bit halves. Port 40000 gives 40000 | 40000 << 16.
  options.connection().port = probe.localPort() | (uint32_t{probe.localPort()} << 16);
  options.connection().reconnectCount = 2;
  options.connection().reconnectDelay = 10;
  // Saved so that the game reads these connection settings when it starts.
  options.loadOrSave(false);
}

TEST_F(PagesTest, CheckUpdatesTellsThatNoConnectionIsAvailable) {
  // Both switches off, so no music plays during the conversation.
  storeSwitches(false, false);
  storeRefusingServer();
  std::wstring shown;
  run({openFromMenu(WndMainMenu::kOptions),
       {"check", [](G2App* a) { return current<WndOptions>(a) != nullptr; },
        [](G2App* a) { tapElement(current<WndOptions>(a)->findComponent(WndOptions::kUpdate)); }},
       {"box", [](G2App* a) {
          // The box that waits for the server gives way to the failure box.
          auto* box = current<RWMessageBox>(a);
          // The waiting box shares the id kUpdateBox. Only the RetryCancel button set marks the
          // failure box.
          return box && box->getId() == WndOptions::kUpdateBox && box->buttonSet() == RWMessageBox::RetryCancel;
        },
        [&](G2App* a) {
          auto* box = current<RWMessageBox>(a);
          shown = textOf(box, AppMessageBox::kTextId);
          // Cancel ends the conversation. The next step also waits for the session to disconnect
          // before leaving the page.
          tapElement(box->findComponent(RWMessageBox::IdCancel));
        }},
       {"back", [](G2App* a) { return current<WndOptions>(a) != nullptr && !a->updateSession().connected(); },
        [](G2App* a) { tapElement(current<WndOptions>(a)->findComponent(WndOptions::kBack)); }},
       {"menu again", menuIdle, [](G2App*) {}}});
  // The failure box shows exactly the game's text 8.
  EXPECT_EQ(shown, G2App::text(8));
}

TEST_F(PagesTest, AnUpdateBoxCoversTheTurnedRecord) {
  // Music on, so the record turns and its label is drawn.
  storeSwitches(false, true);
  storeRefusingServer();
  // The record's red label, about its centre, in the frame under the box.
  auto redAroundTheLabel = [](G2App* a) {
    // The label is looked for around the centre of the disc picture. Without the picture the
    // search falls on the rectangle's corner, and the count of at least 20 below fails.
    PimBitmap* disc = WndCompositor::skinImage(*a, "wndOptionsMusicDiskM");
    const RECT at = WndCompositor::skinRect(*a, "wndOptionsMusicDiskM");
    const int32_t cx = at.left + (disc ? disc->width() / 2 : 0);
    const int32_t cy = at.top + (disc ? disc->height() / 2 : 0);
    int red = 0;
    for (int32_t y = cy - 5; y <= cy + 5; ++y) {
      for (int32_t x = cx - 5; x <= cx + 5; ++x) {
        COLORREF c = a->painter()->canvas().pixel(x, y);
        // The low byte of a COLORREF is red. A pixel counts when red is above 150 and both green
        // and blue are below 90.
        red += (c & 0xFF) > 150 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90;
      }
    }
    return red;
  };
  int redBefore = 0;
  int redUnderBox = -1;
  run({openFromMenu(WndMainMenu::kOptions),
       {"turned", [](G2App* a) { return current<WndOptions>(a) && current<WndOptions>(a)->discAngle() != 0; },
        [&](G2App* a) {
          // Painted into the application's painter so the count reads a full frame of the page
          // before the box opens.
          current<WndOptions>(a)->paint(a->painter());
          redBefore = redAroundTheLabel(a);
          tapElement(current<WndOptions>(a)->findComponent(WndOptions::kUpdate));
        }},
       {"box", [](G2App* a) { return current<RWMessageBox>(a) != nullptr; },
        [&](G2App* a) {
          auto* options = dynamic_cast<WndOptions*>(current<RWMessageBox>(a)->getParent());
          ASSERT_NE(options, nullptr);
          // The page is painted again with the box open on it. No red may show at the label, or
          // the record was drawn over the box.
          options->paint(a->painter());
          redUnderBox = redAroundTheLabel(a);
        }},
       {"failure", [](G2App* a) {
          auto* box = current<RWMessageBox>(a);
          return box && box->buttonSet() == RWMessageBox::RetryCancel;
        },
        [](G2App* a) { tapElement(current<RWMessageBox>(a)->findComponent(RWMessageBox::IdCancel)); }},
       {"back", [](G2App* a) { return current<WndOptions>(a) != nullptr && !a->updateSession().connected(); },
        [](G2App* a) { tapElement(current<WndOptions>(a)->findComponent(WndOptions::kBack)); }},
       {"menu again", menuIdle, [](G2App*) {}}});
  EXPECT_GT(redBefore, 20) << "the label is not where the test looks";
  EXPECT_EQ(redUnderBox, 0) << "the record is drawn over the box";
}

TEST_F(PagesTest, OptionsFromTheGameScreenReturnToIt) {
  storeSwitches(true, false);
  // Opened from the game screen, the options page must return to the game screen, not to the menu.
  run({openFromMenu(WndMainMenu::kNewGame),
       {"options", [](G2App* a) { return current<WndGame>(a) != nullptr; },
        [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kOptions)); }},
       {"back", [](G2App* a) { return current<WndOptions>(a) != nullptr; },
        [](G2App* a) { tapElement(current<WndOptions>(a)->findComponent(WndOptions::kBack)); }},
       {"game again", [](G2App* a) { return current<WndGame>(a) != nullptr; }, [](G2App*) {}}});
}

// ---- Statistics ---------------------------------------------------------------

TEST_F(PagesTest, StatisticsShowTheLastSpinsAndResetOnce) {
  storeSwitches(true, false);
  std::wstring balance;
  std::wstring spins;
  bool resetEnabled = false;
  uint32_t clicksAfterReset = 0;
  run({openFromMenu(WndMainMenu::kNewGame),
       {"bet", [](G2App* a) { return current<WndGame>(a) != nullptr; },
        [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kBetOne)); }},
       {"two spins", [](G2App* a) { return current<WndGame>(a) && a->game()->getProperties()->bet() == 1; },
        [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kSpinsMore)); }},
       {"three spins", [](G2App* a) { return a->game()->getProperties()->spinsCount() == 2; },
        [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kSpinsMore)); }},
       {"spin", [](G2App* a) { return a->game()->getProperties()->spinsCount() == 3; },
        [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kSpin)); }},
       {"back", [](G2App* a) {
          // Leaves only after the automatic run has stopped and all three spins are counted.
          return current<WndGame>(a) && !a->gameScreen()->autoSpinning() &&
                 a->game()->getProperties()->spinsPlayed() == 3;
        },
        [](G2App* a) { tapElement(a->gameScreen()->findComponent(WndGame::kBack)); }},
       openFromMenu(WndMainMenu::kStatistics),
       {"shown", [](G2App* a) { return current<WndStatistics>(a) != nullptr; },
        [&](G2App* a) {
          WndStatistics* page = current<WndStatistics>(a);
          balance = textOf(page, WndStatistics::kBalance);
          spins = textOf(page, WndStatistics::kSpins);
          resetEnabled = !page->findComponent(WndStatistics::kReset)->isDisabled();
          // The balance shown equals the game's credit, in the page's own money format.
          EXPECT_EQ(balance, WndStatistics::money(a->game()->getProperties()->credit()));
          tapElement(page->findComponent(WndStatistics::kReset));
        },
        "statistics.png"},
       {"reset", [](G2App* a) { return current<WndStatistics>(a) && a->game()->getProperties()->isFresh(); },
        [&](G2App* a) {
          WndStatistics* page = current<WndStatistics>(a);
          // After a reset the page shows the starting values: $500.00 balance and no spins or
          // wins.
          EXPECT_EQ(textOf(page, WndStatistics::kBalance), L"$500.00");
          EXPECT_EQ(textOf(page, WndStatistics::kSpins), L"0");
          EXPECT_EQ(textOf(page, WndStatistics::kHighestWin), L"$0.00");
          EXPECT_EQ(textOf(page, WndStatistics::kAverageWin), L"$0.00");
          // The reset button is disabled after one reset.
          EXPECT_TRUE(page->findComponent(WndStatistics::kReset)->isDisabled());
          clicksAfterReset = a->effectRequests(5);
          page->reset();  // right after a reset: nothing, not even the click
          EXPECT_EQ(a->effectRequests(5), clicksAfterReset);
          tapElement(page->findComponent(WndStatistics::kBack));
        }},
       {"menu again", menuIdle, [](G2App*) {}}});
  // Three spins shown and a balance different from the start: the spins were played before the
  // reset.
  EXPECT_EQ(spins, L"3");
  EXPECT_TRUE(resetEnabled);
  EXPECT_NE(balance, L"$500.00");
}

// ---- Help ---------------------------------------------------------------------

TEST_F(PagesTest, HelpPagesAndArrows) {
  storeSwitches(false, false);
  // The steps are built before run(). Each help page adds three steps: check and scroll down,
  // scroll back up, move right.
  std::vector<Step> steps = {openFromMenu(WndMainMenu::kHelp)};
  auto isHelp = [](G2App* a) { return current<WndHelp>(a) != nullptr; };
  auto disabled = [](G2App* a, uint32_t id) { return current<WndHelp>(a)->findComponent(id)->isDisabled() != 0; };
  // Static, so the names outlive this function, for the steps that save them.
  static const char* shots[] = {"help-1.png", "help-2.png", "help-3.png", "help-4.png", "help-5.png"};
  steps.push_back({"first page", isHelp, [disabled](G2App* a) {
                     HelpBox* box = current<WndHelp>(a)->helpBox();
                     EXPECT_EQ(box->getPageCount(), 5);
                     EXPECT_TRUE(disabled(a, WndHelp::kScrollLeft));
                     EXPECT_TRUE(disabled(a, WndHelp::kScrollUp));
                     EXPECT_FALSE(disabled(a, WndHelp::kScrollRight));
                     // The down arrow is disabled exactly when the first page cannot scroll down.
                     EXPECT_EQ(disabled(a, WndHelp::kScrollDown), !box->canScrollDown());
                     // The build number stands in the introduction.
                     bool build = false;
                     // Looks through every range of every body line for "build " followed by the
                     // game's text 3.
                     for (const auto& line : box->bodyLines()) {
                       for (const auto& range : line->ranges) {
                         build = build || range->text.find(L"build " + G2App::text(3)) != std::wstring::npos;
                       }
                     }
                     EXPECT_TRUE(build);
                   }});
  for (int page = 0; page < 5; ++page) {
    steps.push_back({"page", isHelp,
                     [page, disabled](G2App* a) {
                       HelpBox* box = current<WndHelp>(a)->helpBox();
                       EXPECT_EQ(box->getCurrentPage(), page);
                       EXPECT_EQ(box->firstLine(), 0);
                       EXPECT_TRUE(disabled(a, WndHelp::kScrollUp));
                       if (page > 0) {
                         // Every page but the first opens with its header.
                         EXPECT_GT(box->headerHeight(), 0);
                       }
                       // A page that fits its box cannot scroll. The next step's condition allows
                       // for that.
                       if (box->canScrollDown()) {
                         tapElement(current<WndHelp>(a)->findComponent(WndHelp::kScrollDown));
                       }
                     },
                     shots[page]});
    steps.push_back({"scrolled", [](G2App* a) {
                       HelpBox* box = current<WndHelp>(a)->helpBox();
                       // Ready when the page scrolled by one line, or when it fits, with no hidden
                       // line before its last.
                       return box->firstLine() == 1 || box->findFirstHidden() >= int32_t(box->bodyLines().size()) - 1;
                     },
                     [disabled](G2App* a) {
                       if (current<WndHelp>(a)->helpBox()->firstLine() == 1) {
                         EXPECT_FALSE(disabled(a, WndHelp::kScrollUp));
                         tapElement(current<WndHelp>(a)->findComponent(WndHelp::kScrollUp));
                       }
                     }});
    steps.push_back({"next", [](G2App* a) { return current<WndHelp>(a)->helpBox()->firstLine() == 0; },
                     [disabled](G2App* a) {
                       EXPECT_TRUE(disabled(a, WndHelp::kScrollUp));
                       // On the last page the right arrow is disabled, so this tap must leave the
                       // help at page 4. The last-page step checks that.
                       tapElement(current<WndHelp>(a)->findComponent(WndHelp::kScrollRight));
                     }});
  }
  steps.push_back({"last page", isHelp, [disabled](G2App* a) {
                     EXPECT_EQ(current<WndHelp>(a)->helpBox()->getCurrentPage(), 4);
                     EXPECT_TRUE(disabled(a, WndHelp::kScrollRight));
                     EXPECT_FALSE(disabled(a, WndHelp::kScrollLeft));
                     tapElement(current<WndHelp>(a)->findComponent(WndHelp::kBack));
                   }});
  steps.push_back({"menu again", menuIdle, [](G2App*) {}});
  run(steps);
}

// The introduction states the version and build the program reports, and no
// placeholder of the document's source is left for the player to read.
TEST_F(PagesTest, HelpStatesTheProgramsVersionAndBuild) {
  pimRegisterAppFactory(createGame);
  ASSERT_TRUE(pimStartApplication(&instanceHandle, nullptr));
  const PimAppInfo& info = pimApp()->appInfo();
  const std::wstring due = L"Version " + std::to_wstring(info.major) + L"." + std::to_wstring(info.minor) + L"." +
                           std::to_wstring(info.release) + L", build " + std::to_wstring(info.build) + L"<";
  // Built from the build number, as the game fills it in.
  const std::wstring document = WndHelp::loadDocumentText(std::to_wstring(info.build));
  EXPECT_NE(document.find(due), std::wstring::npos);
  // No build placeholder may be left anywhere in the document.
  EXPECT_EQ(document.find(L"/*b##*/"), std::wstring::npos);
  for (const wchar_t* placeholder : {L"@VERSION@", L"@UPDATE_SIZE@"}) {
    EXPECT_EQ(document.find(placeholder), std::wstring::npos) << "left in the document";
  }
}

TEST(WndHelpText, OnlyTheFirstBuildPlaceholderIsReplaced) {
  std::wstring text = L"build /*b##*/ and /*b##*/";
  WndHelp::insertBuild(text, L"31");
  EXPECT_EQ(text, L"build 31 and /*b##*/");
}

}  // namespace
