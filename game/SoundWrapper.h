// The game's sound effects: nine time ranges of one Ogg Vorbis resource
// ("SOUND" 153), played on two players so that two effects can sound at once.
// A third effect while both sound is dropped, never queued.
#pragma once

#include <functional>
#include <memory>

#include "platform/wintypes.h"
#include "sound/PmSound.h"
#include "sound/PmWaveOut.h"

class SoundWrapper {
public:
  // Effect numbers the game uses.
  static constexpr int EFFECT_REEL_STOP = 2;
  static constexpr int EFFECT_REELS_SPINNING = 4;
  static constexpr int EFFECT_CLICK = 5;
  static constexpr int EFFECT_WIN = 6;
  static constexpr int EFFECT_BIG_WIN = 7;
  static constexpr int EFFECT_MENU = 8;
  static constexpr int EFFECT_COUNT = 9;

  struct Effect {
    DWORD startMs;
    DWORD endMs;
  };
  static const Effect effects[EFFECT_COUNT];

  // `soundOn` answers the options' sound-effects switch at each play.
  SoundWrapper(HINSTANCE module, std::function<bool()> soundOn);
  // The same over a source that is already loaded (tests, tools).
  SoundWrapper(std::unique_ptr<PmSound> source, std::function<bool()> soundOn);
  virtual ~SoundWrapper();
  SoundWrapper(const SoundWrapper&) = delete;
  SoundWrapper& operator=(const SoundWrapper&) = delete;

  // Each returns 1 when the effect was started, 0 when nothing played (switch
  // off, both players busy, no such effect, no sound device).
  // Starts the effect and returns at once.
  virtual int playEffect(int index);
  // Returns once the effect has finished sounding.
  virtual int playEffectWait(int index);
  // Starts the effect after the one on the same player ends.
  virtual int queueEffect(int index);

private:
  int playWith(int index, DWORD flags);

  std::unique_ptr<PmSound> source_;
  std::unique_ptr<PmWaveOut> players_[2];
  std::function<bool()> soundOn_;
};
