// Internal to the platform layer: the software mixer behind wave-out. Each
// opened handle is a voice with a queue of buffers; an output device (SDL2 or
// the headless null device) pulls mixed 44.1 kHz stereo frames from it and
// later has the finished buffers returned to their owners.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/waveout.h"

namespace plat::audio {

constexpr DWORD kOutputRate = 44100;
constexpr int32_t kUnityGain = 65536;

// One channel's 16-bit volume as a gain in 1/65536 steps; 0xFFFF is unity.
constexpr int32_t channelGain(DWORD channelVolume) {
  return static_cast<int32_t>(channelVolume + (channelVolume >> 15));
}

// Hot loops (mix_kernel.cpp). `acc` and `out` hold interleaved stereo frames.
void accumulate(int32_t* acc, const int16_t* in, size_t frames, int32_t gainLeft, int32_t gainRight);
void saturate(int16_t* out, const int32_t* acc, size_t frames, int32_t gainLeft, int32_t gainRight);
// Converts 8- or 16-bit mono or stereo PCM to 16-bit stereo frames.
void widen(int16_t* out, const BYTE* in, size_t frames, WORD channels, WORD bits);

struct QueuedBuffer {
  WAVEHDR* header;
  std::vector<int16_t> converted;  // empty when the header's bytes play as they are
  const int16_t* frames;
  size_t frameCount;
  size_t position;
};

struct FinishedBuffer {
  HWAVEOUT handle;
  WaveOutProc callback;
  DWORD_PTR instance;
  WAVEHDR* header;
  uint64_t due;  // device time after which it has been heard
};

}  // namespace plat::audio

struct PlatWaveOut {
  WAVEFORMATEX format;
  WaveOutProc callback;
  DWORD_PTR instance;
  DWORD volume = 0xFFFFFFFF;
  std::deque<plat::audio::QueuedBuffer> queue;
  // Linear resampler state, carried from buffer to buffer: the position of the
  // next output frame in input frames (32.32 fixed point; -1 means the last
  // frame of the previous buffer) and that last frame.
  int64_t resamplePosition = 0;
  int16_t previousFrame[2] = {0, 0};
};

namespace plat::audio {

class OutputDevice {
public:
  virtual ~OutputDevice() = default;
  // Starts the device; false when there is none.
  virtual bool start() = 0;
  // A buffer was queued: the device may need to wake up.
  virtual void wake() = 0;
};

class Mixer {
public:
  // The process's one mixer; never destroyed, so late device threads are safe.
  static Mixer& instance();

  UINT deviceCount();
  MMRESULT open(HWAVEOUT* handle, const WAVEFORMATEX& format, WaveOutProc callback, DWORD_PTR instance);
  MMRESULT close(HWAVEOUT handle);
  MMRESULT write(HWAVEOUT handle, WAVEHDR* header);
  MMRESULT reset(HWAVEOUT handle);
  MMRESULT volume(HWAVEOUT handle, DWORD* volume);
  MMRESULT setVolume(HWAVEOUT handle, DWORD volume);
  bool isLive(HWAVEOUT handle);

  // Device side. Mixes `frames` frames into `out`; buffers that end here are
  // recorded as finished with time `due`. Returns how many ended.
  size_t mix(int16_t* out, size_t frames, uint64_t due);
  // True while some voice has queued audio.
  bool active();
  UINT soundingVoices();
  // When the earliest finished buffer is due, or nothing.
  std::optional<uint64_t> nextFinishedDue();
  // Sends WOM_DONE for every finished buffer due at or before `now`.
  void deliverFinished(uint64_t now);

  static bool formatSupported(const WAVEFORMATEX& format);
  void setNoDevice(bool noDevice);

private:
  Mixer();
  void ensureMaster();
  QueuedBuffer convert(PlatWaveOut& voice, WAVEHDR* header);
  void returnAll(HWAVEOUT handle, bool remove);
  static void send(const std::vector<FinishedBuffer>& list);

  std::mutex mutex_;              // voices, queues, finished
  std::mutex deliveryMutex_;      // held while WOM_DONE goes out, so resets see them all
  std::mutex startMutex_;         // starting the device; never taken under mutex_
  std::set<PlatWaveOut*> voices_;
  std::deque<FinishedBuffer> finished_;
  std::vector<int32_t> accumulator_;
  DWORD master_ = 0xFFFFFFFF;
  bool masterLoaded_ = false;
  bool noDevice_ = false;
  OutputDevice* device_ = nullptr;
  bool deviceTried_ = false;
  bool deviceStarted_ = false;
};

// The backends' devices, made on first use.
OutputDevice* makeSdlDevice();
OutputDevice* makeNullDevice();

}  // namespace plat::audio
