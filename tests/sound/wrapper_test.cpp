// The game's sound set: two effects at once, a third dropped, the sound
// switch, and how long a waiting play takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "game/SoundWrapper.h"
#include "platform/clock.h"
#include "platform/waveout.h"
#include "sound/PimSoundFragmentLoop.h"
#include "sound/PmSoundWave.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

// An effects stream as long as the game's (13.2 s), at one level throughout.
std::unique_ptr<PmSound> effectsSource(int16_t level) {
  auto image = sound_test::makeWave(sound_test::WaveLayout{},
                                    sound_test::asBytes(sound_test::constantFrames(44100 * 132 / 10, level)));
  auto source = std::make_unique<PmSoundWave>();
  EXPECT_TRUE(source->loadMemory(image.data(), static_cast<DWORD>(image.size())));
  return source;
}

int16_t peak(const std::vector<int16_t>& capture) {
  int16_t top = 0;
  for (int16_t sample : capture) top = std::max(top, sample);
  return top;
}

class SoundWrapperTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::waveOutSetVolume(nullptr, 0xFFFFFFFF);
    plat::audioCapture(true);
  }
  void TearDown() override { plat::audioCapture(false); }
  sound_test::TempHome home_;
  sound_test::Pacing pacing_;
  std::atomic<bool> soundOn_{true};
};

TEST_F(SoundWrapperTest, TwoEffectsSoundTogetherAndAThirdIsDropped) {
  SoundWrapper sounds(effectsSource(1000), [this] { return soundOn_.load(); });
  EXPECT_EQ(sounds.playEffect(SoundWrapper::EFFECT_WIN), 1);
  EXPECT_EQ(sounds.playEffect(SoundWrapper::EFFECT_BIG_WIN), 1);
  EXPECT_EQ(sounds.playEffect(SoundWrapper::EFFECT_CLICK), 0) << "both players sound: the third is dropped";
  EXPECT_EQ(sounds.queueEffect(SoundWrapper::EFFECT_CLICK), 0);
  ASSERT_TRUE(sound_test::waitForSoundingVoices(2));
  sound_test::advance(300);
  EXPECT_EQ(peak(plat::audioCaptured()), 2000) << "the two effects did not sound together";
  // Effect 6 lasts 928 ms; afterwards a player is free again.
  sound_test::advance(1000);
  EXPECT_EQ(sounds.playEffect(SoundWrapper::EFFECT_CLICK), 1);
}

TEST_F(SoundWrapperTest, SoundSwitchOffSilencesEffectsButNotTheMusic) {
  soundOn_ = false;
  SoundWrapper sounds(effectsSource(1000), [this] { return soundOn_.load(); });
  EXPECT_EQ(sounds.playEffect(SoundWrapper::EFFECT_CLICK), 0);
  EXPECT_EQ(sounds.playEffectWait(SoundWrapper::EFFECT_REEL_STOP), 0);
  EXPECT_EQ(sounds.queueEffect(SoundWrapper::EFFECT_WIN), 0);
  sound_test::advance(500);
  EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), 0u);

  PimSoundFragmentLoop music;
  music.setSource(effectsSource(300));
  music.appendFragment(0, 1000);
  ASSERT_TRUE(music.start());
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  sound_test::advance(500);
  music.stop(false);
  EXPECT_EQ(peak(plat::audioCaptured()), 300);

  soundOn_ = true;
  EXPECT_EQ(sounds.playEffect(SoundWrapper::EFFECT_CLICK), 1);
}

TEST_F(SoundWrapperTest, PlayEffectWaitReturnsWhenTheEffectHasSounded) {
  SoundWrapper sounds(effectsSource(1000), [this] { return soundOn_.load(); });
  const uint64_t before = plat::nowMs();
  EXPECT_EQ(sounds.playEffectWait(SoundWrapper::EFFECT_REEL_STOP), 1);
  const uint64_t elapsed = plat::nowMs() - before;
  EXPECT_GE(elapsed, 510u);
  EXPECT_LE(elapsed, 530u);
  // 3484..3994 ms: 22491 frames.
  EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), 22491u);
}

TEST_F(SoundWrapperTest, UnknownEffectsPlayNothing) {
  SoundWrapper sounds(effectsSource(1000), [this] { return soundOn_.load(); });
  for (int index : {-1, SoundWrapper::EFFECT_COUNT, 1000}) {
    EXPECT_EQ(sounds.playEffect(index), 0) << index;
    EXPECT_EQ(sounds.playEffectWait(index), 0) << index;
  }
  // A wrapper without its resource is silent, not broken.
  SoundWrapper missing(std::unique_ptr<PmSound>(), [] { return true; });
  EXPECT_EQ(missing.playEffect(SoundWrapper::EFFECT_CLICK), 0);
}

TEST_F(SoundWrapperTest, DestroyingWhileEffectsSoundEndsCleanly) {
  auto sounds = std::make_unique<SoundWrapper>(effectsSource(1000), [] { return true; });
  EXPECT_EQ(sounds->playEffect(SoundWrapper::EFFECT_MENU), 1);
  EXPECT_EQ(sounds->playEffect(SoundWrapper::EFFECT_BIG_WIN), 1);
  sound_test::advance(100);
  sounds.reset();
}

}  // namespace
