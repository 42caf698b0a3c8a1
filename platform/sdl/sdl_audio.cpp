// The real output device: one SDL2 audio device at 44.1 kHz, 16-bit stereo,
// fed by the mixer from SDL's audio thread. Finished buffers are returned from
// a thread of ours once the device's own buffer has had time to sound, so
// that the audio thread never waits for a caller's lock.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
    std::thread(&SdlDevice::returnFinished, this).detach();
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  // A write while buffers already play needs nothing of the returning
  // thread: only one that waits for the mixer to become active is woken.
  void wake() override {
    std::lock_guard guard(mutex_);
    if (waitingForWork_) changed_.notify_one();
  }

private:
  static void callback(void* user, Uint8* stream, int length) {
    auto* device = static_cast<SdlDevice*>(user);
    size_t frames = static_cast<size_t>(length) / 4;
    size_t ended = Mixer::instance().mix(reinterpret_cast<int16_t*>(stream), frames,
                                         steadyMicroseconds() + device->latencyMicroseconds_);
    if (ended > 0) {
      // No lock on the audio thread: a lost notification is caught by the
      // returning thread's time-out.
      device->ended_.store(true, std::memory_order_release);
      device->changed_.notify_one();
    }
  }

  // Runs for the life of the process (the device is never closed). Sleeps
  // until a buffer has ended and then until it has been heard.
  void returnFinished() {
    Mixer& mixer = Mixer::instance();
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // The time-outs only catch a notification lost to the audio thread,
        // which never takes the lock.
        if (mixer.active()) {
          changed_.wait_for(lock, std::chrono::milliseconds(250), [this] { return ended_.load(); });
        } else {
          waitingForWork_ = true;
          changed_.wait_for(lock, std::chrono::seconds(1), [this, &mixer] { return ended_.load() || mixer.active(); });
          waitingForWork_ = false;
        }
        ended_.store(false);
      }
      while (auto due = mixer.nextFinishedDue()) {
        uint64_t now = steadyMicroseconds();
        if (*due > now) std::this_thread::sleep_for(std::chrono::microseconds(*due - now));
        mixer.deliverFinished(steadyMicroseconds());
      }
    }
  }

  SDL_AudioDeviceID device_ = 0;
  uint64_t latencyMicroseconds_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> ended_{false};
  bool waitingForWork_ = false;  // guarded by mutex_
};

}  // namespace

OutputDevice* makeSdlDevice() { return new SdlDevice; }

}  // namespace plat::audio
