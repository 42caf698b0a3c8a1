// The headless output device: plays in virtual time. Every move of the
// platform clock mixes exactly the frames that fit into the elapsed time and
// then returns the buffers that finished, on the thread that moved the clock.
// Nothing moves the clock on its own, so sound never makes time pass.
#include <mutex>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/clock.h"

namespace plat::audio {
namespace {

constexpr size_t kPeriodFrames = kOutputRate / 100;

class NullDevice final : public OutputDevice {
public:
  bool start() override {
    {
      std::lock_guard guard(mutex_);
      cursor_ = framesAt(nowMs());
    }
    // Outside mutex_: the clock calls listeners under its own lock.
    listener_ = addClockListener([this](uint64_t now) { advance(now); });
    return true;
  }

  // Every clock move reaches advance(), so the cursor is always at the
  // latest time and queued audio starts there.
  void wake() override {}

  void capture(bool enable) {
    std::lock_guard guard(mutex_);
    capturing_ = enable;
    if (enable) recorded_.clear();
  }

  std::vector<int16_t> captured() {
    std::lock_guard guard(mutex_);
    return recorded_;
  }

private:
  static uint64_t framesAt(uint64_t ms) { return ms * kOutputRate / 1000; }

  void advance(uint64_t now) {
    Mixer& mixer = Mixer::instance();
    {
      std::lock_guard guard(mutex_);
      const uint64_t target = framesAt(now);
      while (cursor_ < target) {
        if (!mixer.active()) {
          cursor_ = target;
          break;
        }
        size_t frames = static_cast<size_t>(std::min<uint64_t>(kPeriodFrames, target - cursor_));
        period_.resize(frames * 2);
        mixer.mix(period_.data(), frames, 0);
        if (capturing_) recorded_.insert(recorded_.end(), period_.begin(), period_.end());
        cursor_ += frames;
      }
    }
    mixer.deliverFinished(0);
  }

  std::mutex mutex_;
  uint64_t cursor_ = 0;  // frames played since the clock's start
  uint64_t listener_ = 0;
  bool capturing_ = false;
  std::vector<int16_t> period_;
  std::vector<int16_t> recorded_;
};

NullDevice& nullDevice() {
  static NullDevice* device = new NullDevice;
  return *device;
}

}  // namespace

OutputDevice* makeNullDevice() { return &nullDevice(); }

}  // namespace plat::audio

namespace plat {

void audioCapture(bool enable) { audio::nullDevice().capture(enable); }

std::vector<int16_t> audioCaptured() { return audio::nullDevice().captured(); }

}  // namespace plat
