// The game, headless, playing its user for the update loop: started through
// the launcher (so with no command line), it learns what to do from the
// environment and appends what it saw to a report file, one line each:
//   SALTRUN_LOOP_MODE=update   OPTIONS, CHECK UPDATES, every offer accepted:
//                                box <button set> <text>
//                                end closed-by-game | conversation-over | timed-out
//   SALTRUN_LOOP_MODE=help     HELP, then the build the first page names:
//                                help <build>
//                                end help
// SALTRUN_LOOP_REPORT names the report file. It trusts the TEST update key.
// Built twice, as build 31 and as build 32: only the string table differs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <thread>

#include "game/G2App.h"
#include "game/screens/HelpBox.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndHelp.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndOptions.h"
#include "game/screens/WndSplash.h"
#include "online/Minisign.h"
#include "platform/backend.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/unicode.h"
#include "shell/PimMain.h"
#include "ui/AppMessageBox.h"
#include "ui/AppText.h"

namespace {

int instanceHandle;
constexpr uint32_t kTimer = 0x77;
// Whatever the server does, the game ends within this much real time.
constexpr auto kRealLimit = std::chrono::seconds(150);

enum class Stage { Menu, Screen, Talking, Over };
Stage stage = Stage::Menu;
bool helpMode = false;
std::string reportPath;
const void* lastBox = nullptr;
std::wstring lastText;
bool answered = false;
std::chrono::steady_clock::time_point started;

void report(const std::string& line) {
  if (FILE* file = std::fopen(reportPath.c_str(), "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

PimCompositor* top(G2App* app) {
  auto* screen = dynamic_cast<PimCompositor*>(app->currentScreen());
  while (screen && screen->overlay()) screen = screen->overlay();
  return screen;
}

void tap(PimElement* element) {
  if (!element) return;
  POINT at{};
  element->getScreenPos(&at);
  at.x += element->getWidth() / 2;
  at.y += element->getHeight() / 2;
  plat::injectPen(WM_LBUTTONDOWN, at.x, at.y);
  plat::injectPen(WM_LBUTTONUP, at.x, at.y);
}

std::string oneLine(const std::wstring& text) {
  std::string out;
  for (char c : plat::wideToUtf8(text)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// The number after "build " on the help screen's first page.
std::string buildOnHelpPage(WndHelp* help) {
  for (const auto& line : help->helpBox()->bodyLines()) {
    for (const auto& range : line->ranges) {
      size_t at = range->text.find(L"build ");
      if (at == std::wstring::npos) continue;
      std::wstring digits;
      for (size_t i = at + 6; i < range->text.size() && std::iswdigit(range->text[i]); ++i) digits += range->text[i];
      if (!digits.empty()) return plat::wideToUtf8(digits);
    }
  }
  return "none";
}

void answer(RWMessageBox* box, const std::wstring& text) {
  switch (box->buttonSet()) {
    case RWMessageBox::YesNo:
      tap(box->findComponent(RWMessageBox::IdYes));
      break;
    case RWMessageBox::Ok:
    case RWMessageBox::OkAtYes:
      tap(box->findComponent(RWMessageBox::IdOk));
      break;
    case RWMessageBox::RetryCancel:
      // The cellular question has no text: go on. A failure: give up.
      tap(box->findComponent(text.empty() ? RWMessageBox::IdRetry : RWMessageBox::IdCancel));
      break;
    default:  // the box waiting for the server
      return;
  }
  answered = true;
}

void finish(const std::string& how) {
  stage = Stage::Over;
  report("end " + how);
  plat::injectClose();
}

void drive(PimApp* self, uint32_t, uint32_t) {
  auto* app = static_cast<G2App*>(self);
  // A little real time per look, so the virtual clock does not race the
  // real server far ahead.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (stage != Stage::Over && std::chrono::steady_clock::now() - started > kRealLimit) {
    finish("timed-out");
    return;
  }
  PimCompositor* screen = top(app);
  switch (stage) {
    case Stage::Menu:
      if (app->mainMenu() && screen == app->mainMenu()) {
        tap(app->mainMenu()->findComponent(helpMode ? WndMainMenu::kHelp : WndMainMenu::kOptions));
        stage = Stage::Screen;
      }
      return;
    case Stage::Screen:
      if (auto* help = dynamic_cast<WndHelp*>(screen); help && helpMode) {
        report("help " + buildOnHelpPage(help));
        finish("help");
      } else if (auto* options = dynamic_cast<WndOptions*>(screen); options && !helpMode) {
        tap(options->findComponent(WndOptions::kUpdate));
        stage = Stage::Talking;
      }
      return;
    case Stage::Talking:
      if (auto* box = dynamic_cast<RWMessageBox*>(screen)) {
        auto* label = dynamic_cast<AppText*>(box->findComponent(AppMessageBox::kTextId));
        std::wstring text = label ? label->text() : std::wstring();
        if (box != lastBox || text != lastText) {
          lastBox = box;
          lastText = text;
          answered = false;
          report("box " + std::to_string(box->buttonSet()) + " " + oneLine(text));
        }
        if (!answered) answer(box, text);
      } else if (dynamic_cast<WndOptions*>(screen) && !app->netClient()) {
        finish("conversation-over");
      }
      return;
    case Stage::Over:
      return;
  }
}

PimApp* createGame() {
  auto* app = new G2App;
  if (auto key = minisign::parsePublicKey(SALTRUN_LOOP_TEST_KEY)) app->setUpdateKey(*key);
  return app;
}

}  // namespace

int main() {
  const char* mode = std::getenv("SALTRUN_LOOP_MODE");
  const char* path = std::getenv("SALTRUN_LOOP_REPORT");
  if (!mode || !path) {
    std::fprintf(stderr, "loop game: SALTRUN_LOOP_MODE and SALTRUN_LOOP_REPORT must be set\n");
    return 2;
  }
  helpMode = std::string(mode) == "help";
  reportPath = path;
  plat::selectBackend(plat::Backend::Headless);
  plat::setMemoryStatus(plat::MemoryStatus{10, 1u << 30, 512u << 20, 1u << 30, 1u << 30, 1u << 30, 1u << 30});
  WndSplash::resetRun();
  WndMainMenu::resetRun();
  WndGame::resetRun();
  pimRegisterAppFactory(createGame);
  if (!pimStartApplication(&instanceHandle, nullptr)) {
    report("end not-started");
    return 1;
  }
  G2App* app = g2App();
  started = std::chrono::steady_clock::now();
  app->setAppTimer(kTimer, 20, drive);
  app->run();
  pimFinishApplication();
  if (stage != Stage::Over) report("end closed-by-game");
  return 0;
}
