// G2App: the game's application object. It configures the main window,
// checks that enough memory is free, creates everything the game needs
// (painter, splash, sound set, skin containers, fonts, options, game object)
// and releases it all at shutdown. It is the screens' ScreenContext: they
// reach it only through that interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/G2Options.h"
#include "game/screens/ScreenContext.h"
#include "online/Minisign.h"
#include "shell/PimApp.h"

class G2Game;
class PimCompositor;
class PimFont;
class PimFontTable;
class PimSkinStore;
class PimSoundFragmentLoop;
class SoundWrapper;
class UpdateSession;
class WndGame;
class WndMainMenu;
class WndSplash;

class G2App : public PimApp, public ScreenContext {
public:
  // Less free physical memory than this and the game does not start.
  static constexpr uint32_t kRequiredMemory = 4718592;
  static constexpr int kSkinMain = 102;
  static constexpr int kSkinReels = 131;

  G2App();
  ~G2App() override;

  void configure(PimWindowSettings& settings, PimAppInfo& info) override;
  void initialize(const PimDisplayProperties& display) override;
  void shutdown() override;
  // Deletes screens retired from inside their own handlers.
  bool onIdle(uint32_t count) override;

  PimSkinStore* skinMain() const override { return skinMain_; }
  PimSkinStore* skinReels() const { return skinReels_; }
  WndSplash* splash() const { return splash_; }
  WndMainMenu* mainMenu() const override { return mainMenu_; }
  WndGame* gameScreen() const override { return gameScreen_; }
  G2Game* game() const override { return game_; }
  SoundWrapper* sounds() const { return sounds_; }
  G2Options& options() override { return options_; }
  PimSoundFragmentLoop* music() const override { return music_; }
  PimFontTable* fonts() const { return fonts_; }
  // The font of that name, or null.
  PimFont* font(const std::string& name) const override;

  void setMainMenu(WndMainMenu* menu) override { mainMenu_ = menu; }
  void setGameScreen(WndGame* screen) override { gameScreen_ = screen; }
  void setGame(G2Game* game) override { game_ = game; }
  void setMusic(PimSoundFragmentLoop* music) override { music_ = music; }
  // The splash hands over: it is deleted once its own handler has returned.
  void retireSplash() override;
  // Whether initialize stopped at the memory check.
  bool startedShort() const { return startedShort_; }
  // Whether the game is ending: the close request has been made or the main
  // window is gone (closed under a modal screen or box).
  bool closing() const override;
  // Asks the shell to close the window and makes no screen current; the
  // screen that was current stays owned by its field.
  void requestQuit() override;

  // The update check the options screen shows.
  UpdateSession& updateSession() override { return *updateSession_; }

  // The key update packages must be signed with: the one built into the
  // program, unless a test program that links the game chose another.
  const minisign::PublicKey* updateKey() const override;
  void setUpdateKey(const minisign::PublicKey& key) { testUpdateKey_ = key; }

  // Sound effect `index` through the sound set: 0 plays, 1 waits, 2 queues.
  void play(int index, int mode = 0) override;

  // How often each effect was asked for (for tests), by effect number.
  uint32_t effectRequests(int index) const {
    return index >= 0 && index < 16 ? effectRequests_[static_cast<size_t>(index)] : 0;
  }

  // String-table entry `id` as wide text (at most 99 characters).
  static std::wstring text(unsigned id);
  std::wstring tableText(unsigned id) const override { return text(id); }
  HINSTANCE instance() const override { return PimApp::instance(); }

private:
  PimSkinStore* skinMain_ = nullptr;
  PimSkinStore* skinReels_ = nullptr;
  WndSplash* splash_ = nullptr;
  WndMainMenu* mainMenu_ = nullptr;
  WndGame* gameScreen_ = nullptr;
  G2Game* game_ = nullptr;
  SoundWrapper* sounds_ = nullptr;
  G2Options options_;
  PimFontTable* fonts_ = nullptr;
  PimSoundFragmentLoop* music_ = nullptr;
  WndSplash* retiredSplash_ = nullptr;
  std::wstring title_;
  std::wstring className_;
  std::array<uint32_t, 16> effectRequests_{};
  bool startedShort_ = false;
  bool closing_ = false;
  std::unique_ptr<UpdateSession> updateSession_;
  std::optional<minisign::PublicKey> testUpdateKey_;
};

// The application as the game's: null when another application runs.
G2App* g2App();
