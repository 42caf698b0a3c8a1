// The game, headless, as a program of its own for the update tests that need
// a whole process (to kill it, or to see it close itself): it trusts the TEST
// key, talks to the server on the loopback port it is given, and a timer
// plays the user: OPTIONS, CHECK UPDATES, then every box is answered and
// reported on standard output, one line each:
//   box <button set> <text>      a box came up or its text changed
//   download-from <part>         the download starts with this part
//   parts <n>                    n parts are written
//   end closed-by-game           the game closed itself (after install)
//   end conversation-over        the check ended; the driver closed the game
//   end timed-out                two minutes went by; the driver closed the game
//
// online_update_game <port> [yes|no] [builtin-key]
// With builtin-key the game keeps the key it was built with (a default build
// has none) instead of trusting the TEST key.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "game/G2App.h"
#include "game/G2Options.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndIUpdate.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndOptions.h"
#include "game/screens/WndSplash.h"
#include "online/Minisign.h"
#include "platform/backend.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/unicode.h"
#include "shell/PimMain.h"
#include "ui/AppText.h"

namespace {

int instanceHandle;
constexpr uint32_t kTimer = 0x76;
bool acceptOffer = true;
bool testKey = true;

enum class Stage { Menu, Options, Talking, Over };
Stage stage = Stage::Menu;
const void* lastBox = nullptr;
std::wstring lastText;
bool answered = false;
bool reportedDownload = false;
uint32_t reportedParts = 0;
// However the server behaves, the driver ends within this much real time.
constexpr auto kRealLimit = std::chrono::seconds(120);
std::chrono::steady_clock::time_point started;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

PimCompositor* top(G2App* app) {
  auto* screen = dynamic_cast<PimCompositor*>(app->currentScreen());
  while (screen && screen->overlay()) {
    screen = screen->overlay();
  }
  return screen;
}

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

void answer(RWMessageBox* box, const std::wstring& text) {
  switch (box->buttonSet()) {
    case RWMessageBox::YesNo:
      tap(box->findComponent(acceptOffer ? RWMessageBox::IdYes : RWMessageBox::IdNo));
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

void drive(PimApp* self, uint32_t, uint32_t) {
  auto* app = static_cast<G2App*>(self);
  // A little real time per look, so that the virtual clock does not race
  // the real server far ahead.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (stage != Stage::Over && std::chrono::steady_clock::now() - started > kRealLimit) {
    stage = Stage::Over;
    say("end timed-out");
    plat::injectClose();
    return;
  }
  PimCompositor* screen = top(app);
  if (WndIUpdate* update = app->update()) {
    if (!reportedDownload) {
      reportedDownload = true;
      reportedParts = update->partsWritten();
      say("download-from " + std::to_string(update->partsWritten() + 1));
    } else if (update->partsWritten() != reportedParts) {
      reportedParts = update->partsWritten();
      say("parts " + std::to_string(reportedParts));
    }
  }
  switch (stage) {
    case Stage::Menu:
      if (app->mainMenu() && screen == app->mainMenu()) {
        tap(app->mainMenu()->findComponent(WndMainMenu::kOptions));
        stage = Stage::Options;
      }
      return;
    case Stage::Options:
      if (auto* options = dynamic_cast<WndOptions*>(screen)) {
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
          say("box " + std::to_string(box->buttonSet()) + " " + oneLine(text));
        }
        if (!answered) {
          answer(box, text);
        }
      } else if (dynamic_cast<WndOptions*>(screen) && !app->netClient()) {
        stage = Stage::Over;
        say("end conversation-over");
        plat::injectClose();
      }
      return;
    case Stage::Over:
      return;
  }
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

PimApp* createGame() {
  auto* app = new G2App;
  if (!testKey) {
    return app;
  }
  if (auto key = minisign::parsePublicKey(readFile(SALTRUN_TEST_UPDATE_KEY))) {
    app->setUpdateKey(*key);
  }
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: online_update_game <port> [yes|no] [builtin-key]\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  acceptOffer = argc < 3 || std::strcmp(argv[2], "no") != 0;
  testKey = argc < 4 || std::strcmp(argv[3], "builtin-key") != 0;

  plat::selectBackend(plat::Backend::Headless);
  plat::setMemoryStatus(plat::MemoryStatus{10, 1u << 30, 512u << 20, 1u << 30, 1u << 30, 1u << 30, 1u << 30});
  WndSplash::resetRun();
  WndMainMenu::resetRun();
  WndGame::resetRun();
  {
    // Loopback only, quiet, and a few quick reconnects.
    G2Options options;
    options.loadOrSave(true);
    options.setSoundOn(0);
    options.setMusicOn(0);
    NetClientParams& connection = options.connection();
    std::memset(&connection, 0, sizeof connection);
    std::strcpy(connection.dns, "127.0.0.1");
    std::strcpy(connection.ip, "127.0.0.1");
    std::strcpy(connection.browseUrl, "127.0.0.1");
    connection.port = static_cast<uint32_t>(port) | (static_cast<uint32_t>(port) << 16);
    connection.reconnectCount = 3;
    connection.reconnectDelay = 200;
    options.loadOrSave(false);
  }

  pimRegisterAppFactory(createGame);
  if (!pimStartApplication(&instanceHandle, nullptr)) {
    say("end not-started");
    return 1;
  }
  G2App* app = g2App();
  started = std::chrono::steady_clock::now();
  app->setAppTimer(kTimer, 20, drive);
  app->run();
  pimFinishApplication();
  if (stage != Stage::Over) {
    say("end closed-by-game");
  }
  return 0;
}
