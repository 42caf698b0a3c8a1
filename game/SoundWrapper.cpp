/*
 * Plays numbered effects cut from one shared sound source on two players. Each play call picks the
 * first player that is neither playing nor draining and hands it the source with the effect's
 * start and end times. The three public calls differ only in the flags they pass to the player.
 */
#include "game/SoundWrapper.h"

#include "sound/PmSoundOGG.h"

namespace {
constexpr int kEffectsResource = 153;
constexpr DWORD kBufferSize = 32768;
constexpr DWORD kBufferCount = 4;
}  // namespace

// Start and end, in milliseconds, of each effect inside the one resource, indexed by effect
// number.
const SoundWrapper::Effect SoundWrapper::effects[EFFECT_COUNT] = {
    {0, 1147},    {1147, 2744}, {3484, 3994}, {4608, 5954},  {1147, 3484},
    {5954, 6134}, {6134, 7062}, {7062, 9863}, {9863, 13200},
};

SoundWrapper::SoundWrapper(HINSTANCE module, std::function<bool()> soundOn)
    : SoundWrapper(
          [module] {
            auto source = std::make_unique<PmSoundOGG>(false);
            source->loadResource(module, kEffectsResource, "SOUND");
            return source;
          }(),
          std::move(soundOn)) {}

SoundWrapper::SoundWrapper(std::unique_ptr<PmSound> source, std::function<bool()> soundOn)
    : source_(std::move(source)), soundOn_(std::move(soundOn)) {
  for (auto& player : players_) player = std::make_unique<PmWaveOut>(kBufferSize, kBufferCount);
}

SoundWrapper::~SoundWrapper() {
  // The players' workers read the source: they go first.
  for (auto& player : players_) player.reset();
  source_.reset();
}

// A missing switch callback counts as sound on. The value returned is the chosen player's play
// result.
int SoundWrapper::playWith(int index, DWORD flags) {
  if (soundOn_ && !soundOn_()) return 0;
  if (index < 0 || index >= EFFECT_COUNT || !source_) return 0;
  for (auto& player : players_) {
    DWORD state = player->getState();
    if (state == PmWaveOut::STATE_PLAYING || state == PmWaveOut::STATE_DRAINING) continue;
    return player->play(source_.get(), flags, effects[index].startMs, effects[index].endMs) ? 1 : 0;
  }
  return 0;
}

int SoundWrapper::playEffect(int index) { return playWith(index, PmWaveOut::PLAY_REFUSE_QUEUED); }

int SoundWrapper::playEffectWait(int index) { return playWith(index, PmWaveOut::PLAY_WAIT); }

int SoundWrapper::queueEffect(int index) { return playWith(index, PmWaveOut::PLAY_QUEUE | 4); }
