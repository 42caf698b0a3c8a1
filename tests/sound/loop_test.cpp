// The music loop: the order of fragments, the fade-out, the "Mute" setting,
// and tearing down while the music plays.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/waveout.h"
#include "sound/PimSoundFragmentLoop.h"
#include "sound/PmSoundWave.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

using Fragment = std::pair<DWORD, DWORD>;

// A WAVE source that notes each fragment the player starts reading.
class RecordingSource : public PmSoundWave {
public:
  // An offset of 0 marks a fragment's first fill, so each started fragment is recorded once,
  // however many buffers it takes.
  DWORD fill(PmFillRequest& request) override {
    if (request.offset == 0) {
      // fill runs on the player's worker thread while started() is read from the test thread,
      // hence the mutex.
      std::lock_guard guard(mutex_);
      started_.push_back({request.startMs, request.endMs});
    }
    return PmSoundWave::fill(request);
  }
  std::vector<Fragment> started() {
    std::lock_guard guard(mutex_);
    // Returns a copy, so the caller can inspect it without holding the lock.
    return started_;
  }

private:
  std::mutex mutex_;
  std::vector<Fragment> started_;
};


class LoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Full device volume, so captured samples equal the source samples.
    plat::waveOutSetVolume(nullptr, 0xFFFFFFFF);
    // Each audioCapture(true) starts the record of what the headless device plays afresh; TearDown
    // turns it off.
    plat::audioCapture(true);
  }
  void TearDown() override { plat::audioCapture(false); }

  // Hands the loop a source of `ms` milliseconds, constant or a ramp.
  RecordingSource* giveSource(PimSoundFragmentLoop& loop, DWORD ms, int16_t level = 0) {
    // At 44100 frames a second, 1000 ms gives 44100 frames and 300 ms gives 13230.
    size_t frames = uint64_t{ms} * 44100 / 1000;
    // A level of 0 selects the ramp, since a constant 0 would be silent.
    auto pcm = level ? sound_test::constantFrames(frames, level) : sound_test::rampFrames(frames);
    auto source = std::make_unique<RecordingSource>();
    std::vector<BYTE> image = sound_test::makeWave(sound_test::WaveLayout{}, sound_test::asBytes(pcm));
    EXPECT_TRUE(source->loadMemory(image.data(), static_cast<DWORD>(image.size())));
    // The raw pointer is valid only while the loop keeps the source.
    RecordingSource* raw = source.get();
    loop.setSource(std::move(source));
    return raw;
  }

  void setMute(DWORD value) {
    HKEY key = nullptr;
    // Mute is a DWORD under HKEY_CURRENT_USER\ControlPanel\Volume; each case in the Mute test sets
    // it before a new loop starts.
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, "\\ControlPanel\\Volume", &key), ERROR_SUCCESS);
    ASSERT_TRUE(plat::regSetDword(key, "Mute", value));
    plat::regCloseKey(key);
  }

  sound_test::TempHome home_;
  sound_test::Pacing pacing_;
};

TEST_F(LoopTest, WholePieceOnceThenTheHalvesWithoutRepeating) {
  PimSoundFragmentLoop loop;
  RecordingSource* source = giveSource(loop, 1000);
  loop.appendFragment(0, 500);
  loop.appendFragment(500, 1000);
  // insertFragment puts the whole piece in front of the two halves appended before it.
  loop.insertFragment(0, 1000);
  ASSERT_TRUE(loop.start());
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  EXPECT_FALSE(loop.isStopped());
  EXPECT_TRUE(loop.isRunning());
  // Six seconds of virtual clock in 10 ms steps: room for the 1 s piece and several 500 ms halves.
  sound_test::advance(6000);
  EXPECT_TRUE(loop.stop(false));
  EXPECT_TRUE(loop.isStopped());
  EXPECT_FALSE(loop.isRunning());

  auto started = source->started();
  // At least the whole piece and three halves.
  ASSERT_GE(started.size(), 4u);
  EXPECT_EQ(started[0], Fragment(0, 1000));
  const std::set<Fragment> halves{{0, 500}, {500, 1000}};
  for (size_t i = 1; i < started.size(); ++i) {
    EXPECT_TRUE(halves.count(started[i])) << "fragment " << i << " is " << started[i].first << ".." << started[i].second;
    // From the third fragment on, each must differ from the one before it, so the halves
    // alternate.
    if (i > 1) {
      EXPECT_NE(started[i], started[i - 1]) << "fragment " << i << " repeats";
    }
  }
  // The whole piece sounded first, frame for frame.
  auto captured = plat::audioCaptured();
  // A 1000 ms ramp is 44100 frames; the capture must start with exactly those samples.
  auto piece = sound_test::rampFrames(44100);
  ASSERT_GE(captured.size(), piece.size());
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), captured.begin()));
}

TEST_F(LoopTest, TwoFragmentsPlayTheFirstOnceThenTheSecondForever) {
  PimSoundFragmentLoop loop;
  RecordingSource* source = giveSource(loop, 600);
  loop.appendFragment(0, 300);
  loop.appendFragment(300, 600);
  ASSERT_TRUE(loop.start());
  sound_test::advance(3000);
  loop.stop(false);
  auto started = source->started();
  // 3000 ms of 300 ms fragments leaves room for at least the first fragment and four repeats of
  // the second.
  ASSERT_GE(started.size(), 5u);
  EXPECT_EQ(started[0], Fragment(0, 300));
  for (size_t i = 1; i < started.size(); ++i) EXPECT_EQ(started[i], Fragment(300, 600)) << "fragment " << i;
  // Back to back: most of the three seconds sounded (a loaded machine may
  // leave the worker late now and then).
  EXPECT_GE(sound_test::soundingFrames(plat::audioCaptured()), 44100u * 2);
}

TEST_F(LoopTest, FadeOutLowersTheVolumeInSixteenthsThenRestoresIt) {
  PimSoundFragmentLoop loop;
  giveSource(loop, 5000, 16000);
  loop.appendFragment(0, 5000);
  // Full volume gives the fade a known starting level and a known value to restore.
  ASSERT_TRUE(loop.player().setVolume(0xFFFFFFFF));
  ASSERT_TRUE(loop.start());
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  sound_test::advance(200);
  // The capture restarts while the loop already plays, so it holds only the fade.
  plat::audioCapture(true);
  const uint64_t before = plat::nowMs();
  EXPECT_TRUE(loop.stop(true));
  const uint64_t elapsed = plat::nowMs() - before;
  // Sixteen steps with the clock jumping 100 ms at a time come to 1600 ms; the upper bound leaves
  // two steps of slack.
  EXPECT_GE(elapsed, 1600u);
  EXPECT_LE(elapsed, 1800u);
  EXPECT_TRUE(loop.isStopped());
  EXPECT_EQ(loop.player().getVolume(), 0xFFFFFFFFu) << "the volume before the fade comes back";

  // The level only ever falls, a sixteenth at a time. Silence between
  // buffers (the worker late behind a clock that jumps 100 ms at a time) is
  // no level.
  auto captured = plat::audioCaptured();
  std::vector<int16_t> levels;
  // Keeps each new nonzero left-channel level, giving the sequence of volumes heard.
  for (size_t i = 0; i < captured.size(); i += 2)
    if (captured[i] != 0 && (levels.empty() || captured[i] != levels.back())) levels.push_back(captured[i]);
  ASSERT_GE(levels.size(), 5u);
  EXPECT_EQ(levels.front(), 16000);
  // One sixteenth less than 16000 is 15000.
  EXPECT_EQ(levels[1], 15000);
  for (size_t i = 1; i < levels.size(); ++i) EXPECT_LT(levels[i], levels[i - 1]) << "step " << i;

  // Afterwards the loop plays again at the restored volume.
  plat::audioCapture(true);
  ASSERT_TRUE(loop.start());
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  sound_test::advance(100);
  loop.stop(false);
  captured = plat::audioCaptured();
  ASSERT_FALSE(captured.empty());
  // The first sample after the restart is the full 16000 again.
  EXPECT_EQ(captured[0], 16000);
}

TEST_F(LoopTest, MuteSettingDecidesWhetherItStarts) {
  struct Case {
    DWORD mute;
    bool starts;
  };
  // Each case builds a new loop after setting Mute, so every start reads that case's value.
  for (Case item : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}}) {
    setMute(item.mute);
    plat::audioCapture(true);
    PimSoundFragmentLoop loop;
    giveSource(loop, 300, 5000);
    loop.appendFragment(0, 300);
    EXPECT_EQ(loop.start(), item.starts) << "Mute " << item.mute;
    EXPECT_EQ(loop.isStopped(), !item.starts) << "Mute " << item.mute;
    EXPECT_EQ(loop.isRunning(), item.starts) << "Mute " << item.mute;
    if (item.starts) {
      EXPECT_TRUE(sound_test::waitForSoundingVoices(1)) << "Mute " << item.mute;
    }
    sound_test::advance(200);
    // A loop that did not start must leave 200 ms of clock silent.
    EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()) > 0, item.starts) << "Mute " << item.mute;
  }
}

TEST_F(LoopTest, NothingToPlayDoesNotStart) {
  PimSoundFragmentLoop loop;
  EXPECT_FALSE(loop.start());
  giveSource(loop, 300, 5000);
  EXPECT_FALSE(loop.start()) << "no fragments";
  // A missing file fails for KIND_OGG and for the plain number 7 alike.
  EXPECT_FALSE(loop.loadFile("\\missing.ogg", PimSoundFragmentLoop::KIND_OGG));
  EXPECT_FALSE(loop.loadFile("\\missing.wav", 7));
}

TEST_F(LoopTest, LoadsAWaveFileAndPlaysIt) {
  // 4410 frames is 100 ms, the length of the single fragment 0..100.
  auto image = sound_test::makeWave(sound_test::WaveLayout{}, sound_test::asBytes(sound_test::constantFrames(4410, 300)));
  PimSoundFragmentLoop loop;
  ASSERT_TRUE(loop.loadFile(sound_test::writeDeviceFile("loop.wav", image), PimSoundFragmentLoop::KIND_WAVE));
  loop.appendFragment(0, 100);
  ASSERT_TRUE(loop.start());
  ASSERT_TRUE(sound_test::waitForSoundingVoices(1));
  sound_test::advance(500);
  loop.unload();
  EXPECT_FALSE(loop.isRunning());
  // 500 ms of clock holds up to five 100 ms repeats; at least four must have sounded.
  EXPECT_GE(sound_test::soundingFrames(plat::audioCaptured()), 4410u * 4);
  EXPECT_FALSE(loop.start()) << "unload forgets the source and the fragments";
}

TEST_F(LoopTest, StoppingWhileTheLoopThreadStartsFragmentsIsSound) {
  // Short fragments keep the loop thread inside play and open while the
  // window thread stops it; ThreadSanitizer watches the player's state.
  PimSoundFragmentLoop loop;
  giveSource(loop, 200);
  // Fragments of 5 to 10 ms end almost at once, so the loop thread is nearly always starting the
  // next one.
  loop.appendFragment(0, 5);
  loop.appendFragment(5, 10);
  loop.appendFragment(10, 20);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(loop.start());
    // Sleeps of 0 to 600 µs move the point at which stop arrives.
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 7)));
    EXPECT_TRUE(loop.stop(false));
    EXPECT_FALSE(loop.isRunning());
  }
  // After the last stop the player has closed the device.
  EXPECT_EQ(loop.player().getState(), PmWaveOut::STATE_CLOSED);
}

TEST_F(LoopTest, DestroyingWhilePlayingEndsCleanly) {
  for (int round = 0; round < 3; ++round) {
    auto loop = std::make_unique<PimSoundFragmentLoop>();
    giveSource(*loop, 1000);
    loop->appendFragment(0, 1000);
    // A second fragment keeps the loop running past the first, so the loop is destroyed mid-play.
    loop->appendFragment(0, 500);
    ASSERT_TRUE(loop->start());
    // The rounds destroy the loop 0, 300 and 600 ms into playback.
    sound_test::advance(round * 300);
    loop.reset();
  }
}

}  // namespace
