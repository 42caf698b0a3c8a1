// A screen made with a small stand-in for the application: it takes its skin,
// options and sounds from the ScreenContext it is given, without the game's
// application object (this test does not link it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/G2Options.h"
#include "game/SoundWrapper.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/WndOptions.h"
#include "graphics/PimSkinStore.h"
#include "online/UpdateSession.h"
#include "platform/backend.h"
#include "platform/resources.h"
#include "tests/support/TemporaryHome.h"
#include "ui/PimComponent.h"

namespace {

// Answers every ScreenContext call with fixed values. Only the skin, the options, the played
// sounds, the music and the quit flag keep state, and the test reads those after the screen has
// used them. The skin is loaded once, in the constructor, from the program's own resources.
class StandInContext : public ScreenContext {
public:
  StandInContext() { skin_.load(plat::findResource("SKINDAT", 102)); }

  // skinMain is const but returns a pointer the screen may change, which is why skin_ is mutable.
  PimSkinStore* skinMain() const override { return &skin_; }
  PimFont* font(const std::string&) const override { return nullptr; }
  // Each id gives a different, non-empty string ("text 7" for id 7), so a screen that asks for
  // text gets something without the game's string table.
  std::wstring tableText(unsigned id) const override { return L"text " + std::to_wstring(id); }
  HINSTANCE instance() const override { return nullptr; }
  // Only the effect index is recorded; the second argument is dropped. The test compares this list
  // with the single click it expects.
  void play(int index, int) override { played.push_back(index); }
  PimSoundFragmentLoop* music() const override { return music_; }
  void setMusic(PimSoundFragmentLoop* music) override { music_ = music; }
  G2Options& options() override { return options_; }
  G2Game* game() const override { return nullptr; }
  void setGame(G2Game*) override {}
  WndMainMenu* mainMenu() const override { return nullptr; }
  void setMainMenu(WndMainMenu*) override {}
  WndGame* gameScreen() const override { return nullptr; }
  void setGameScreen(WndGame*) override {}
  void retireSplash() override {}
  // requestQuit and closing share the quit flag, so a screen that asks to quit sees itself
  // closing.
  void requestQuit() override { quit = true; }
  bool closing() const override { return quit; }
  UpdateSession& updateSession() override { return session_; }
  const minisign::PublicKey* updateKey() const override { return nullptr; }

  std::vector<int> played;
  bool quit = false;

private:
  // Mutable so that the const skinMain can hand out a non-const pointer.
  mutable PimSkinStore skin_;
  G2Options options_;
  PimSoundFragmentLoop* music_ = nullptr;
  UpdateSession session_;
};

TEST(ScreenContext, TheOptionsScreenTakesSkinOptionsAndSoundsFromItsContext) {
  // The headless backend is chosen before the context loads its skin or the screen is built.
  plat::selectBackend(plat::Backend::Headless);
  // The options saved below, and read back by a fresh record, go into this temporary folder.
  saltrun_testing::TemporaryHome home;
  StandInContext context;
  ASSERT_NE(context.skinMain()->getImage("wndOptionsSoundVolume"), nullptr) << "the test's skin did not load";
  // The switches are set before the screen is built, so its constructor must read them from the
  // context: sound 0, music 1.
  context.options().setSoundOn(0);
  context.options().setMusicOn(1);

  WndOptions screen(context, nullptr);
  EXPECT_EQ(screen.soundSwitch(), 0);
  EXPECT_EQ(screen.musicSwitch(), 1);
  // The note stays hidden while sound is off.
  EXPECT_EQ(screen.findComponent(WndOptions::kNote1)->isVisible(), 0u);
  // Laid out from the context's skin.
  RECT thumb = WndCompositor::skinRect(context, "wndOptionsSoundVolume");
  // A non-empty rectangle shows the skin entry was found, so the equal left edges below cannot
  // come from two zero rectangles.
  EXPECT_GT(thumb.right, thumb.left);
  EXPECT_EQ(screen.findComponent(WndOptions::kVolume)->getBounds()->left, thumb.left);

  // Turning sound from 0 to 1 plays exactly one click through the context, stores 1 in the
  // context's options and shows the note.
  screen.soundToggled();
  EXPECT_EQ(context.played, std::vector<int>{SoundWrapper::EFFECT_CLICK});
  EXPECT_EQ(context.options().soundOn(), 1);
  EXPECT_EQ(screen.findComponent(WndOptions::kNote1)->isVisible(), 1u);
  // Saved through the context's options: a fresh record reads it back.
  G2Options stored;
  // loadOrSave(true) reads what is saved. Both switches read back as 1, so the toggle was written
  // through the context's own options, music included.
  stored.loadOrSave(true);
  EXPECT_EQ(stored.soundOn(), 1);
  EXPECT_EQ(stored.musicOn(), 1);
}

}  // namespace
