/*
 * Plays the headless game's user from a 20 ms app timer. Each tick looks at the topmost screen and
 * moves a stage machine from the main menu to help or options, then through the update
 * conversation's message boxes, tapping buttons by injecting pen presses at their centres. Every
 * observation goes out through plan.report, and finish marks the run over and injects a close,
 * which ends app->run() inside runDrivenGame. The stage, the last box seen and the download
 * progress persist between ticks, so each box, text change or part count is reported once.
 */
#include "tests/support/GameDriver.h"

#include <cwctype>
#include <thread>
#include <utility>

#include "game/G2App.h"
#include "game/screens/HelpBox.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndHelp.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndOptions.h"
#include "game/screens/WndSplash.h"
#include "online/UpdateDownload.h"
#include "online/UpdateSession.h"
#include "platform/backend.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/unicode.h"
#include "shell/PimMain.h"
#include "ui/AppMessageBox.h"
#include "ui/AppText.h"

namespace {

int instanceHandle;
constexpr uint32_t kTimer = 0x76;

// The game calls back through plain functions: the plan and the driver's
// state live here for the one run a process makes.
GameDriverPlan plan;
enum class Stage { Menu, Screen, Talking, Over };
Stage stage = Stage::Menu;
const void* lastBox = nullptr;
std::wstring lastText;
bool answered = false;
bool reportedDownload = false;
uint32_t reportedParts = 0;
std::chrono::steady_clock::time_point started;

// Follows the overlay chain so that a box shown over a screen is what the driver sees; null when
// the current screen is not a compositor.
PimCompositor* top(G2App* app) {
  auto* screen = dynamic_cast<PimCompositor*>(app->currentScreen());
  while (screen && screen->overlay()) {
    screen = screen->overlay();
  }
  return screen;
}

// Presses and releases at the element's centre, like a pen tap; a missing element is ignored.
void tap(PimElement* element) {
  if (!element) {
    return;
  }
  POINT at{};
  element->getScreenPos(&at);
  at.x += element->getWidth() / 2;
  at.y += element->getHeight() / 2;
  plat::injectPen(WM_LBUTTONDOWN, at.x, at.y);
  plat::injectPen(WM_LBUTTONUP, at.x, at.y);
}

// Escapes newlines as \n so that each box text stays on one report line.
std::string oneLine(const std::wstring& text) {
  std::string out;
  for (char c : plat::wideToUtf8(text)) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The number after "build " on the help screen's first page.
std::string buildOnHelpPage(WndHelp* help) {
  for (const auto& line : help->helpBox()->bodyLines()) {
    for (const auto& range : line->ranges) {
      size_t at = range->text.find(L"build ");
      if (at == std::wstring::npos) {
        continue;
      }
      std::wstring digits;
      // Starts just past the six characters of "build ", e.g. "build 812 beta" yields "812"; a
      // range with no digits there is skipped, and the search goes on.
      for (size_t i = at + 6; i < range->text.size() && std::iswdigit(range->text[i]); ++i) {
        digits += range->text[i];
      }
      if (!digits.empty()) {
        return plat::wideToUtf8(digits);
      }
    }
  }
  return "none";
}

void answer(RWMessageBox* box, const std::wstring& text) {
  switch (box->buttonSet()) {
    case RWMessageBox::YesNo:
      tap(box->findComponent(plan.acceptOffer ? RWMessageBox::IdYes : RWMessageBox::IdNo));
      break;
    case RWMessageBox::Ok:
    case RWMessageBox::OkAtYes:
      tap(box->findComponent(RWMessageBox::IdOk));
      break;
    case RWMessageBox::RetryCancel:
      // The cellular question has no text: go on. A failure: give up.
      tap(box->findComponent(text.empty() ? RWMessageBox::IdRetry : RWMessageBox::IdCancel));
      break;
    // Any other button set leaves answered false, so the box is looked at again on the next tick.
    default:  // the box waiting for the server
      return;
  }
  answered = true;
}

void finish(const std::string& how) {
  // Setting Over first makes later ticks do nothing while the close is handled.
  stage = Stage::Over;
  plan.report("end " + how);
  plat::injectClose();
}

void reportDownload(G2App* app) {
  const UpdateDownload* download = app->updateSession().download();
  if (!download) {
    return;
  }
  const uint32_t parts = download->record().partsWritten;
  if (!reportedDownload) {
    reportedDownload = true;
    reportedParts = parts;
    // The first report names the part the download goes on from: with 3 parts written it reports
    // download-from 4; after that a report comes only when the count changes.
    plan.report("download-from " + std::to_string(parts + 1));
  } else if (parts != reportedParts) {
    reportedParts = parts;
    plan.report("parts " + std::to_string(reportedParts));
  }
}

void drive(PimApp* self, uint32_t, uint32_t) {
  auto* app = static_cast<G2App*>(self);
  // A little real time per look, so that the virtual clock does not race
  // the real server far ahead.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The real-time limit is checked on every tick before anything else, so a stuck conversation
  // still ends.
  if (stage != Stage::Over && std::chrono::steady_clock::now() - started > plan.realLimit) {
    finish("timed-out");
    return;
  }
  PimCompositor* screen = top(app);
  if (plan.reportDownload) {
    reportDownload(app);
  }
  const bool helpPath = plan.path == GameDriverPlan::Path::Help;
  switch (stage) {
    case Stage::Menu:
      if (app->mainMenu() && screen == app->mainMenu()) {
        tap(app->mainMenu()->findComponent(helpPath ? WndMainMenu::kHelp : WndMainMenu::kOptions));
        stage = Stage::Screen;
      }
      return;
    case Stage::Screen:
      if (auto* help = dynamic_cast<WndHelp*>(screen); help && helpPath) {
        plan.report("help " + buildOnHelpPage(help));
        finish("help");
      } else if (auto* options = dynamic_cast<WndOptions*>(screen); options && !helpPath) {
        tap(options->findComponent(WndOptions::kUpdate));
        stage = Stage::Talking;
      }
      return;
    case Stage::Talking:
      if (auto* box = dynamic_cast<RWMessageBox*>(screen)) {
        auto* label = dynamic_cast<AppText*>(box->findComponent(AppMessageBox::kTextId));
        std::wstring text = label ? label->text() : std::wstring();
        // A box is reported and answered again only when it is a different box or its text
        // changed; otherwise each box gets one answer.
        if (box != lastBox || text != lastText) {
          lastBox = box;
          lastText = text;
          answered = false;
          plan.report("box " + std::to_string(box->buttonSet()) + " " + oneLine(text));
        }
        if (!answered) {
          answer(box, text);
        }
      } else if (dynamic_cast<WndOptions*>(screen) && !app->updateSession().connected()) {
        finish("conversation-over");
      }
      return;
    case Stage::Over:
      return;
  }
}

PimApp* createGame() {
  auto* app = new G2App;
  if (plan.updateKey) {
    app->setUpdateKey(*plan.updateKey);
  }
  return app;
}

}  // namespace

int runDrivenGame(GameDriverPlan driverPlan) {
  plan = std::move(driverPlan);
  // The headless backend, a fixed memory status and reset per-run screen state are all set before
  // beforeStart and the game start.
  plat::selectBackend(plat::Backend::Headless);
  plat::setMemoryStatus(plat::MemoryStatus{10, 1u << 30, 512u << 20, 1u << 30, 1u << 30, 1u << 30, 1u << 30});
  WndSplash::resetRun();
  WndMainMenu::resetRun();
  WndGame::resetRun();
  if (plan.beforeStart) {
    plan.beforeStart();
  }

  pimRegisterAppFactory(createGame);
  if (!pimStartApplication(&instanceHandle, nullptr)) {
    plan.report("end not-started");
    return 1;
  }
  G2App* app = g2App();
  started = std::chrono::steady_clock::now();
  // Starting the clock just before the timer is armed measures realLimit from the start of the run
  // loop.
  app->setAppTimer(kTimer, 20, drive);
  app->run();
  pimFinishApplication();
  // If the loop ended without finish, the game closed itself.
  if (stage != Stage::Over) {
    plan.report("end closed-by-game");
  }
  return 0;
}
