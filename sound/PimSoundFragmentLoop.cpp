#include "sound/PimSoundFragmentLoop.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "sound/PmSoundOGG.h"
#include "sound/PmSoundWave.h"

namespace {

constexpr DWORD kPlayFlags = PmWaveOut::PLAY_QUEUE | 4;
constexpr DWORD kFadeStepMs = 100;

// "Mute" bit 1 set means sounds play; a missing key plays too, and so does a
// missing value (the setting has never been changed).
bool soundsEnabled() {
  HKEY key = nullptr;
  if (plat::regOpenKey(HKEY_CURRENT_USER, "\\ControlPanel\\Volume", &key) != ERROR_SUCCESS) return true;
  DWORD mute = 2;
  if (!plat::regGetDword(key, "Mute", &mute)) mute = 2;
  plat::regCloseKey(key);
  return (mute & 2) != 0;
}

}  // namespace

PimSoundFragmentLoop::PimSoundFragmentLoop() : player_(32768, 4) {}

PimSoundFragmentLoop::~PimSoundFragmentLoop() { unload(); }

bool PimSoundFragmentLoop::loadInto(std::unique_ptr<PmSound> source, bool loaded) {
  if (!loaded) return false;
  setSource(std::move(source));
  return true;
}

void PimSoundFragmentLoop::setSource(std::unique_ptr<PmSound> source) {
  stop(false);
  player_.close(true);
  source_ = std::move(source);
}

bool PimSoundFragmentLoop::loadFile(const std::string& path, int kind) {
  std::unique_ptr<PmSound> source;
  if (kind == KIND_WAVE) source = std::make_unique<PmSoundWave>();
  else if (kind == KIND_OGG) source = std::make_unique<PmSoundOGG>(false);
  else return false;
  bool loaded = source->loadFile(path);
  return loadInto(std::move(source), loaded);
}

bool PimSoundFragmentLoop::loadResource(HINSTANCE module, int id, const std::string& type, int kind) {
  std::unique_ptr<PmSound> source;
  if (kind == KIND_WAVE) source = std::make_unique<PmSoundWave>();
  else if (kind == KIND_OGG) source = std::make_unique<PmSoundOGG>(false);
  else return false;
  bool loaded = source->loadResource(module, id, type);
  return loadInto(std::move(source), loaded);
}

void PimSoundFragmentLoop::unload() {
  stop(false);
  player_.close(true);
  {
    std::lock_guard guard(fragmentsMutex_);
    fragments_.clear();
  }
  source_.reset();
}

void PimSoundFragmentLoop::insertFragment(DWORD startMs, DWORD endMs) {
  std::lock_guard guard(fragmentsMutex_);
  fragments_.insert(fragments_.begin(), {startMs, endMs});
}

void PimSoundFragmentLoop::appendFragment(DWORD startMs, DWORD endMs) {
  std::lock_guard guard(fragmentsMutex_);
  fragments_.push_back({startMs, endMs});
}

bool PimSoundFragmentLoop::isRunning() {
  if (!thread_) return false;
  DWORD code = 0;
  return plat::exitCodeThread(thread_, &code) && code == plat::STILL_ACTIVE;
}

bool PimSoundFragmentLoop::start() {
  if (thread_ && isRunning()) return true;
  {
    std::lock_guard guard(fragmentsMutex_);
    if (!source_ || fragments_.empty()) return false;
  }
  stopped_ = false;
  if (!soundsEnabled()) {
    stopped_ = true;
    return false;
  }
  if (thread_) {
    plat::closeHandle(thread_);
    thread_ = nullptr;
  }
  thread_ = plat::createThread([this] { return run(); }, true, &threadId_);
  if (!thread_) {
    stopped_ = true;
    return false;
  }
  plat::resumeThread(thread_);
  return true;
}

DWORD PimSoundFragmentLoop::run() {
  size_t index = 0;
  while (!stopped_) {
    // Wait for the fragment still being decoded without making time pass, so
    // that background music never drives a virtual clock. No time-out: the
    // fragment's end or stop's reset ends the wait.
    while (!stopped_ && !player_.waitWhilePlaying(INFINITE)) {
    }
    std::pair<DWORD, DWORD> fragment;
    size_t count;
    {
      std::lock_guard guard(fragmentsMutex_);
      count = fragments_.size();
      if (count == 0) break;
      fragment = fragments_[index < count ? index : 0];
    }
    {
      // stop() sets the flag under this lock before it resets the player:
      // a fragment started here is either refused or ended by that reset.
      std::lock_guard guard(startMutex_);
      if (stopped_) break;
      // A player that cannot play (no device) would make this loop spin.
      if (!player_.play(source_.get(), kPlayFlags, fragment.first, fragment.second)) break;
    }
    if (pauseMs_) plat::sleep(pauseMs_);
    if (count > 1) {
      size_t previous = index;
      index = 1 + static_cast<size_t>(std::rand()) % (count - 1);
      while (count > 2 && index == previous) index = 1 + static_cast<size_t>(std::rand()) % (count - 1);
    } else {
      index = 0;
    }
  }
  return 0;
}

bool PimSoundFragmentLoop::stop(bool fadeOut) {
  if (stopped_ && !thread_) return true;
  const DWORD volume = player_.getVolume();
  if (fadeOut && isRunning()) {
    const DWORD step = (volume >> 4) & 0x0FFF0FFF;
    DWORD level = volume;
    do {
      // A volume below 16 on both channels has no sixteenth to take away.
      level = (step > level || step == 0) ? 0 : level - step;
      plat::sleep(kFadeStepMs);
      player_.setVolume(level);
    } while (level != 0);
  }
  {
    std::lock_guard guard(startMutex_);
    stopped_ = true;
  }
  player_.reset();
  if (thread_) {
    plat::waitForSingleObject(thread_, INFINITE);
    plat::closeHandle(thread_);
    thread_ = nullptr;
  }
  player_.close(true);
  // Restored only once the player is closed, so that no fragment started by
  // the ending thread sounds at full volume.
  if (fadeOut) player_.setVolume(volume);
  return true;
}
