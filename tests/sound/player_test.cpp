// The wave-out player on the headless device: what a fragment sounds like,
// every play flag, and tearing down while sound plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/waveout.h"
#include "sound/PmSoundOGG.h"
#include "sound/PmSoundWave.h"
#include "sound/PmWaveOut.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

// The frames of a capture that are not silent, in order.
std::vector<int16_t> soundingSamples(const std::vector<int16_t>& capture) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < capture.size(); i += 2)
    if (capture[i] != 0 || capture[i + 1] != 0) out.insert(out.end(), {capture[i], capture[i + 1]});
  return out;
}


class PlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::waveOutSetVolume(nullptr, 0xFFFFFFFF);
    frames_ = sound_test::rampFrames(44100 * 3);
    std::vector<BYTE> image = sound_test::makeWave(sound_test::WaveLayout{}, sound_test::asBytes(frames_));
    ASSERT_TRUE(wave_.loadMemory(image.data(), static_cast<DWORD>(image.size())));
    plat::audioCapture(true);
  }
  void TearDown() override { plat::audioCapture(false); }

  // The source's frames for [startMs, endMs).
  std::vector<int16_t> expected(DWORD startMs, DWORD endMs) {
    size_t first = static_cast<size_t>(uint64_t{startMs} * 176400 / 1000 / 4);
    size_t last = static_cast<size_t>(uint64_t{endMs} * 176400 / 1000 / 4);
    return std::vector<int16_t>(frames_.begin() + first * 2, frames_.begin() + last * 2);
  }

  sound_test::TempHome home_;
  sound_test::Pacing pacing_;
  std::vector<int16_t> frames_;
  PmSoundWave wave_;
  PmWaveOut player_{32768, 4};
};

TEST_F(PlayerTest, WaveFragmentSoundsExactlyItsSamples) {
  struct Case {
    DWORD startMs, endMs;
  };
  for (Case item : {Case{0, 1000}, Case{484, 994}, Case{1000, 2990}, Case{2500, 2501}}) {
    plat::audioCapture(true);
    ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, item.startMs, item.endMs));
    EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
    EXPECT_EQ(soundingSamples(plat::audioCaptured()), expected(item.startMs, item.endMs))
        << item.startMs << ".." << item.endMs;
  }
}

TEST_F(PlayerTest, OggFragmentSoundsExactlyItsSamples) {
  PmSoundOGG ogg(false);
  ASSERT_TRUE(ogg.loadFile(sound_test::writeDeviceFile("tone.ogg", sound_test::readTestData("tone.ogg"))));
  struct Case {
    DWORD startMs, endMs;
  };
  for (Case item : {Case{0, 1000}, Case{250, 750}, Case{333, 334}}) {
    plat::audioCapture(true);
    ASSERT_TRUE(player_.play(&ogg, PmWaveOut::PLAY_WAIT, item.startMs, item.endMs));
    size_t frames = uint64_t{item.endMs} * 44100 / 1000 - uint64_t{item.startMs} * 44100 / 1000;
    EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), frames) << item.startMs << ".." << item.endMs;
  }
}

TEST_F(PlayerTest, EndBeforeStartPlaysNothingAndLeavesThePlayerStopped) {
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 600, 500));
  EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
  sound_test::advance(100);
  EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), 0u);
}

TEST_F(PlayerTest, WaitReturnsOnceTheLastBufferHasPlayed) {
  const uint64_t before = plat::nowMs();
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 0, 2000));
  const uint64_t elapsed = plat::nowMs() - before;
  EXPECT_GE(elapsed, 2000u);
  EXPECT_LE(elapsed, 2020u);
  EXPECT_EQ(soundingSamples(plat::audioCaptured()), expected(0, 2000));
}

TEST_F(PlayerTest, SecondPlayWithoutQueueStopsTheFirst) {
  ASSERT_TRUE(player_.play(&wave_, 0, 0, 2000));
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  sound_test::advance(100);
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 2500, 2600));
  auto want = expected(0, 100);
  auto second = expected(2500, 2600);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(soundingSamples(plat::audioCaptured()), want);
}

TEST_F(PlayerTest, QueueWaitsForThePlayingFragment) {
  ASSERT_TRUE(player_.play(&wave_, 0, 0, 1500));
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_QUEUE | PmWaveOut::PLAY_WAIT, 2000, 2200));
  auto want = expected(0, 1500);
  auto second = expected(2000, 2200);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(soundingSamples(plat::audioCaptured()), want);
}

TEST_F(PlayerTest, RefusingFlagsRefuseOnlyWhilePlaying) {
  struct Case {
    DWORD flags;
    bool whilePlaying;
  };
  const Case cases[] = {
      {PmWaveOut::PLAY_REFUSE_QUEUED | PmWaveOut::PLAY_QUEUE, false},
      {PmWaveOut::PLAY_REFUSE, false},
      {PmWaveOut::PLAY_REFUSE_QUEUED, true},  // without the queue flag it stops the first
  };
  for (const Case& item : cases) {
    ASSERT_TRUE(player_.play(&wave_, 0, 0, 2000));
    ASSERT_EQ(player_.getState(), PmWaveOut::STATE_PLAYING);
    EXPECT_EQ(player_.play(&wave_, item.flags, 0, 100), item.whilePlaying) << "flags " << item.flags;
    player_.reset();
    EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
    EXPECT_TRUE(player_.play(&wave_, item.flags | PmWaveOut::PLAY_WAIT, 0, 10)) << "flags " << item.flags;
  }
}

TEST_F(PlayerTest, RepeatGoesOnUntilStoppedAndRefusesQueueing) {
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_REPEAT, 0, 100));
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  sound_test::advance(1000);
  EXPECT_FALSE(player_.play(&wave_, PmWaveOut::PLAY_QUEUE, 0, 100));
  auto sounding = soundingSamples(plat::audioCaptured());
  auto once = expected(0, 100);
  ASSERT_GE(sounding.size(), once.size() * 3) << "fewer than three repetitions in a second";
  for (size_t i = 0; i < sounding.size(); ++i)
    ASSERT_EQ(sounding[i], once[i % once.size()]) << "sample " << i;
  player_.reset();
  EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
  plat::audioCapture(true);
  sound_test::advance(300);
  EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), 0u);
}

TEST_F(PlayerTest, NothingToPlayGivesFalse) {
  EXPECT_FALSE(player_.play(nullptr, 0, 0, 100));
  PmSoundWave empty;
  EXPECT_FALSE(player_.play(&empty, 0, 0, 100));
  plat::audioSimulateNoDevice(true);
  EXPECT_FALSE(player_.play(&wave_, 0, 0, 100));
  plat::audioSimulateNoDevice(false);
  EXPECT_EQ(player_.getState(), PmWaveOut::STATE_CLOSED);
}

TEST_F(PlayerTest, VolumeOfThePlayerIsKeptWhileClosed) {
  EXPECT_TRUE(player_.setVolume(0x80008000));
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 0, 10));
  EXPECT_EQ(player_.getVolume(), 0x80008000u);
  auto sounding = soundingSamples(plat::audioCaptured());
  ASSERT_FALSE(sounding.empty());
  EXPECT_EQ(sounding[200], expected(0, 10)[200] / 2);
  player_.close(true);
  EXPECT_EQ(player_.getVolume(), 0x80008000u);
}

TEST_F(PlayerTest, DestroyingPlayersWhileTheyPlayEndsCleanly) {
  for (DWORD flags : {0u, unsigned{PmWaveOut::PLAY_REPEAT}}) {
    auto player = std::make_unique<PmWaveOut>(32768, 4);
    ASSERT_TRUE(player->play(&wave_, flags, 0, 2000));
    sound_test::advance(50);
    player.reset();
  }
  // A waiting caller on another thread is released by a reset.
  auto player = std::make_unique<PmWaveOut>(32768, 4);
  ASSERT_TRUE(player->play(&wave_, PmWaveOut::PLAY_REPEAT, 0, 500));
  std::thread other([&] { player->reset(); });
  other.join();
  player.reset();
}

}  // namespace
