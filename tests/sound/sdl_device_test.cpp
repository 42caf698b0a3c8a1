// The real backend end to end: a player's fragment goes through the mixer
// and SDL2's audio thread to SDL's disk output driver, which stands in for a
// sound card and writes what it was given to a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/backend.h"
#include "platform/waveout.h"
#include "sound/PmSoundWave.h"
#include "sound/PmWaveOut.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/TemporaryHome.h"

namespace {

TEST(SdlDeviceTest, FragmentReachesTheDeviceWhole) {
  ASSERT_TRUE(plat::selectBackend(plat::Backend::Real)) << "this test needs a process of its own";
  const saltrun_testing::TemporaryHome home;
  const auto output = home.path() / "device.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  if (plat::waveOutGetNumDevs() == 0) GTEST_SKIP() << "this SDL2 has no disk audio driver";

  auto frames = sound_test::rampFrames(44100 * 3 / 10);
  auto image = sound_test::makeWave(sound_test::WaveLayout{}, sound_test::asBytes(frames));
  PmSoundWave wave;
  ASSERT_TRUE(wave.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  {
    PmWaveOut player(32768, 4);
    ASSERT_TRUE(player.play(&wave, PmWaveOut::PLAY_WAIT, 0, 300));
    EXPECT_EQ(player.getState(), PmWaveOut::STATE_STOPPED);
  }

  std::ifstream in(output, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> written(bytes.size() / 2);
  std::memcpy(written.data(), bytes.data(), written.size() * 2);
  // Silence before and after; the fragment itself in one piece.
  size_t first = 0;
  while (first < written.size() && written[first] == 0) ++first;
  ASSERT_LE(first + frames.size(), written.size()) << "the device got less than the fragment";
  EXPECT_TRUE(std::equal(frames.begin(), frames.end(), written.begin() + static_cast<long>(first)));
}

}  // namespace
