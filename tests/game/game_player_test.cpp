// The game played as people play it: fixed sequences that once went wrong,
// and a random player that taps, holds the pen, presses keys, loses and
// regains the focus, hides the window and answers the boxes at any moment,
// checking after every step what a player relies on.
//
// SALTRUN_PLAY_SEED replays one seed; SALTRUN_PLAY_SECONDS (default 60) or
// SALTRUN_PLAY_MINUTES sets how long the random player plays; a frame that
// differs from the screens drawn afresh is written to SALTRUN_PLAY_FRAMES. A
// game that stops answering fails the run instead of hanging it; a failing
// sequence is shrunk for at most SALTRUN_SHRINK_SECONDS (default 90).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/G2App.h"
#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndHelp.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndOptions.h"
#include "game/screens/WndSplash.h"
#include "game/screens/WndStatistics.h"
#include "online/UpdateSession.h"
#include "online/UpdateView.h"
#include "platform/net.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "shell/PimMain.h"
#include "tests/game/PlayScript.h"
#include "tests/game/PlayerLedger.h"
#include "tests/support/TemporaryHome.h"
#include "ui/AnimationControl.h"
#include "ui/PimLayer.h"

namespace {

// ---------------------------------------------------------------------------
// What the player does, one step a line of text:
//   tap NAME        the control of that name on the topmost screen
//   tap X Y         the pen at a point of the screen
//   press NAME      the pen put down on a control and held there
//   key VK          a key pressed and released (decimal virtual key)
//   blur / focus    the window loses or regains the focus
//   wait MS         nothing for MS milliseconds
//   client          an online client is left open (as a cancelled update
//                   conversation leaves it)

enum class Screen { None, Splash, Menu, Game, Options, Statistics, Help, Box };

struct ControlName {
  const char* name;
  Screen screen;
  uint32_t id;
};

const ControlName kControls[] = {
    {"RESUME", Screen::Menu, WndMainMenu::kResume},
    {"NEW_GAME", Screen::Menu, WndMainMenu::kNewGame},
    {"STATISTICS", Screen::Menu, WndMainMenu::kStatistics},
    {"MENU_OPTIONS", Screen::Menu, WndMainMenu::kOptions},
    {"HELP", Screen::Menu, WndMainMenu::kHelp},
    {"EXIT", Screen::Menu, WndMainMenu::kExit},
    {"OPTIONS", Screen::Game, WndGame::kOptions},
    {"BACK", Screen::Game, WndGame::kBack},
    {"SPIN", Screen::Game, WndGame::kSpin},
    {"STOP_SPIN", Screen::Game, WndGame::kStopSpin},
    {"BET_ONE", Screen::Game, WndGame::kBetOne},
    {"BET_MAX", Screen::Game, WndGame::kBetMax},
    {"COIN_NEXT", Screen::Game, WndGame::kCoinNext},
    {"COIN_PREVIOUS", Screen::Game, WndGame::kCoinPrevious},
    {"SPINS_MORE", Screen::Game, WndGame::kSpinsMore},
    {"SPINS_FEWER", Screen::Game, WndGame::kSpinsFewer},
    {"COLUMN_1", Screen::Game, WndGame::kColumn1},
    {"COLUMN_2", Screen::Game, WndGame::kColumn2},
    {"COLUMN_3", Screen::Game, WndGame::kColumn3},
    {"SPINS_TAP", Screen::Game, WndGame::kSpinsTap},
    {"COIN_TAP", Screen::Game, WndGame::kCoinTap},
    {"OPTIONS_BACK", Screen::Options, WndOptions::kBack},
    {"SOUND", Screen::Options, WndOptions::kSound},
    {"MUSIC", Screen::Options, WndOptions::kMusic},
    {"VOLUME_UP", Screen::Options, WndOptions::kPlus},
    {"VOLUME_DOWN", Screen::Options, WndOptions::kMinus},
    {"STATISTICS_BACK", Screen::Statistics, WndStatistics::kBack},
    {"RESET", Screen::Statistics, WndStatistics::kReset},
    {"HELP_BACK", Screen::Help, WndHelp::kBack},
    {"HELP_LEFT", Screen::Help, WndHelp::kScrollLeft},
    {"HELP_RIGHT", Screen::Help, WndHelp::kScrollRight},
    {"HELP_UP", Screen::Help, WndHelp::kScrollUp},
    {"HELP_DOWN", Screen::Help, WndHelp::kScrollDown},
    {"YES", Screen::Box, RWMessageBox::IdYes},
    {"NO", Screen::Box, RWMessageBox::IdNo},
    {"OK", Screen::Box, RWMessageBox::IdOk},
    {"CANCEL", Screen::Box, RWMessageBox::IdCancel},
};

// The keys of the key table, the volume keys and the keys that hide the game.
const UINT kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_RETURN, VK_F1, VK_F2, VK_ESCAPE,
                      VK_F6,   VK_F7,    VK_LWIN, VK_F3, VK_F4, 0x81, 'Y', 'N'};

PimCompositor* topmost(G2App* app) {
  auto* screen = app ? dynamic_cast<PimCompositor*>(app->currentScreen()) : nullptr;
  while (screen && screen->overlay()) {
    screen = screen->overlay();
  }
  return screen;
}

Screen kindOf(PimCompositor* screen) {
  if (!screen) return Screen::None;
  if (dynamic_cast<WndSplash*>(screen)) return Screen::Splash;
  if (dynamic_cast<WndMainMenu*>(screen)) return Screen::Menu;
  if (dynamic_cast<WndGame*>(screen)) return Screen::Game;
  if (dynamic_cast<WndOptions*>(screen)) return Screen::Options;
  if (dynamic_cast<WndStatistics*>(screen)) return Screen::Statistics;
  if (dynamic_cast<WndHelp*>(screen)) return Screen::Help;
  if (dynamic_cast<RWMessageBox*>(screen)) return Screen::Box;
  return Screen::None;
}

const ControlName* controlNamed(const std::string& name) {
  for (const ControlName& control : kControls) {
    if (name == control.name) return &control;
  }
  return nullptr;
}

const ControlName* nameOf(Screen screen, uint32_t id) {
  for (const ControlName& control : kControls) {
    if (control.screen == screen && control.id == id) return &control;
  }
  return nullptr;
}

RWMessageBox* boxWithId(G2App* app, uint32_t id) {
  auto* box = dynamic_cast<RWMessageBox*>(topmost(app));
  return box && box->getId() == id ? box : nullptr;
}

// The controls a person would tap on the topmost screen: shown, enabled and
// taking the pen. CHECK UPDATES stays out: the update conversation has its
// own tests against a server.
std::vector<PimComponent*> liveControls(PimCompositor* screen) {
  std::vector<PimComponent*> live;
  if (!screen) return live;
  const Screen kind = kindOf(screen);
  for (uint32_t layerId = 1; layerId <= 8; ++layerId) {
    PimLayer* layer = screen->findLayer(layerId);
    if (!layer || !layer->visible()) continue;
    for (PimComponent* component : layer->components()) {
      if (component->isVisible() && !component->isDisabled() && component->isPenEnabled() &&
          nameOf(kind, component->getId()) != nullptr) {
        live.push_back(component);
      }
    }
  }
  return live;
}

struct RunResult {
  std::string violation;  // empty when every check held
  std::vector<std::string> steps;
  size_t stepsTaken = 0;
};

// One player over one settings folder: starts the game, plays until the
// script or the time runs out or a check fails, and starts the game again
// whenever it ends (EXIT, a refused credit).
class Player {
public:
  // `prepare` stores the settings the game starts from.
  Player(uint32_t seed, std::vector<std::string> script, double seconds, std::function<void()> prepare = nullptr)
      : random_(seed), script_(std::move(script)), seconds_(seconds), seed_(seed), prepare_(std::move(prepare)) {}

  RunResult play() {
    saltrun_testing::TemporaryHome home;
    play_script::prepareHeadlessGame(seed_);
    if (prepare_) prepare_();
    started_ = std::chrono::steady_clock::now();
    while (result_.violation.empty() && !finished()) {
      if (!session()) break;
    }
    return result_;
  }

private:
  bool finished() const {
    if (!script_.empty()) return next_ >= script_.size();
    if (result_.stepsTaken >= kRoundSteps) return true;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count() >= seconds_;
  }

  static PimApp* create() { return new G2App; }

  bool session() {
    WndSplash::resetRun();
    WndMainMenu::resetRun();
    WndGame::resetRun();
    pimRegisterAppFactory(create);
    static int instance;
    if (!pimStartApplication(&instance, nullptr)) {
      result_.violation = "the game did not start";
      return false;
    }
    app_ = g2App();
    G2Options stored;
    stored.loadOrSave(true);
    if (sessions_ == 0) {
      ledger_.load(stored);
    } else if (std::string wrong = player::compareRecord("restarted game's", stored, ledger_); !wrong.empty()) {
      fail(wrong);
    }
    ++sessions_;
    questionSeen_ = false;
    noticeSeen_ = false;
    wasSuspended_ = false;
    penHeld_ = false;
    lastKind_ = Screen::None;
    lastTick_ = plat::nowMs();
    waitUntil_ = lastTick_;
    framesSeen_ = 0;
    stepsThisSession_ = 0;
    current_ = this;
    app_->setAppTimer(kTimer, 20, [](PimApp*, uint32_t, uint32_t) { current_->tick(); });
    const uint64_t deadline = plat::nowMs() + 3600000;
    uint64_t guard = plat::addClockListener([deadline](uint64_t now) {
      if (now > deadline) plat::injectClose();
    });
    {
      lastAnswer_.store(plat::nowMs(), std::memory_order_release);
      Watchdog watchdog(lastAnswer_);
      app_->run();
      if (watchdog.barked() && result_.violation.empty()) {
        result_.violation = "the game stopped answering for " + std::to_string(kSilentMs / 1000) +
                            " s with nothing due (after step " + std::to_string(result_.stepsTaken) + ")";
        stopping_ = true;
      }
    }
    plat::removeClockListener(guard);
    // A question of new credit closed by the end of the game counts as no.
    if (questionSeen_) {
      ledger_.credit = GameProperties::StartingCredit;
    }
    pimFinishApplication();
    app_ = nullptr;
    current_ = nullptr;
    if (result_.violation.empty()) {
      G2Options after;
      after.loadOrSave(true);
      if (std::string wrong = player::compareRecord("stored at the end", after, ledger_); !wrong.empty()) {
        fail(wrong);
      }
    }
    return !stopping_ || !finished();
  }

  void fail(const std::string& what) {
    if (!result_.violation.empty()) return;
    result_.violation = what + " (after step " + std::to_string(result_.stepsTaken) + ")";
    stop();
  }

  void stop() {
    stopping_ = true;
    if (app_) app_->killAppTimer(kTimer);
    plat::injectClose();
  }

  // Each reel frame: a spin is only ever drawn on the current, uncovered and
  // shown game screen; its first frame settles the player's books.
  void onReelFrame(WndGame* screen, size_t frame) {
    ++framesSeen_;
    if (app_->currentScreen() != screen || screen->overlay() || app_->suspended()) {
      fail("a reel was drawn while the game screen was covered, hidden or not current");
      return;
    }
    if (frame != 1) return;  // frames count from one in each spin
    const GameProperties& properties = *app_->game()->getProperties();
    // The spin whose bet ran the credit out goes on without a bet once the
    // new credit is granted (by a tap or a key on the notice).
    if (noticeSeen_ && properties.bet() == 0) {
      ledger_.credit = GameProperties::StartingCredit;
      noticeSeen_ = false;
    } else if (properties.bet() <= 0) {
      fail("a spin started without a bet");
      return;
    }
    ledger_.spin(properties.bet(), properties.lastWin(), properties.coinValue());
    if (!player::sameCents(properties.credit(), ledger_.credit)) {
      fail(player::describe("credit after the spin", properties.credit(), ledger_.credit));
    }
  }

  // A game screen is new while its reels have no hook: NEW GAME's screen
  // may well take the address of the one it replaced.
  void hookReels() {
    WndGame* screen = app_->gameScreen();
    if (!screen || !screen->reels() || screen->reels()->hasFrameHook()) return;
    if (app_->updateSession().connected()) {
      fail("NEW GAME left the online client open");
    }
    screen->reels()->setFrameHook([this, screen](size_t frame) { onReelFrame(screen, frame); });
  }

  std::string checks() {
    G2Game* model = app_->game();
    PimCompositor* top = topmost(app_);
    const Screen kind = kindOf(top);
    const bool midSpin = boxWithId(app_, WndGame::kNewCreditQuestion) || boxWithId(app_, WndGame::kNewCreditNotice);
    if (!model || app_->closing()) return {};
    const GameProperties& properties = *model->getProperties();
    // RESET, however it was reached (a tap anywhere may land on it), starts
    // the books afresh; only the statistics page resets.
    if ((kind == Screen::Statistics || lastKind_ == Screen::Statistics) && properties.isFresh()) {
      ledger_.reset();
    }
    lastKind_ = kind;
    // A credit granted outside a spin (the offer made again when a screen
    // shows a credit still below nothing).
    if (noticeSeen_ && !midSpin && properties.credit() == GameProperties::StartingCredit) {
      ledger_.credit = GameProperties::StartingCredit;
      noticeSeen_ = false;
    }
    if (!midSpin) {
      if (!player::sameCents(properties.credit(), ledger_.credit))
        return player::describe("credit", properties.credit(), ledger_.credit);
      if (properties.spinsPlayed() != ledger_.spins)
        return player::describe("spins played", properties.spinsPlayed(), ledger_.spins);
      G2Options stored;
      stored.loadOrSave(true);
      if (std::string wrong = player::compareRecord("stored", stored, ledger_); !wrong.empty()) return wrong;
      if (kind == Screen::Statistics) {
        if (std::string wrong = player::checkStatisticsPage(static_cast<WndStatistics*>(top), stored); !wrong.empty())
          return wrong;
      }
    }
    if (kind == Screen::Game && !app_->gameScreen()->autoSpinning()) {
      if (std::string wrong = player::checkCreditText(app_->gameScreen(), properties); !wrong.empty()) return wrong;
    }
    // Every few ticks, and on the first tick after the window is shown
    // again (what was drawn while it was hidden never reached the canvas).
    // The options page turns its record by drawing straight to the display,
    // and the splash paints its own progress: only the other screens are
    // all their drawing.
    const bool shownAgain = wasSuspended_ && !app_->suspended();
    wasSuspended_ = app_->suspended();
    if ((++checksRun_ % kFrameCheckEvery == 0 || shownAgain) && kind != Screen::Options && kind != Screen::Splash &&
        kind != Screen::None && !app_->suspended()) {
      return checkFrame();
    }
    return {};
  }

  static void writePicture(PimPainter& painter, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fprintf(file, "P6 %d %d 255\n", painter.width(), painter.height());
    for (int32_t y = 0; y < painter.height(); ++y) {
      for (int32_t x = 0; x < painter.width(); ++x) {
        const COLORREF colour = painter.canvas().pixel(x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>(colour & 0xFF),
                                      static_cast<unsigned char>((colour >> 8) & 0xFF),
                                      static_cast<unsigned char>((colour >> 16) & 0xFF)};
        std::fwrite(rgb, 1, 3, file);
      }
    }
    std::fclose(file);
  }

  // The frame on the display against the screens drawn afresh.
  std::string checkFrame() {
    PimPainter* shown = pimPainter();
    auto* screen = dynamic_cast<PimCompositor*>(app_->currentScreen());
    if (!shown || !screen) return {};
    PimPainter fresh(shown->width(), shown->height());
    screen->paint(&fresh);
    int32_t differing = 0;
    RECT box{shown->width(), shown->height(), -1, -1};
    for (int32_t y = 0; y < shown->height(); ++y) {
      for (int32_t x = 0; x < shown->width(); ++x) {
        if (fresh.canvas().pixel(x, y) != shown->canvas().pixel(x, y)) {
          ++differing;
          box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
      }
    }
    if (differing == 0) return {};
    // SALTRUN_PLAY_FRAMES names a folder for the two frames, as PPM pictures.
    if (const char* folder = std::getenv("SALTRUN_PLAY_FRAMES")) {
      writePicture(*shown, std::string(folder) + "/shown.ppm");
      writePicture(fresh, std::string(folder) + "/fresh.ppm");
    }
    return "the frame differs from the screens drawn afresh in " + std::to_string(differing) + " pixels within (" +
           std::to_string(box.left) + ", " + std::to_string(box.top) + ")-(" + std::to_string(box.right) + ", " +
           std::to_string(box.bottom) + ")";
  }

  std::string nextStep() {
    if (!script_.empty()) {
      return next_ < script_.size() ? script_[next_++] : std::string();
    }
    std::uniform_int_distribution<int> percent(0, 99);
    const int roll = percent(random_);
    // A hidden window takes no taps or keys: it can only be brought back.
    if (app_->suspended()) {
      return roll < 50 ? "focus" : "wait " + std::to_string(std::uniform_int_distribution<int>(0, 2000)(random_));
    }
    // A pen held down is only ever let go of by the window going: the
    // pen-up then reaches another window.
    if (penHeld_) {
      penHeld_ = false;
      return "blur";
    }
    PimCompositor* top = topmost(app_);
    if (roll < 50) {
      std::vector<PimComponent*> live = liveControls(top);
      if (!live.empty()) {
        PimComponent* chosen = live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(random_)];
        penHeld_ = percent(random_) < 2;
        return std::string(penHeld_ ? "press " : "tap ") + nameOf(kindOf(top), chosen->getId())->name;
      }
    }
    if (roll < 58) {
      return "tap " + std::to_string(std::uniform_int_distribution<int>(0, 239)(random_)) + " " +
             std::to_string(std::uniform_int_distribution<int>(0, 319)(random_));
    }
    if (roll < 68) {
      return "key " + std::to_string(kKeys[std::uniform_int_distribution<size_t>(0, std::size(kKeys) - 1)(random_)]);
    }
    if (roll < 72) return app_->suspended() ? "focus" : "blur";
    if (roll < 78) return "focus";
    // Waits: mostly short, now and then long enough for a run of spins.
    const int wait = percent(random_) < 80 ? std::uniform_int_distribution<int>(0, 400)(random_)
                                           : std::uniform_int_distribution<int>(400, 6000)(random_);
    return "wait " + std::to_string(wait);
  }

  void act(const std::string& step) {
    std::istringstream words(step);
    std::string verb;
    words >> verb;
    // A hidden (minimised) game gets neither the pen nor the keys: they go
    // to whatever window is in front until the game has the focus again.
    if ((verb == "tap" || verb == "press" || verb == "key") && app_->suspended()) return;
    if (verb == "tap" || verb == "press") {
      std::string what;
      words >> what;
      int x = 0;
      int y = 0;
      if (const ControlName* control = controlNamed(what)) {
        PimCompositor* top = topmost(app_);
        PimComponent* target = kindOf(top) == control->screen ? top->findComponent(control->id) : nullptr;
        if (!target) return;
        const POINT at = play_script::centreOf(target);
        x = at.x;
        y = at.y;
      } else {
        x = std::atoi(what.c_str());
        words >> y;
      }
      plat::injectPen(WM_LBUTTONDOWN, x, y);
      if (verb == "tap") plat::injectPen(WM_LBUTTONUP, x, y);
    } else if (verb == "key") {
      UINT key = 0;
      words >> key;
      plat::injectKey(key, true);
      plat::injectKey(key, false);
    } else if (verb == "blur") {
      plat::injectFocus(false);
    } else if (verb == "focus") {
      plat::injectFocus(true);
    } else if (verb == "wait") {
      uint64_t ms = 0;
      words >> ms;
      waitUntil_ = plat::nowMs() + ms;
    } else if (verb == "client") {
      leaveClientOpen();
    }
  }

  // A check the user stops at the mobile-data question leaves its client
  // open for the next check: the state NEW GAME must clear.
  void leaveClientOpen() {
    struct DecliningView final : UpdateView {
      bool askToConnect() override { return false; }
      bool offerRetry(const std::string&, bool) override { return false; }
      void tell(const std::string&, Box) override {}
      bool offer(const std::string&) override { return false; }
      int32_t wait(const std::string&, bool, Box) override { return 0; }
      void progress(const std::string&) override {}
      void endWait(int32_t) override {}
      bool waiting() const override { return false; }
      bool closing() const override { return false; }
      void done() override {}
      void quitForInstaller() override {}
    } view;
    plat::setSimulatedNetworkType(UpdateSession::kCellular);
    app_->updateSession().run(view, app_->options().connection(), nullptr);
    plat::setSimulatedNetworkType(plat::NET_TYPE_OTHER);
  }

  void tick() {
    const uint64_t now = plat::nowMs();
    lastAnswer_.store(now, std::memory_order_release);
    const uint64_t gap = now - lastTick_;
    lastTick_ = now;
    if (stopping_ || !app_) return;
    // Only what a step starts may hold the window: the reels, the win and
    // the fades of the screens. The start (the splash, the menu's tune that
    // is waited for) is no step of the player's.
    if (gap > kLongestPause && framesSeen_ == framesAtLastTick_ && stepsThisSession_ > 0) {
      fail("the window was held " + std::to_string(gap) + " ms with nothing animated");
    }
    framesAtLastTick_ = framesSeen_;
    if (!result_.violation.empty()) return;
    hookReels();
    if (std::string wrong = checks(); !wrong.empty()) {
      fail(wrong);
      return;
    }
    questionSeen_ = boxWithId(app_, WndGame::kNewCreditQuestion) != nullptr;
    noticeSeen_ |= boxWithId(app_, WndGame::kNewCreditNotice) != nullptr;
    if (now < waitUntil_) return;
    if (finished()) {
      stop();
      return;
    }
    std::string step = nextStep();
    if (step.empty()) return;
    result_.steps.push_back(step);
    ++result_.stepsTaken;
    ++stepsThisSession_;
    act(step);
  }

  static constexpr uint32_t kTimer = 0x7A;
 public:
  // A random round ends after this many steps; the next starts afresh, so a
  // long run keeps no more than one round's steps.
  static constexpr size_t kRoundSteps = 4000;

 private:
  static constexpr uint64_t kLongestPause = 400;
  // Far beyond the longest animation a step starts: the player's timer has
  // not ticked for this long only when the game waits for nothing at all.
  static constexpr uint64_t kSilentMs = 60000;

  // Watches the player's timer from its own thread, on the virtual clock: its
  // timed wait is a deadline the window thread's idle wait moves the clock
  // to, so a game waiting for a message that never comes still wakes it. It
  // then asks the game to quit, again each period, as every nested loop ends
  // on its own quit, until the game's run has returned.
  class Watchdog {
  public:
    explicit Watchdog(std::atomic<uint64_t>& lastAnswer)
        : lastAnswer_(lastAnswer), over_(plat::createEvent(true, false)), thread_([this] { watch(); }) {}
    ~Watchdog() {
      plat::setEvent(over_);
      thread_.join();
      plat::closeHandle(over_);
    }
    bool barked() const { return barked_.load(std::memory_order_acquire); }

  private:
    // Silence counts on both clocks: another thread's sleeps (a transport
    // client pausing between reconnects, reached by a random tap on CHECK
    // UPDATES) move the virtual clock by tens of seconds while the window
    // thread still ticks; only a game silent in real time too has stopped.
    void watch() {
      uint64_t seen = lastAnswer_.load(std::memory_order_acquire);
      auto seenAt = std::chrono::steady_clock::now();
      while (plat::waitForSingleObject(over_, kPeriodMs) == WAIT_TIMEOUT) {
        const uint64_t answer = lastAnswer_.load(std::memory_order_acquire);
        const auto realNow = std::chrono::steady_clock::now();
        if (answer != seen) {
          seen = answer;
          seenAt = realNow;
        }
        if (plat::nowMs() - answer >= kSilentMs && realNow - seenAt >= kSilentReal) {
          barked_.store(true, std::memory_order_release);
          plat::postQuitMessage(0);
        }
      }
    }

    static constexpr DWORD kPeriodMs = 5000;
    static constexpr std::chrono::seconds kSilentReal{10};
    std::atomic<uint64_t>& lastAnswer_;
    HANDLE over_;
    std::atomic<bool> barked_{false};
    std::thread thread_;
  };
  static constexpr uint64_t kFrameCheckEvery = 5;
  static inline Player* current_ = nullptr;

  std::mt19937 random_;
  std::vector<std::string> script_;
  size_t next_ = 0;
  double seconds_;
  uint32_t seed_;
  std::function<void()> prepare_;
  std::chrono::steady_clock::time_point started_;
  RunResult result_;
  player::Ledger ledger_;
  G2App* app_ = nullptr;
  uint64_t lastTick_ = 0;
  std::atomic<uint64_t> lastAnswer_{0};
  uint64_t waitUntil_ = 0;
  uint64_t framesSeen_ = 0;
  uint64_t framesAtLastTick_ = 0;
  int sessions_ = 0;
  uint64_t checksRun_ = 0;
  size_t stepsThisSession_ = 0;
  bool stopping_ = false;
  bool noticeSeen_ = false;
  bool wasSuspended_ = false;
  bool penHeld_ = false;
  Screen lastKind_ = Screen::None;
  bool questionSeen_ = false;
};

std::vector<std::string> lines(const std::string& script) {
  std::vector<std::string> steps;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line, ';')) {
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) steps.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
  }
  return steps;
}

std::string joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const std::string& step : steps) {
    out += (out.empty() ? "" : "; ") + step;
  }
  return out;
}

RunResult replay(const std::vector<std::string>& steps, uint32_t seed) { return Player(seed, steps, 0).play(); }

// Cuts a failing sequence down to a few steps that still fail: drops ever
// smaller chunks while the rest still fails. Each try replays the game, so a
// long sequence is cut for a bounded time and the shortest found so far is
// reported, rather than the test running into its time-out with nothing said.
std::vector<std::string> shrink(std::vector<std::string> steps, uint32_t seed) {
  const auto started = std::chrono::steady_clock::now();
  const char* given = std::getenv("SALTRUN_SHRINK_SECONDS");
  const double budget = given ? std::atof(given) : 90.0;
  auto outOfTime = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= budget;
  };
  for (size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
    for (size_t at = 0; at < steps.size();) {
      if (outOfTime()) {
        std::printf("shrinking stopped after %.0f s at %zu steps\n", budget, steps.size());
        return steps;
      }
      std::vector<std::string> fewer(steps.begin(), steps.begin() + static_cast<ptrdiff_t>(at));
      fewer.insert(fewer.end(), steps.begin() + static_cast<ptrdiff_t>(std::min(at + chunk, steps.size())), steps.end());
      if (!fewer.empty() && !replay(fewer, seed).violation.empty()) {
        steps = std::move(fewer);
      } else {
        at += chunk;
      }
    }
    if (chunk == 1) break;
  }
  return steps;
}

// Sequences that once broke the game. Each is played with the checks of the
// random player; the reel sequence is the seed's.
struct Sequence {
  const char* what;
  float storedCredit;
  uint32_t storedSpins;
  float storedAverage;
  const char* steps;
};

const Sequence kSequences[] = {
    {"spins behind the options page after the focus returns", 500.0f, 0, 0.0f,
     "wait 600; tap NEW_GAME; wait 300; tap SPINS_FEWER; tap SPINS_FEWER; tap BET_MAX; wait 1600; tap OPTIONS; "
     "wait 300; blur; wait 100; focus; wait 6000; tap OPTIONS_BACK; wait 300"},
    {"spins with no bet after the statistics were reset", 500.0f, 0, 0.0f,
     "wait 600; tap NEW_GAME; wait 300; tap SPINS_MORE; tap SPINS_MORE; tap SPINS_MORE; tap SPINS_MORE; tap BET_MAX; "
     "wait 1600; tap BACK; wait 300; tap STATISTICS; wait 300; tap RESET; wait 100; tap STATISTICS_BACK; wait 300; "
     "tap RESUME; wait 300; blur; wait 100; focus; wait 6000"},
    {"credit after a bet above it", 0.25f, 10, 0.0f,
     "wait 600; tap NEW_GAME; wait 300; tap BET_ONE; wait 50; tap BET_ONE; wait 50; tap BET_ONE; wait 100"},
    {"average win over the stored spins", 500.0f, 100, 1.0f,
     "wait 600; tap NEW_GAME; wait 300; tap BET_ONE; tap SPIN; wait 3000; tap COIN_NEXT; wait 100; tap BET_ONE; "
     "tap SPIN; wait 3000"},
    {"focus returning with the menu and with the statistics page", 500.0f, 0, 0.0f,
     "wait 600; blur; wait 100; focus; wait 100; tap STATISTICS; wait 300; blur; wait 100; focus; wait 100"},
    {"NEW GAME with an online client left open", 500.0f, 0, 0.0f,
     "wait 600; tap NEW_GAME; wait 300; tap BACK; wait 300; client; tap NEW_GAME; wait 300; tap YES; wait 300"},
    // Found by the random player.
    {"RESET reached by a tap anywhere starts the books afresh", 500.0f, 0, 0.0f,
     "tap NEW_GAME; tap BET_MAX; wait 195; tap BACK; tap STATISTICS; tap 220 314"},
    {"a value changed after the screen was drawn thickened its box's edge", 500.0f, 0, 0.0f,
     "tap NEW_GAME; tap 100 310; wait 2022"},
    {"STOP SPIN drops the bet but CREDIT stayed net of it", 500.0f, 0, 0.0f,
     "wait 600; tap NEW_GAME; wait 300; tap SPINS_MORE; tap COLUMN_2; tap STOP_SPIN; wait 100"},
    {"the window closed while CHECK UPDATES waits for the server", 500.0f, 0, 0.0f,
     "wait 600; tap NEW_GAME; wait 300; tap OPTIONS; wait 300; tap 120 251; wait 300"},
    {"a new game screen where the one it replaced was", 500.0f, 0, 0.0f,
     "tap NEW_GAME; tap 58 13; tap 65 134; key 89; tap 62 305; wait 303"},
    {"a scroll arrow held down as the window hides", 500.0f, 0, 0.0f,
     "wait 600; tap HELP; wait 600; press HELP_RIGHT; wait 100; blur; wait 1000; focus; wait 500"},
    {"STOP SPIN held down as the window hides: the run went on spinning hidden", 500.0f, 0, 0.0f,
     "tap 74 145; tap SPINS_FEWER; tap BET_MAX; press STOP_SPIN; blur; wait 1944"},
};

TEST(GamePlayerTest, SequencesThatOnceBrokeTheGame) {
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.what);
    Player player(7, lines(sequence.steps), 0, [&sequence] {
      G2Options stored;
      stored.setCredit(sequence.storedCredit);
      stored.setSpinsPlayed(sequence.storedSpins);
      stored.setAverageWin(sequence.storedAverage);
      stored.loadOrSave(false);
    });
    RunResult result = player.play();
    EXPECT_EQ(result.violation, "") << sequence.steps;
  }
}

double playSeconds() {
  if (const char* minutes = std::getenv("SALTRUN_PLAY_MINUTES")) return std::atof(minutes) * 60.0;
  if (const char* seconds = std::getenv("SALTRUN_PLAY_SECONDS")) return std::atof(seconds);
  return 60.0;
}

// Rounds of at most Player::kRoundSteps steps, each from a fresh settings
// folder and its own seed (the first is the seed printed, the next ones
// follow from it), until the time is up.
TEST(GamePlayerTest, RandomPlayerFindsNothing) {
  uint32_t first = static_cast<uint32_t>(std::random_device{}());
  if (const char* fixed = std::getenv("SALTRUN_PLAY_SEED")) first = static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10));
  std::printf("random player: seed %u (SALTRUN_PLAY_SEED=%u replays it), %.0f s\n", first, first, playSeconds());
  std::fflush(stdout);
  const auto started = std::chrono::steady_clock::now();
  std::mt19937 seeds(first);
  uint32_t seed = first;
  RunResult result;
  size_t steps = 0;
  size_t rounds = 0;
  for (;;) {
    const double left =
        playSeconds() - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (left <= 0) break;
    result = Player(seed, {}, left).play();
    steps += result.stepsTaken;
    ++rounds;
    if (!result.violation.empty()) break;
    seed = static_cast<uint32_t>(seeds());
  }
  std::printf("random player: %zu steps in %zu rounds\n", steps, rounds);
  if (!result.violation.empty()) {
    std::printf("random player: round seed %u (SALTRUN_PLAY_SEED=%u replays it)\n", seed, seed);
    std::printf("random player: %s\nshrinking %zu steps...\n", result.violation.c_str(), result.steps.size());
    std::fflush(stdout);
    std::vector<std::string> shortest = shrink(result.steps, seed);
    ADD_FAILURE() << "seed " << seed << ": " << result.violation << "\nshortest sequence (" << shortest.size()
                  << " steps, seed " << seed << "): " << joined(shortest)
                  << "\nwhich fails with: " << replay(shortest, seed).violation;
  }
}

}  // namespace
