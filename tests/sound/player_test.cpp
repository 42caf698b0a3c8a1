// The wave-out player on the headless device: what a fragment sounds like,
// every play flag, and tearing down while sound plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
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
  // Drops silent stereo pairs and keeps the rest in order, so silence between buffers does not
  // affect a comparison.
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < capture.size(); i += 2)
    if (capture[i] != 0 || capture[i + 1] != 0) out.insert(out.end(), {capture[i], capture[i + 1]});
  return out;
}

// Runs `call` on a thread of its own and returns its result. A call still
// blocked after `limit` is a hang that nothing can release: the process ends
// there with a message rather than at the runner's time-out.
template <class Call>
auto returnsWithin(std::chrono::seconds limit, Call call) {
  // launch::async forces a new thread, so wait_for can time out while call is still blocked.
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(limit) == std::future_status::timeout) {
    std::fprintf(stderr, "a player call still blocks after %llds\n", static_cast<long long>(limit.count()));
    // _Exit ends the process at once; a normal return would run the future's destructor, which
    // waits for the blocked call.
    std::_Exit(1);
  }
  return result.get();
}

class PlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::waveOutSetVolume(nullptr, 0xFFFFFFFF);
    // Three seconds of ramp: 132300 frames.
    frames_ = sound_test::rampFrames(44100 * 3);
    std::vector<BYTE> image = sound_test::makeWave(sound_test::WaveLayout{}, sound_test::asBytes(frames_));
    ASSERT_TRUE(wave_.loadMemory(image.data(), static_cast<DWORD>(image.size())));
    plat::audioCapture(true);
  }
  void TearDown() override { plat::audioCapture(false); }

  // The source's frames for [startMs, endMs).
  std::vector<int16_t> expected(DWORD startMs, DWORD endMs) {
    // 176400 bytes a second, 4 bytes a frame: 484 ms gives 484 × 176400 / 1000 = 85377 bytes, then
    // 85377 / 4 = 21344 frames.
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
  // 2500..2501 is a single millisecond: frames 110250 to 110294, 44 frames.
  for (Case item : {Case{0, 1000}, Case{484, 994}, Case{1000, 2990}, Case{2500, 2501}}) {
    plat::audioCapture(true);
    // With PLAY_WAIT, play returns only after the fragment has sounded, so the capture is complete
    // and the state is already stopped.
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
    // Frames are counted the same way as the source: 250..750 gives 33075 − 11025 = 22050.
    // tone.ogg is never near silence, so every frame counts as sounding.
    size_t frames = uint64_t{item.endMs} * 44100 / 1000 - uint64_t{item.startMs} * 44100 / 1000;
    EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), frames) << item.startMs << ".." << item.endMs;
  }
}

TEST_F(PlayerTest, EndBeforeStartPlaysNothingAndLeavesThePlayerStopped) {
  // End 500 lies before start 600, yet play still gives true.
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 600, 500));
  EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
  sound_test::advance(100);
  EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), 0u);
}

TEST_F(PlayerTest, WaitReturnsOnceTheLastBufferHasPlayed) {
  const uint64_t before = plat::nowMs();
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 0, 2000));
  const uint64_t elapsed = plat::nowMs() - before;
  // 2000 ms of sound takes at least 2000 ms of virtual clock; 20 ms of slack is allowed.
  EXPECT_GE(elapsed, 2000u);
  EXPECT_LE(elapsed, 2020u);
  EXPECT_EQ(soundingSamples(plat::audioCaptured()), expected(0, 2000));
}

TEST_F(PlayerTest, SecondPlayWithoutQueueStopsTheFirst) {
  ASSERT_TRUE(player_.play(&wave_, 0, 0, 2000));
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  // 100 ms of the first fragment sounds before the second play stops it.
  sound_test::advance(100);
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 2500, 2600));
  auto want = expected(0, 100);
  auto second = expected(2500, 2600);
  want.insert(want.end(), second.begin(), second.end());
  // Exactly 0..100 ms then 2500..2600 ms; none of the rest of the first fragment may sound.
  EXPECT_EQ(soundingSamples(plat::audioCaptured()), want);
}

TEST_F(PlayerTest, QueueWaitsForThePlayingFragment) {
  ASSERT_TRUE(player_.play(&wave_, 0, 0, 1500));
  // Queued behind 0..1500 and waiting, so play returns after both have sounded.
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_QUEUE | PmWaveOut::PLAY_WAIT, 2000, 2200));
  auto want = expected(0, 1500);
  auto second = expected(2000, 2200);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(soundingSamples(plat::audioCaptured()), want);
}

// The capture from its first sounding frame to its last, silence between
// included, so that a gap between two fragments shows.
std::vector<int16_t> soundingStretch(const std::vector<int16_t>& capture) {
  size_t first = capture.size(), last = 0;
  for (size_t i = 0; i + 1 < capture.size(); i += 2) {
    if (capture[i] == 0 && capture[i + 1] == 0) continue;
    first = std::min(first, i);
    // last points just past the pair, so the range includes it.
    last = i + 2;
  }
  // With no sounding pair, first stays at the capture size and last at 0, which gives an empty
  // result.
  if (first >= last) return {};
  return std::vector<int16_t>(capture.begin() + static_cast<std::ptrdiff_t>(first),
                              capture.begin() + static_cast<std::ptrdiff_t>(last));
}

TEST_F(PlayerTest, QueueAloneStartsTheFragmentRightAfterTheOneBeforeIt) {
  // Without the wait flag: play returns once the first fragment is all
  // queued (or at once when nothing is being decoded), and the second sounds
  // right behind the first, without a gap.
  struct Case {
    const char* name;
    DWORD firstEndMs;  // 0: nothing plays before the queued fragment
    bool waits;        // play must let time pass before it returns
  };
  const Case cases[] = {
      {"behind a fragment still being decoded", 1500, true},
      {"behind a fragment already queued whole", 300, false},
      {"on an idle player", 0, false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // reset stops whatever the previous case left playing, and the clock moves 100 ms before
    // capture restarts.
    player_.reset();
    sound_test::advance(100);
    plat::audioCapture(true);
    std::vector<int16_t> want;
    if (item.firstEndMs) {
      ASSERT_TRUE(player_.play(&wave_, 0, 0, item.firstEndMs));
      ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
      // A short fragment is all queued once its worker has written it.
      while (!item.waits && player_.getState() == PmWaveOut::STATE_PLAYING) std::this_thread::yield();
      want = expected(0, item.firstEndMs);
    }
    const uint64_t before = plat::nowMs();
    ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_QUEUE, 2000, 2200));
    const uint64_t waited = plat::nowMs() - before;
    if (item.waits) {
      EXPECT_GT(waited, 0u) << "returned while the first fragment was still being decoded";
      EXPECT_LT(waited, item.firstEndMs) << "waited for the first fragment to sound, not to be queued";
    } else {
      // With nothing being decoded, play returns without the virtual clock moving.
      EXPECT_EQ(waited, 0u);
    }
    const DWORD state = player_.getState();
    EXPECT_TRUE(state == PmWaveOut::STATE_PLAYING || state == PmWaveOut::STATE_DRAINING) << state;
    // Clock for the first fragment, the 200 ms second one and 300 ms more.
    sound_test::advance(item.firstEndMs + 500);
    EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
    auto second = expected(2000, 2200);
    want.insert(want.end(), second.begin(), second.end());
    // soundingStretch keeps the silence between the fragments, so any gap fails the comparison.
    EXPECT_EQ(soundingStretch(plat::audioCaptured()), want);
  }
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
    // Only 2000 ms of fragment and no clock movement, so the first play is still playing when the
    // second is tried.
    ASSERT_TRUE(player_.play(&wave_, 0, 0, 2000));
    ASSERT_EQ(player_.getState(), PmWaveOut::STATE_PLAYING);
    // A play made while the first is playing must give whilePlaying for these flags.
    EXPECT_EQ(player_.play(&wave_, item.flags, 0, 100), item.whilePlaying) << "flags " << item.flags;
    player_.reset();
    EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
    // On a stopped player the same flags succeed.
    EXPECT_TRUE(player_.play(&wave_, item.flags | PmWaveOut::PLAY_WAIT, 0, 10)) << "flags " << item.flags;
  }
}

TEST_F(PlayerTest, RepeatGoesOnUntilStoppedAndRefusesQueueing) {
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_REPEAT, 0, 100));
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  sound_test::advance(1000);
  // A repeating fragment never ends, so a fragment queued behind it is refused.
  EXPECT_FALSE(player_.play(&wave_, PmWaveOut::PLAY_QUEUE, 0, 100));
  auto sounding = soundingSamples(plat::audioCaptured());
  auto once = expected(0, 100);
  // 100 ms is 4410 frames, or 8820 samples; three repetitions' worth at least.
  ASSERT_GE(sounding.size(), once.size() * 3) << "fewer than three repetitions in a second";
  for (size_t i = 0; i < sounding.size(); ++i)
    ASSERT_EQ(sounding[i], once[i % once.size()]) << "sample " << i;
  player_.reset();
  EXPECT_EQ(player_.getState(), PmWaveOut::STATE_STOPPED);
  plat::audioCapture(true);
  sound_test::advance(300);
  // After reset, more clock brings no sound, so the repeat has ended.
  EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), 0u);
}

TEST_F(PlayerTest, NothingToPlayGivesFalse) {
  // No source, a source with nothing loaded, and no device each give false.
  EXPECT_FALSE(player_.play(nullptr, 0, 0, 100));
  PmSoundWave empty;
  EXPECT_FALSE(player_.play(&empty, 0, 0, 100));
  plat::audioSimulateNoDevice(true);
  EXPECT_FALSE(player_.play(&wave_, 0, 0, 100));
  plat::audioSimulateNoDevice(false);
  // None of the failed plays left the device open.
  EXPECT_EQ(player_.getState(), PmWaveOut::STATE_CLOSED);
}

TEST_F(PlayerTest, VolumeOfThePlayerIsKeptWhileClosed) {
  // The low word of the volume is the left channel and the high word the right; 0x8000 on both is
  // half volume.
  EXPECT_TRUE(player_.setVolume(0x80008000));
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 0, 10));
  EXPECT_EQ(player_.getVolume(), 0x80008000u);
  auto sounding = soundingSamples(plat::audioCaptured());
  ASSERT_FALSE(sounding.empty());
  // At half volume sample 200 is the source sample halved, with integer division.
  EXPECT_EQ(sounding[200], expected(0, 10)[200] / 2);
  player_.close(true);
  // Closing the player keeps its stored volume.
  EXPECT_EQ(player_.getVolume(), 0x80008000u);
}

TEST_F(PlayerTest, WaitingForTheWorkerReturnsWhenAShortJobEndsFirst) {
  // The job can end before play starts waiting for the worker to take it.
  std::vector<BYTE> image = sound_test::makeWave(sound_test::WaveLayout{}, {});
  PmSoundWave empty;
  ASSERT_TRUE(empty.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  struct Case {
    PmSound* source;
    DWORD endMs;
  };
  // 300 attempts of three cases each vary how the end of the job and play's wait for the worker
  // line up.
  for (int attempt = 0; attempt < 300; ++attempt) {
    // An endMs of 0 makes the fragment of the ramp empty too.
    for (Case item : {Case{&wave_, 50}, Case{&empty, 50}, Case{&wave_, 0}}) {
      // The 10 s limit turns a wake-up that never comes into a clear failure.
      bool played = returnsWithin(std::chrono::seconds(10), [&] {
        return player_.play(item.source, PmWaveOut::PLAY_WAIT_TAKEN, 0, item.endMs);
      });
      ASSERT_TRUE(played) << "attempt " << attempt;
    }
  }
}

TEST_F(PlayerTest, ThreadsClosingAndResettingWhileAnotherPlaysStaySound) {
  // Two threads reset and close one player while a third starts fragments on
  // it in two formats (so play reopens the device); ThreadSanitizer watches.
  sound_test::WaveLayout mono;
  // Mono is a second format, so alternating the two sources makes play reopen the device.
  mono.channels = 1;
  std::vector<BYTE> image = sound_test::makeWave(mono, sound_test::asBytes(sound_test::constantFrames(4410, 900)));
  PmSoundWave other;
  ASSERT_TRUE(other.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  std::atomic<bool> done{false};
  auto stopper = [&](bool closing) {
    while (!done) {
      if (closing) player_.close(true);
      else player_.reset();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::thread resetting(stopper, false);
  std::thread closing(stopper, true);
  returnsWithin(std::chrono::seconds(60), [&] {
    for (int i = 0; i < 200; ++i) {
      // Odd i plays the mono source, even i the stereo ramp.
      PmSound* source = i % 2 ? static_cast<PmSound*>(&other) : &wave_;
      // Results are not checked: while the stoppers run, play may fail.
      player_.play(source, i % 3 == 0 ? PmWaveOut::PLAY_WAIT_TAKEN : 0, 0, 100);
      player_.play(source, PmWaveOut::PLAY_QUEUE, 100, 120);
    }
    return 0;
  });
  done = true;
  resetting.join();
  closing.join();
  player_.close(true);
  // The final close leaves the player closed, whatever state the stoppers left it in.
  EXPECT_EQ(player_.getState(), PmWaveOut::STATE_CLOSED);
  // Still a working player afterwards.
  plat::audioCapture(true);
  ASSERT_TRUE(player_.play(&wave_, PmWaveOut::PLAY_WAIT, 0, 100));
  EXPECT_EQ(soundingSamples(plat::audioCaptured()), expected(0, 100));
}

TEST_F(PlayerTest, DestroyingPlayersWhileTheyPlayEndsCleanly) {
  // A plain fragment and a repeating one are each destroyed 50 ms in.
  for (DWORD flags : {0u, unsigned{PmWaveOut::PLAY_REPEAT}}) {
    auto player = std::make_unique<PmWaveOut>(32768, 4);
    ASSERT_TRUE(player->play(&wave_, flags, 0, 2000));
    sound_test::advance(50);
    player.reset();
  }
  // A waiting caller on another thread is released by a reset.
  auto player = std::make_unique<PmWaveOut>(32768, 4);
  ASSERT_TRUE(player->play(&wave_, PmWaveOut::PLAY_REPEAT, 0, 500));
  // The reset runs on another thread, which is joined before the player is destroyed.
  std::thread other([&] { player->reset(); });
  other.join();
  player.reset();
}

}  // namespace
