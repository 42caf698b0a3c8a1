// What a screen needs from the application: the artwork, fonts and strings,
// the sounds and music, the options and the game, the way to the other
// screens and the update check. Every screen and the game's message box get
// it when they are made; the application implements it, and a test can make
// screens with a small stand-in.
#pragma once

#include <string>

#include "online/Minisign.h"
#include "platform/wintypes.h"

class G2Game;
class G2Options;
class PimFont;
class PimSkinStore;
class PimSoundFragmentLoop;
class UpdateSession;
class WndGame;
class WndMainMenu;

class ScreenContext {
public:
  // The main skin (pictures, positions, colour keys), or null.
  virtual PimSkinStore* skinMain() const = 0;
  // The font of that name, or null.
  virtual PimFont* font(const std::string& name) const = 0;
  // String-table entry `id` as wide text (at most 99 characters).
  virtual std::wstring tableText(unsigned id) const = 0;
  // The program's module: where screens load their own resources from.
  virtual HINSTANCE instance() const = 0;

  // Sound effect `index` through the sound set: 0 plays, 1 waits, 2 queues.
  virtual void play(int index, int mode = 0) = 0;
  // The background music loop; the context does not own what is set.
  virtual PimSoundFragmentLoop* music() const = 0;
  virtual void setMusic(PimSoundFragmentLoop* music) = 0;

  virtual G2Options& options() = 0;
  // The game being played, or null; setGame does not delete the old one.
  virtual G2Game* game() const = 0;
  virtual void setGame(G2Game* game) = 0;

  // Navigation: the screens that outlive one another.
  virtual WndMainMenu* mainMenu() const = 0;
  virtual void setMainMenu(WndMainMenu* menu) = 0;
  virtual WndGame* gameScreen() const = 0;
  virtual void setGameScreen(WndGame* screen) = 0;
  // The splash hands over: it is deleted once its own handler has returned.
  virtual void retireSplash() = 0;
  // Asks to close the game; no screen is current afterwards.
  virtual void requestQuit() = 0;
  // Whether the game is ending.
  virtual bool closing() const = 0;

  // The update check and the key its packages must be signed with (null:
  // the build trusts none).
  virtual UpdateSession& updateSession() = 0;
  virtual const minisign::PublicKey* updateKey() const = 0;

  // UTF-8 as wide text, for the boxes.
  static std::wstring widen(const std::string& utf8);

protected:
  ~ScreenContext() = default;
};
