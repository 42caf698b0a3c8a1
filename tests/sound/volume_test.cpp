// The system-volume steps of the volume controls.
#include <gtest/gtest.h>

#include "platform/waveout.h"
#include "sound/PmWaveOut.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

// Left channel in the low 16 bits, right in the high 16.
constexpr DWORD pack(DWORD left, DWORD right) { return left | right << 16; }

class VolumeTest : public ::testing::Test {
protected:
  // The saturation count is reset so presses from earlier tests do not count here.
  void SetUp() override { setVolumeSaturationCount(0); }
  DWORD volume() {
    DWORD value = 0;
    // A failed read fails the test, and 0 is returned.
    EXPECT_TRUE(getDeviceVolume(&value));
    return value;
  }
  sound_test::TempHome home_;
};

TEST_F(VolumeTest, StepsDownAndUp) {
  struct Case {
    bool up;
    DWORD step;
    DWORD before;
    bool result;
    DWORD after;
  };
  // Each channel moves by the step and is clamped to 0..65535: 5000 - 8191 gives 0 and 20000 -
  // 8191 gives 11809. A press down at 0 on both channels returns false and changes nothing. A
  // press that reaches 0 on one channel still returns true.
  const Case cases[] = {
      {false, 8191, pack(5000, 20000), true, pack(0, 11809)},
      {false, 8191, 0, false, 0},
      {false, 10922, pack(65535, 65535), true, pack(54613, 54613)},
      {false, 8191, pack(8191, 8192), true, pack(0, 1)},
      {true, 8191, pack(60000, 1000), true, pack(65535, 9191)},
      {true, 10922, pack(0, 0), true, pack(10922, 10922)},
      {true, 8191, pack(1000, 60000), true, pack(9191, 65535)},
  };
  for (const Case& item : cases) {
    setVolumeSaturationCount(0);
    ASSERT_EQ(plat::waveOutSetVolume(nullptr, item.before), MMSYSERR_NOERROR);
    bool result = item.up ? volumeUp(item.step) : volumeDown(item.step);
    EXPECT_EQ(result, item.result) << (item.up ? "up " : "down ") << item.step << " from " << std::hex << item.before;
    EXPECT_EQ(volume(), item.after) << (item.up ? "up " : "down ") << item.step << " from " << std::hex << item.before;
  }
}

TEST_F(VolumeTest, ThirdPressAtFullVolumeAfterTwoSaturations) {
  // On major version 3 the third press at full volume sets the volume to 0. On version 5 it leaves
  // the volume at full. Either way it returns false.
  for (DWORD majorVersion : {3u, 5u}) {
    setVolumeSaturationCount(0);
    ASSERT_EQ(plat::waveOutSetVolume(nullptr, pack(60000, 60000)), MMSYSERR_NOERROR);
    EXPECT_TRUE(volumeUpOnSystem(8191, majorVersion));  // saturates: one
    EXPECT_TRUE(volumeUpOnSystem(8191, majorVersion));  // at full, saturates again: two
    EXPECT_EQ(volume(), 0xFFFFFFFFu);
    EXPECT_FALSE(volumeUpOnSystem(8191, majorVersion)) << "version " << majorVersion;
    EXPECT_EQ(volume(), majorVersion == 3 ? 0u : 0xFFFFFFFFu) << "version " << majorVersion;
    // The count started again: two more presses before the rule applies again.
    if (majorVersion != 3) {
      EXPECT_TRUE(volumeUpOnSystem(8191, majorVersion));
      EXPECT_TRUE(volumeUpOnSystem(8191, majorVersion));
      EXPECT_FALSE(volumeUpOnSystem(8191, majorVersion));
    }
  }
  // This host is not version 3: the press changes nothing.
  setVolumeSaturationCount(2);
  ASSERT_EQ(plat::waveOutSetVolume(nullptr, 0xFFFFFFFF), MMSYSERR_NOERROR);
  EXPECT_FALSE(volumeUp(8191));
  EXPECT_EQ(volume(), 0xFFFFFFFFu);
}

}  // namespace
