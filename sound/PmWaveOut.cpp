/*
 * Plays PmSound fragments through a waveOut device using a ring of fixed-size buffers filled by
 * one worker thread. play starts the worker on first use, reopens the device when the source's
 * format differs, stores the job under lock_ and releases jobSemaphore_. runWorker takes each job,
 * and runJob pulls bytes from the source's fill into free buffers through write. The device
 * callback returns buffers by raising freeBuffers_ and wakes the worker through bufferEvent_.
 * lock_ guards the shared state, control_ serialises device and job changes, and idleEvent_ is set
 * while no job runs.
 */
#include "sound/PmWaveOut.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "sound/PmSound.h"

namespace {

// Our host's version for the saturation rule; only version 3 silences.
constexpr DWORD kSystemMajorVersion = 6;
// Counts how many times volumeUpOnSystem clamped the left channel to full;
// setVolumeSaturationCount sets it directly.
std::atomic<DWORD> saturationCount{0};

// Enters a critical section on construction and leaves it on destruction, covering one scope.
struct Locked {
  explicit Locked(plat::CriticalSection& section) : section(section) { section.enter(); }
  ~Locked() { section.leave(); }
  plat::CriticalSection& section;
};

}  // namespace

// Each buffer is a bufferSize slice of buffers_, handed to its header in open. idleEvent_ starts
// set because no job runs yet.
PmWaveOut::PmWaveOut(DWORD bufferSize, DWORD bufferCount)
    : headers_(bufferCount),
      bufferCount_(bufferCount),
      buffers_(static_cast<size_t>(bufferSize) * bufferCount),
      bufferSize_(bufferSize),
      freeBuffers_(bufferCount),
      readyEvent_(plat::createEvent(true, false)),
      idleEvent_(plat::createEvent(true, true)),
      jobSemaphore_(plat::createSemaphore(0, 2)),
      bufferEvent_(plat::createEvent(false, false)),
      stateEvent_(plat::createEvent(false, false)) {}

PmWaveOut::~PmWaveOut() {
  reset();
  // A device left open would call back into a destroyed player.
  close(true);
  // Set before the semaphore release so that the woken worker sees it and returns instead of
  // running a job.
  exitRequest_ = true;
  if (worker_) {
    plat::releaseSemaphore(jobSemaphore_, 1);
    plat::waitForSingleObject(worker_, INFINITE);
    plat::closeHandle(worker_);
  }
  for (HANDLE handle : {readyEvent_, idleEvent_, jobSemaphore_, bufferEvent_, stateEvent_})
    plat::closeHandle(handle);
}

DWORD PmWaveOut::getState() {
  Locked guard(lock_);
  return state_;
}

void PmWaveOut::setState(DWORD state) {
  Locked guard(lock_);
  bool leftPlaying = state_ == STATE_PLAYING && state != STATE_PLAYING;
  state_ = state;
  // stateEvent_ is signalled only on leaving the playing state, which is what waitWhilePlaying
  // waits for.
  if (leftPlaying) plat::setEvent(stateEvent_);
}

bool PmWaveOut::stopRequested() {
  Locked guard(lock_);
  return stopRequest_;
}

DWORD PmWaveOut::freeBuffers() {
  Locked guard(lock_);
  return freeBuffers_;
}

DWORD PmWaveOut::sleepMsFor(DWORD bytes) {
  DWORD perSecond;
  {
    Locked guard(lock_);
    perSecond = bytesPerSecond_;
  }
  if (perSecond == 0) return 10;
  // Half the playing time of bytes: 4096 bytes at 176400 bytes per second give 4096 * 500 / 176400
  // = 11 ms. It is never under 1, and it is 10 before any format is known.
  return std::max<DWORD>(1, static_cast<DWORD>(static_cast<uint64_t>(bytes) * 500 / perSecond));
}

bool PmWaveOut::waitWhilePlaying(DWORD milliseconds) {
  if (getState() != STATE_PLAYING) return true;
  // Wakes on stateEvent_ or after the timeout, then reports whether playing has ended.
  plat::waitForSingleObject(stateEvent_, milliseconds);
  return getState() != STATE_PLAYING;
}

void PmWaveOut::waitUntilQuiet() {
  // Polls every 10 ms until the player neither plays nor drains.
  for (DWORD state = getState(); state == STATE_PLAYING || state == STATE_DRAINING; state = getState())
    plat::sleep(10);
}

bool PmWaveOut::open(const WAVEFORMATEX* format) {
  if (!format) return false;
  // The wait runs before control_ is taken, so a reset from another thread is not held up by it.
  if (getState() != STATE_CLOSED) waitUntilQuiet();
  std::lock_guard control(control_);
  if (getState() != STATE_CLOSED) closeNow();
  const auto* bytes = reinterpret_cast<const BYTE*>(format);
  // The format is copied with its cbSize extra bytes, and the device is opened with this copy.
  format_.assign(bytes, bytes + sizeof(WAVEFORMATEX) + format->cbSize);
  {
    Locked guard(lock_);
    freeBuffers_ = bufferCount_;
    nextBuffer_ = 0;
    bytesPerSecond_ = format->nAvgBytesPerSec;
  }
  for (DWORD i = 0; i < bufferCount_; ++i) {
    // Headers are cleared, so no buffer counts as prepared for the new device.
    headers_[i] = WAVEHDR{};
    headers_[i].lpData = reinterpret_cast<char*>(buffers_.data() + static_cast<size_t>(i) * bufferSize_);
  }
  UINT devices = plat::waveOutGetNumDevs();
  if (devices == 0) return false;
  HWAVEOUT device = nullptr;
  MMRESULT result = MMSYSERR_ERROR;
  // The mapper is tried up to once per device, stopping at the first success.
  for (UINT attempt = 0; attempt < devices && result != MMSYSERR_NOERROR; ++attempt)
    result = plat::waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX*>(format_.data()),
                               &PmWaveOut::onDeviceMessage, reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  Locked guard(lock_);
  if (result != MMSYSERR_NOERROR) {
    state_ = STATE_CLOSED;
    return false;
  }
  device_ = device;
  // A volume set while closed is applied to the new device here.
  plat::waveOutSetVolume(device_, volume_);
  state_ = STATE_OPEN;
  return true;
}

void PmWaveOut::close(bool immediate) {
  if (getState() == STATE_CLOSED) return;
  if (!immediate) waitUntilQuiet();
  std::lock_guard control(control_);
  closeNow();
}

// With control_ held.
void PmWaveOut::closeNow() {
  if (getState() == STATE_CLOSED) return;
  // The running job is stopped and every buffer returned before the device is closed.
  reset();
  HWAVEOUT device;
  {
    Locked guard(lock_);
    device = device_;
  }
  if (device) plat::waveOutClose(device);
  Locked guard(lock_);
  freeBuffers_ = bufferCount_;
  state_ = STATE_CLOSED;
  device_ = nullptr;
  nextBuffer_ = 0;
}

void PmWaveOut::reset() {
  std::lock_guard control(control_);
  {
    Locked guard(lock_);
    stopRequest_ = true;
  }
  // The stop flag is set first, so the woken worker sees it and leaves its job.
  plat::setEvent(bufferEvent_);
  // Blocks until the worker has finished its job; with no job running, idleEvent_ is already set.
  plat::waitForSingleObject(idleEvent_, INFINITE);
  HWAVEOUT device;
  {
    Locked guard(lock_);
    device = device_;
  }
  if (device) {
    plat::waveOutReset(device);
    // After waveOutReset the device has returned every buffer, so each prepared header can be
    // unprepared.
    for (WAVEHDR& header : headers_)
      if (header.dwFlags & WHDR_PREPARED) plat::waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
  }
  Locked guard(lock_);
  freeBuffers_ = bufferCount_;
  nextBuffer_ = 0;
  // A closed player stays closed; an open one becomes stopped.
  if (state_ != STATE_CLOSED) {
    bool leftPlaying = state_ == STATE_PLAYING;
    state_ = STATE_STOPPED;
    if (leftPlaying) plat::setEvent(stateEvent_);
  }
}

bool PmWaveOut::play(PmSound* source, DWORD flags, DWORD startMs, DWORD endMs) {
  if (!source) return false;
  // PLAY_REFUSE refuses while playing; PLAY_REFUSE_QUEUED does so only together with PLAY_QUEUE.
  const bool refuseWhilePlaying = (flags & PLAY_REFUSE) || ((flags & PLAY_REFUSE_QUEUED) && (flags & PLAY_QUEUE));
  if (refuseWhilePlaying && getState() == STATE_PLAYING) return false;

  {
    std::lock_guard control(control_);
    if (!worker_) {
      // The worker is created suspended, then resumed and waited on until it sets readyEvent_.
      worker_ = plat::createThread([this] { return runWorker(); }, true);
      if (!worker_) return false;
      plat::resumeThread(worker_);
      plat::waitForSingleObject(readyEvent_, INFINITE);
    }
  }

  if (flags & PLAY_QUEUE) {
    for (;;) {
      DWORD state;
      DWORD currentFlags;
      {
        Locked guard(lock_);
        state = state_;
        currentFlags = flags_;
      }
      // A repeating fragment never ends, so nothing can queue behind it.
      if ((state == STATE_PLAYING || state == STATE_DRAINING) && (currentFlags & PLAY_REPEAT)) return false;
      // Queueing waits until the running fragment stops playing, checking every half buffer's
      // playing time; draining already counts as finished.
      if (state != STATE_PLAYING) break;
      plat::sleep(sleepMsFor(bufferSize_));
    }
  }

  std::vector<BYTE> wanted;
  {
    // The format is copied under the source's lock, since getFormat's pointer holds only until the
    // source changes.
    PimMonitor::Guard sourceGuard(*source);
    const WAVEFORMATEX* format = source->getFormat();
    if (format) {
      const auto* bytes = reinterpret_cast<const BYTE*>(format);
      wanted.assign(bytes, bytes + sizeof(WAVEFORMATEX) + format->cbSize);
    }
  }
  if (wanted.empty()) return false;

  uint64_t ticket;
  {
    std::unique_lock control(control_);
    // Without PLAY_QUEUE, the running job is stopped first.
    if (!(flags & PLAY_QUEUE) && getState() != STATE_CLOSED) reset();
    // Only the fixed WAVEFORMATEX record is compared, not the cbSize extra bytes.
    auto sameFormat = [&] {
      return getState() != STATE_CLOSED && format_.size() >= sizeof(WAVEFORMATEX) &&
             std::memcmp(format_.data(), wanted.data(), sizeof(WAVEFORMATEX)) == 0;
    };
    if (!sameFormat()) {
      // A queued fragment in the old format drains first; the wait must not
      // hold the control lock, or a stop from another thread would wait too.
      control.unlock();
      waitUntilQuiet();
      control.lock();
      if (!open(reinterpret_cast<const WAVEFORMATEX*>(wanted.data()))) return false;
    }
    {
      Locked guard(lock_);
      endMs_ = endMs;
      flags_ = flags;
      stopRequest_ = false;
      source_ = source;
      startMs_ = startMs;
      state_ = STATE_PLAYING;
      // jobsPending_ counts jobs submitted but not yet taken. idleEvent_ is reset so that
      // PLAY_WAIT waits for this job.
      ++jobsPending_;
      plat::resetEvent(idleEvent_);
    }
    {
      std::lock_guard jobs(jobsMutex_);
      // Tickets number the jobs in order, so PLAY_WAIT_TAKEN can wait until the worker has taken
      // this one.
      ticket = ++jobsSubmitted_;
    }
    if (!plat::releaseSemaphore(jobSemaphore_, 1)) {
      // Never taken, so nobody may wait for it.
      {
        std::lock_guard jobs(jobsMutex_);
        --jobsSubmitted_;
      }
      Locked guard(lock_);
      --jobsPending_;
      state_ = STATE_STOPPED;
      if (jobsPending_ == 0) plat::setEvent(idleEvent_);
      return false;
    }
  }
  if (flags & PLAY_WAIT_TAKEN) {
    std::unique_lock jobs(jobsMutex_);
    // jobsTaken_ reaching the ticket means this job, or one after it, has been taken.
    jobTaken_.wait(jobs, [&] { return jobsTaken_ >= ticket; });
  }
  if (flags & PLAY_WAIT) plat::waitForSingleObject(idleEvent_, INFINITE);
  return true;
}

DWORD PmWaveOut::runWorker() {
  bool first = true;
  for (;;) {
    {
      Locked guard(lock_);
      // The first pass only announces that the worker is ready.
      if (first) plat::setEvent(readyEvent_);
      // Only when no job waits, so that a waiter for the next job is not
      // released by the end of the previous one.
      else if (jobsPending_ == 0) plat::setEvent(idleEvent_);
    }
    first = false;
    plat::waitForSingleObject(jobSemaphore_, INFINITE);
    // Exit is checked on every wake-up, before any job is taken.
    if (exitRequest_) {
      plat::setEvent(idleEvent_);
      plat::resetEvent(readyEvent_);
      return 0;
    }
    {
      Locked guard(lock_);
      if (jobsPending_ > 0) --jobsPending_;
    }
    {
      std::lock_guard jobs(jobsMutex_);
      ++jobsTaken_;
    }
    // Wakes callers waiting with PLAY_WAIT_TAKEN.
    jobTaken_.notify_all();
    runJob();
  }
}

void PmWaveOut::runJob() {
  PmSound* source;
  DWORD flags, startMs, endMs;
  {
    Locked guard(lock_);
    // The job's fields are read once, at its start; a later play overwrites them for the next job.
    state_ = STATE_PLAYING;
    source = source_;
    flags = flags_;
    startMs = startMs_;
    endMs = endMs_;
  }
  // A caller waiting for the end blocks, so on a virtual clock the worker's
  // sleeps are what makes the fragment's time pass. A real device returns
  // buffers by itself: then the worker only waits for them.
  const bool makeTimePass = (flags & PLAY_WAIT) && plat::clockMovesBySleeps();
  // Half the ring's playing time and more: a safety net only, since every
  // refill the worker needs is signalled.
  const DWORD safetyMs = 2 * sleepMsFor(bufferSize_) * bufferCount_;
  // Example of the safety wait: 4096-byte buffers at 176400 bytes per second and 4 buffers give 2
  // * 11 * 4 = 88 ms.
  std::vector<BYTE> scratch(bufferSize_);
  bool stopped = stopRequested();
  for (bool again = true; again && !stopped;) {
    DWORD offset = 0;
    DWORD passBytes = 0;
    while (!(stopped = stopRequested())) {
      // offset counts the fragment bytes already delivered; each repeat pass starts again at 0.
      PmFillRequest request{offset, scratch.data(), bufferSize_, startMs, endMs};
      // A fill reporting more than bufferSize_ is capped to the scratch buffer's size.
      DWORD bytes = std::min(source->fill(request), bufferSize_);
      if (bytes == 0) break;
      while (!(stopped = stopRequested()) && freeBuffers() == 0) {
        // Otherwise the returned buffers (or the stop) wake us; waking sooner
        // than the queued audio lasts costs wake-ups for nothing.
        if (makeTimePass)
          plat::sleep(sleepMsFor(bytes));
        else
          plat::waitForSingleObject(bufferEvent_, safetyMs);
      }
      if (stopped) break;
      write(scratch.data(), bytes);
      offset += bytes;
      passBytes += bytes;
    }
    // An empty fragment repeated would spin without end.
    again = (flags & PLAY_REPEAT) && passBytes > 0;
  }
  {
    Locked guard(lock_);
    // Stopped when a stop came or every buffer is already back; otherwise draining, until the
    // callback sees the last buffer return.
    DWORD next = (stopRequest_ || freeBuffers_ == bufferCount_) ? STATE_STOPPED : STATE_DRAINING;
    bool leftPlaying = state_ == STATE_PLAYING;
    state_ = next;
    if (leftPlaying) plat::setEvent(stateEvent_);
  }
  if (flags & PLAY_WAIT) {
    // The last buffer's return signals, as does a stop.
    while (!stopRequested() && freeBuffers() != bufferCount_) {
      if (makeTimePass)
        plat::sleep(10);
      else
        plat::waitForSingleObject(bufferEvent_, safetyMs);
    }
    // Stopped after the wait, whether the buffers drained or a stop came.
    setState(STATE_STOPPED);
  }
}

DWORD PmWaveOut::write(const BYTE* bytes, DWORD length) {
  DWORD queued = 0;
  while (queued < length) {
    DWORD index;
    HWAVEOUT device;
    {
      Locked guard(lock_);
      device = device_;
      // Nothing is queued without a device or a free buffer; runJob waits for a free buffer before
      // calling.
      if (!device || freeBuffers_ == 0 || bufferCount_ == 0) break;
      index = nextBuffer_;
    }
    WAVEHDR& header = headers_[index];
    // A header used before is unprepared before its data is overwritten.
    if (header.dwFlags & WHDR_PREPARED) plat::waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
    DWORD chunk = std::min(length - queued, bufferSize_);
    std::memcpy(header.lpData, bytes + queued, chunk);
    header.dwBufferLength = chunk;
    {
      Locked guard(lock_);
      // The buffer is counted as taken before waveOutWrite, since the device may return it and the
      // callback may count it free again at once.
      --freeBuffers_;
      nextBuffer_ = (nextBuffer_ + 1) % bufferCount_;
    }
    plat::waveOutPrepareHeader(device, &header, sizeof(WAVEHDR));
    if (plat::waveOutWrite(device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      // The buffer was not queued: it is free again and is the next to use.
      Locked guard(lock_);
      ++freeBuffers_;
      nextBuffer_ = index;
      break;
    }
    queued += chunk;
  }
  return queued;
}

void PmWaveOut::onDeviceMessage(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* player = reinterpret_cast<PmWaveOut*>(instance);
  bool refill;
  {
    Locked guard(player->lock_);
    // The free count never rises above bufferCount_.
    if (player->freeBuffers_ < player->bufferCount_) ++player->freeBuffers_;
    // The last buffer back ends a draining fragment.
    if (player->freeBuffers_ == player->bufferCount_ && player->state_ == STATE_DRAINING)
      player->state_ = STATE_STOPPED;
    // The worker refills half the ring per wake-up rather than one buffer:
    // half the wake-ups, and the other half of the ring still sounds
    // meanwhile.
    refill = player->freeBuffers_ == std::max<DWORD>(1, player->bufferCount_ / 2) ||
             player->freeBuffers_ == player->bufferCount_;
  }
  // With 8 buffers, for example, the worker is woken when 4 are free and again when all 8 are
  // free.
  if (refill) plat::setEvent(player->bufferEvent_);
}

DWORD PmWaveOut::getVolume() {
  Locked guard(lock_);
  DWORD value = volume_;
  // When open, the device's own volume is reported; otherwise the last value set.
  if (device_) plat::waveOutGetVolume(device_, &value);
  return value;
}

bool PmWaveOut::setVolume(DWORD value) {
  Locked guard(lock_);
  volume_ = value;
  // With no device the value is only stored, and open applies it later.
  return !device_ || plat::waveOutSetVolume(device_, value) == MMSYSERR_NOERROR;
}

bool getDeviceVolume(DWORD* value) {
  return value && plat::waveOutGetVolume(nullptr, value) == MMSYSERR_NOERROR;
}

bool volumeDown(DWORD step) {
  DWORD volume = 0;
  // False when the volume cannot be read or is already 0.
  if (!getDeviceVolume(&volume) || volume == 0) return false;
  // The low 16 bits are the left channel and the high 16 the right. Each drops by step and stops
  // at 0, so 0x1000 with a step of 0x2000 becomes 0.
  DWORD left = volume & 0xFFFF;
  DWORD right = volume >> 16;
  left = left > step ? left - step : 0;
  right = right > step ? right - step : 0;
  plat::waveOutSetVolume(nullptr, left | right << 16);
  return true;
}

bool volumeUpOnSystem(DWORD step, DWORD majorVersion) {
  DWORD volume = 0;
  if (!getDeviceVolume(&volume)) return false;
  // When both channels are already full and the left has been clamped twice, the count resets and
  // false is returned. Only major version 3 also sets the volume to 0.
  if (volume == 0xFFFFFFFF && saturationCount.load() == 2) {
    if (majorVersion == 3) plat::waveOutSetVolume(nullptr, 0);
    saturationCount = 0;
    return false;
  }
  // Summed in 64 bits so that they cannot wrap before the clamp to 0xFFFF.
  uint64_t left = (volume & 0xFFFF) + static_cast<uint64_t>(step);
  uint64_t right = (volume >> 16) + static_cast<uint64_t>(step);
  if (left >= 0xFFFF) {
    left = 0xFFFF;
    // Only the left channel's clamping is counted.
    ++saturationCount;
  }
  if (right >= 0xFFFF) right = 0xFFFF;
  plat::waveOutSetVolume(nullptr, static_cast<DWORD>(left | right << 16));
  return true;
}

bool volumeUp(DWORD step) { return volumeUpOnSystem(step, kSystemMajorVersion); }

void setVolumeSaturationCount(DWORD count) { saturationCount = count; }
