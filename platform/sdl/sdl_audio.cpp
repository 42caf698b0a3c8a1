// The real output device: one SDL2 audio device at 44.1 kHz, 16-bit stereo,
// fed by the mixer from SDL's audio thread. The same thread returns finished
// buffers once the device's own buffer has had time to sound: no thread of
// ours wakes per buffer. It may wait for a player's lock there, which players
// hold only for a few instructions.
//
// Latency: 1024 frames a period (23 ms); a buffer queued now is mixed at the
// next period and heard after the one playing, 23 to 46 ms later.
#include <SDL.h>

#include <chrono>

#include "platform/audio/mixer.h"

namespace plat::audio {
namespace {

uint64_t steadyMicroseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

class SdlDevice final : public OutputDevice {
public:
  bool start() override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kOutputRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SdlDevice::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    latencyMicroseconds_ = static_cast<uint64_t>(obtained.samples) * 1000000 / kOutputRate;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  // The device pulls at its own pace; a queued buffer waits for the next period.
  void wake() override {}

private:
  static void callback(void* user, Uint8* stream, int length) {
    auto* device = static_cast<SdlDevice*>(user);
    Mixer& mixer = Mixer::instance();
    const uint64_t now = steadyMicroseconds();
    // What ended in an earlier period and has sounded by now goes back first.
    // Periods come with some jitter: within half a period counts as heard.
    const uint64_t heard = now + device->latencyMicroseconds_ / 2;
    if (auto due = mixer.nextFinishedDue(); due && *due <= heard) mixer.deliverFinished(heard);
    mixer.mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4, now + device->latencyMicroseconds_);
  }

  SDL_AudioDeviceID device_ = 0;
  uint64_t latencyMicroseconds_ = 0;
};

}  // namespace

OutputDevice* makeSdlDevice() { return new SdlDevice; }

}  // namespace plat::audio
