// Shared by the sound tests: a private SALTRUN_HOME, WAVE images and Ogg
// streams made on the spot, and reading what the headless device played.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "tests/support/TemporaryHome.h"

namespace sound_test {

// Selects the headless backend and gives the test its own SALTRUN_HOME.
class TempHome : public saltrun_testing::TemporaryHome {
public:
  TempHome();
};

struct WaveLayout {
  WORD channels = 2;
  DWORD rate = 44100;
  WORD bits = 16;
  DWORD fmtSize = 16;            // bytes of the "fmt " chunk as declared
  std::string chunkBeforeData;   // "fact", "LIST" or empty
  DWORD chunkSize = 4;
  long dataSizeOverride = -1;    // declared size of "data", when not the real one
};

std::vector<BYTE> makeWave(const WaveLayout& layout, const std::vector<BYTE>& pcm);

// Stereo 16-bit frames whose left sample is (frame mod 30000) + 1 and right
// sample its negation: never silent, and each frame tells where it came from.
std::vector<int16_t> rampFrames(size_t frames);
// Stereo frames of one constant level on both channels.
std::vector<int16_t> constantFrames(size_t frames, int16_t level);
std::vector<BYTE> asBytes(const std::vector<int16_t>& samples);

// A file that sound_ogg_maker wrote at build time: "tone.ogg" is one second
// of 44.1 kHz stereo whose samples are 12000 + (index mod 200) × 10 (never
// near silence); "music.ogg" twenty seconds of tones and noise.
std::vector<BYTE> readTestData(const std::string& name);

// Writes `bytes` to the device's storage; returns the handheld path.
std::string writeDeviceFile(const std::string& name, const std::vector<BYTE>& bytes);

// Frames of a capture in which either channel is not silent.
size_t soundingFrames(const std::vector<int16_t>& capture);

// Moves the virtual clock in steps, as a device's time passes.
void advance(DWORD milliseconds, DWORD step = 10);

// While it exists, every move of the virtual clock also lets a little real
// time pass, so that players' workers keep their buffers filled as they
// would against a real device. Without it a test could run the clock dry.
class Pacing {
public:
  Pacing();
  ~Pacing();

private:
  uint64_t listener_;
};

// Waits (in real time, a few seconds at most) until `count` voices have
// audio queued: a player's worker has taken its job and written.
bool waitForSoundingVoices(UINT count);

}  // namespace sound_test
