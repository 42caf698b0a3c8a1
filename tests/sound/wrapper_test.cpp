// The game's sound set: two effects at once, a third dropped, the sound
// switch, and how long a waiting play takes.
#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <span>

#include "game/SoundWrapper.h"
#include "platform/clock.h"
#include "platform/resources.h"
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

// The whole stream decoded front to back with no seek: interleaved stereo.
std::vector<int16_t> decodeWhole(std::span<const uint8_t> stream) {
  std::vector<int16_t> samples;
  FILE* file = fmemopen(const_cast<uint8_t*>(stream.data()), stream.size(), "rb");
  if (!file) return samples;
  OggVorbis_File vorbis;
  if (ov_open(file, &vorbis, nullptr, 0) != 0) {
    std::fclose(file);
    return samples;
  }
  char buffer[8192];
  int section = 0;
  for (long got; (got = ov_read(&vorbis, buffer, sizeof buffer, &section)) > 0;) {
    const auto* first = reinterpret_cast<const int16_t*>(buffer);
    samples.insert(samples.end(), first, first + got / 2);
  }
  ov_clear(&vorbis);  // closes the file
  return samples;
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

TEST_F(SoundWrapperTest, TwoEffectsOfTheGameStreamSoundAsItDecodedWhole) {
  // Two players read the one Ogg source at once, each seeking to its own
  // range: together they must sound exactly like the two ranges of the
  // stream decoded front to back, added.
  const auto stream = plat::findResource("SOUND", 153);
  ASSERT_FALSE(stream.empty()) << "the test program carries the game's resources";
  const std::vector<int16_t> whole = decodeWhole(stream);
  ASSERT_GE(whole.size(), 13200u * 441 / 10 * 2) << "the stream holds every effect";
  auto range = [&](int index) {
    const SoundWrapper::Effect& effect = SoundWrapper::effects[index];
    const size_t first = size_t{effect.startMs} * 44100 / 1000 * 2;
    const size_t last = std::min(whole.size(), size_t{effect.endMs} * 44100 / 1000 * 2);
    return std::vector<int16_t>(whole.begin() + static_cast<std::ptrdiff_t>(first),
                                whole.begin() + static_cast<std::ptrdiff_t>(last));
  };
  struct Pair {
    int first, second;
  };
  const Pair pairs[] = {
      {SoundWrapper::EFFECT_WIN, SoundWrapper::EFFECT_BIG_WIN},        // neighbours in the stream
      {SoundWrapper::EFFECT_REELS_SPINNING, 1},                       // the same start
      {SoundWrapper::EFFECT_MENU, SoundWrapper::EFFECT_CLICK},         // far apart, one short
      {SoundWrapper::EFFECT_REEL_STOP, SoundWrapper::EFFECT_REEL_STOP},  // one range twice
      {SoundWrapper::EFFECT_BIG_WIN, 0},                              // backwards through the stream
  };
  SoundWrapper sounds(nullptr, [] { return true; });
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(testing::Message() << "effects " << pair.first << " and " << pair.second);
    plat::audioCapture(true);
    ASSERT_EQ(sounds.playEffect(pair.first), 1);
    ASSERT_EQ(sounds.playEffect(pair.second), 1);
    ASSERT_TRUE(sound_test::waitForSoundingVoices(2));
    const auto a = range(pair.first);
    const auto b = range(pair.second);
    std::vector<int16_t> want(std::max(a.size(), b.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      int32_t sum = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
      want[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    // Two streaming decoders refill their rings while virtual time passes; in
    // 5 ms steps (each paced by a real millisecond) they keep up on a loaded
    // machine under the sanitizers too.
    sound_test::advance(static_cast<DWORD>(want.size() / 2 * 1000 / 44100 + 200), 5);
    const auto heard = plat::audioCaptured();
    ASSERT_GE(heard.size(), want.size());
    size_t mismatches = 0, firstMismatch = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (heard[i] != want[i] && mismatches++ == 0) firstMismatch = i;
    EXPECT_EQ(mismatches, 0u) << "first at frame " << firstMismatch / 2 << " of " << want.size() / 2;
    EXPECT_EQ(std::count(heard.begin() + static_cast<std::ptrdiff_t>(want.size()), heard.end(), 0),
              static_cast<std::ptrdiff_t>(heard.size() - want.size()))
        << "sound after both effects ended";
  }
}

}  // namespace
