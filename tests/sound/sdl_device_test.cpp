// The real backend end to end: a player's fragment goes through the mixer
// and SDL2's audio thread to SDL's disk output driver, which stands in for a
// sound card and writes what it was given to a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/waveout.h"
#include "sound/PmSoundWave.h"
#include "sound/PmWaveOut.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/TemporaryHome.h"

namespace {

TEST(SdlDeviceTest, FragmentReachesTheDeviceWhole) {
  // A short fragment played waiting, then one several rings long played
  // without: its worker refills the ring only when the audio thread returns
  // buffers, and a return that never woke it would leave a gap (its safety
  // time-out is longer than the ring plays).
  ASSERT_TRUE(plat::selectBackend(plat::Backend::Real)) << "this test needs a process of its own";
  const saltrun_testing::TemporaryHome home;
  const auto output = home.path() / "device.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  if (plat::waveOutGetNumDevs() == 0) GTEST_SKIP() << "this SDL2 has no disk audio driver";

  const auto frames = sound_test::rampFrames(44100 * 3);
  auto image = sound_test::makeWave(sound_test::WaveLayout{}, sound_test::asBytes(frames));
  PmSoundWave wave;
  ASSERT_TRUE(wave.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  struct Case {
    DWORD flags, startMs, endMs;
  };
  const Case cases[] = {{PmWaveOut::PLAY_WAIT, 0, 300}, {0, 500, 2500}};
  {
    PmWaveOut player(32768, 4);
    for (const Case& item : cases) {
      ASSERT_TRUE(player.play(&wave, item.flags, item.startMs, item.endMs));
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (player.getState() != PmWaveOut::STATE_STOPPED && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(player.getState(), PmWaveOut::STATE_STOPPED) << item.startMs << ".." << item.endMs;
    }
    // Silence behind the last fragment pushes it out of the driver's buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  std::ifstream in(output, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> written(bytes.size() / 2);
  std::memcpy(written.data(), bytes.data(), written.size() * 2);
  // Silence before each fragment; the fragment itself in one piece.
  size_t at = 0;
  for (const Case& item : cases) {
    while (at < written.size() && written[at] == 0) ++at;
    const auto first = frames.begin() + static_cast<long>(size_t{item.startMs} * 44100 / 1000 * 2);
    const auto last = frames.begin() + static_cast<long>(size_t{item.endMs} * 44100 / 1000 * 2);
    const size_t length = static_cast<size_t>(last - first);
    ASSERT_LE(at + length, written.size()) << "the device got less than " << item.startMs << ".." << item.endMs;
    EXPECT_TRUE(std::equal(first, last, written.begin() + static_cast<long>(at))) << item.startMs << ".." << item.endMs;
    at += length;
  }
}

}  // namespace
