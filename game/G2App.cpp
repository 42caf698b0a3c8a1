/*
 * Drives the game application through the shell's life cycle. configure fills in the window
 * settings and the application information. initialize checks free memory and the display, then
 * builds the painter, splash, sound set, both skin containers, fonts, loaded options and game
 * object. shutdown saves the options and deletes what the fields still hold. Screens take
 * resources through the accessors and hand objects back through the setters, and a splash that
 * retires itself is deleted later from onIdle.
 */
#include "game/G2App.h"

#include <cstdio>
#include <cwchar>

#include "game/G2Game.h"
#include "game/G2Painter.h"
#include "game/GameVersion.h"
#include "game/GameFonts.h"
#include "game/SoundWrapper.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndSplash.h"
#include "graphics/PimFontBuffer.h"
#include "graphics/PimFontTable.h"
#include "graphics/PimSkinStore.h"
#include "online/UpdateSession.h"
#include "online/UpdateVerifier.h"
#include "platform/display.h"
#include "platform/resources.h"
#include "platform/system.h"
#include "platform/window.h"
#include "sound/PimSoundFragmentLoop.h"

namespace {

constexpr UINT kStopIcon = 0x10;
constexpr size_t kTextBuffer = 100;

const char kLowMemoryText[] =
    "There is not enough memory to launch the application!\r\n Needs at least 4.5Mb to run\r\nPlease, free "
    "storage and try again.";

}  // namespace

// Null when the running application is not a G2App, since the dynamic_cast then fails.
G2App* g2App() { return dynamic_cast<G2App*>(pimApp()); }

G2App::G2App() : updateSession_(std::make_unique<UpdateSession>()) {}

G2App::~G2App() = default;

const minisign::PublicKey* G2App::updateKey() const {
  // A key set by setUpdateKey takes precedence; null means no key is available at all.
  if (testUpdateKey_) {
    return &*testUpdateKey_;
  }
  return hasBuiltInUpdateKey() ? &builtInUpdateKey() : nullptr;
}

std::wstring G2App::text(unsigned id) {
  std::wstring value = widen(plat::loadString(id));
  // Cut to 99 units, a 100-unit buffer less its terminator: a 150-unit entry returns only its
  // first 99.
  if (value.size() >= kTextBuffer) {
    value.resize(kTextBuffer - 1);
  }
  return value;
}

PimFont* G2App::font(const std::string& name) const { return fonts_ ? fonts_->findFont(name) : nullptr; }

void G2App::play(int index, int mode) {
  // Counted before the sound set is checked, so requests register even without sound; indexes
  // outside 0..15 are not counted but are still passed on.
  if (index >= 0 && index < static_cast<int>(effectRequests_.size())) {
    ++effectRequests_[static_cast<size_t>(index)];
  }
  if (!sounds_) {
    return;
  }
  if (mode == 1) {
    sounds_->playEffectWait(index);
  } else if (mode == 2) {
    sounds_->queueEffect(index);
  } else {
    sounds_->playEffect(index);
  }
}

void G2App::configure(PimWindowSettings& settings, PimAppInfo& info) {
  // Kept in fields because settings receives only pointers into them, which must outlive this
  // call.
  title_ = text(1);
  className_ = text(2);
  settings.x = 0;
  settings.y = 0;
  settings.width = 240;
  settings.height = 320;
  settings.designOrientation = 0;
  settings.allowMultipleInstances = false;
  settings.title = title_.c_str();
  settings.className = className_.c_str();
  std::swprintf(info.name, sizeof info.name / sizeof info.name[0], L"%ls", title_.c_str());
  std::swprintf(info.buildDate, sizeof info.buildDate / sizeof info.buildDate[0], L"%s", __DATE__);
  info.major = SALTRUN_GAME_VERSION_MAJOR;
  info.minor = SALTRUN_GAME_VERSION_MINOR;
  info.release = SALTRUN_GAME_VERSION_RELEASE;
  info.build = static_cast<uint32_t>(std::wcstol(text(3).c_str(), nullptr, 10));
}

void G2App::initialize(const PimDisplayProperties& display) {
  PimMemoryStatus memory;
  pimQueryMemoryStatus(memory);
  // None of the objects initialize builds exist yet, so destroying the window is the whole
  // cleanup; startedShort_ later stops shutdown from saving default options over the stored ones.
  if (memory.availablePhysical < kRequiredMemory) {
    startedShort_ = true;
    plat::messageBox(mainWindow(), kLowMemoryText, "Reelwork", kStopIcon);
    plat::destroyWindow(mainWindow());
    return;
  }
  if (!plat::gxBeginDraw()) {
    // The platform said why; the status tells whoever started us.
    std::fprintf(stderr, "saltrun: cannot run without a display\n");
    setExitCode(1);
    startedShort_ = true;
    plat::destroyWindow(mainWindow());
    return;
  }
  setPainter(new G2Painter(display, windowSettings().width, windowSettings().height, designOrientation()));

  // The splash has its own skin and paints its progress while the rest loads.
  splash_ = new WndSplash(*this);
  splash_->show();

  // The lambda reads options_ at each call, so the switch loaded below and any later change both
  // take effect.
  sounds_ = new SoundWrapper(instance(), [this] { return options_.soundOn() != 0; });

  // Fonts are cut from images in this skin, so it must be loaded before the font loop.
  skinMain_ = new PimSkinStore();
  skinMain_->setDeferredConversion(false);
  skinMain_->load(instance(), kSkinMain);
  skinReels_ = new PimSkinStore();
  skinReels_->load(instance(), kSkinReels);

  fonts_ = new PimFontTable();
  for (const GameFont& entry : kGameFonts) {
    COLORREF key = 0xFFFFFFFF;
    skinMain_->getColorKey(entry.keyEntry, key);
    fonts_->addFont(entry.name, std::make_unique<PimFontBuffer>(skinMain_->getImage(entry.name),
                                                                std::wstring_view(widen(entry.alphabet)),
                                                                entry.separator, key));
  }

  // Loaded before the game is built, because startingProperties reads the stored credit and
  // statistics.
  options_.loadOrSave(true);

  delete game_;
  game_ = new G2Game(G2Game::startingProperties(options_));
}

void G2App::retireSplash() {
  // Only one retired splash is held; an earlier one still waiting is deleted now.
  delete retiredSplash_;
  retiredSplash_ = splash_;
  splash_ = nullptr;
}

bool G2App::onIdle(uint32_t) {
  // Deleted only after it has stopped being the current screen, once its own handler has returned.
  if (retiredSplash_ && currentScreen() != static_cast<PimReceiver*>(retiredSplash_)) {
    delete retiredSplash_;
    retiredSplash_ = nullptr;
  }
  return false;
}

bool G2App::closing() const { return closing_ || !plat::isWindow(mainWindow()); }

void G2App::requestQuit() {
  closing_ = true;
  pimRequestClose();
  setCurrentScreen(nullptr);
}

void G2App::shutdown() {
  updateSession_->close();
  // After the low-memory exit the options hold only their defaults, which
  // must not overwrite the stored record.
  if (!startedShort_) {
    options_.loadOrSave(false);
  }
  delete skinMain_;
  skinMain_ = nullptr;
  delete skinReels_;
  skinReels_ = nullptr;
  // A screen that is still current is only forgotten, not deleted; each field is cleared either
  // way, and the generic lambda serves all three screen pointer types.
  PimCompositor* current = dynamic_cast<PimCompositor*>(currentScreen());
  auto release = [current](auto*& screen) {
    if (screen && static_cast<PimCompositor*>(screen) != current) {
      delete screen;
    }
    screen = nullptr;
  };
  release(mainMenu_);
  release(splash_);
  release(retiredSplash_);
  release(gameScreen_);
  delete game_;
  game_ = nullptr;
  delete music_;
  music_ = nullptr;
  delete fonts_;
  fonts_ = nullptr;
  delete sounds_;
  sounds_ = nullptr;
}
