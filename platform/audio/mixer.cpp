/*
 * Implements the waveOut functions on top of one output device, through the process-wide Mixer.
 * Opening a voice returns a PlatWaveOut pointer as the handle. write converts each buffer to
 * 16-bit stereo at the output rate and queues it. The device's threads call mix, which sums every
 * voice into the output and moves finished buffers into a list with a due time; deliverFinished
 * and returnAll then hand those headers back through WOM_DONE callbacks. mutex_ guards voices,
 * queues and volumes, startMutex_ guards the single device start, and deliveryMutex_ keeps
 * callbacks in order.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/backend.h"
#include "platform/registry.h"

namespace plat::audio {
namespace {

// Where the system volume lives between runs.
constexpr const char* kVolumeKey = "\\ControlPanel\\Volume";
constexpr const char* kVolumeValue = "Volume";

// Returns a value with every bit set when the key or the value is missing or unreadable.
DWORD loadMasterVolume() {
  HKEY key = nullptr;
  DWORD value = 0xFFFFFFFF;
  if (regOpenKey(HKEY_CURRENT_USER, kVolumeKey, &key) == ERROR_SUCCESS) {
    if (!regGetDword(key, kVolumeValue, &value)) value = 0xFFFFFFFF;
    regCloseKey(key);
  }
  return value;
}

void storeMasterVolume(DWORD value) {
  HKEY key = nullptr;
  // A failure to create the key or store the value is ignored; the volume then lasts only for this
  // run.
  if (regCreateKey(HKEY_CURRENT_USER, kVolumeKey, &key) == ERROR_SUCCESS) {
    regSetDword(key, kVolumeValue, value);
    regCloseKey(key);
  }
}

}  // namespace

Mixer& Mixer::instance() {
  // Allocated once and never deleted, so no destructor runs at exit.
  static Mixer* mixer = new Mixer;
  return *mixer;
}

Mixer::Mixer() = default;

bool Mixer::formatSupported(const WAVEFORMATEX& format) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels != 1 && format.nChannels != 2) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  if (format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 192000) return false;
  // The block size must be the bytes of one frame, such as 4 for 16-bit stereo or 1 for 8-bit
  // mono, because convert divides the buffer length by it.
  return format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

void Mixer::setNoDevice(bool noDevice) {
  std::lock_guard guard(mutex_);
  // The flag is checked on every deviceCount call, so setting it makes later opens fail while an
  // already started device keeps running.
  noDevice_ = noDevice;
}

void Mixer::ensureMaster() {
  {
    std::lock_guard guard(mutex_);
    if (masterLoaded_) return;
  }
  // The registry is read without the mixer's lock, and never from the audio
  // callback.
  DWORD value = loadMasterVolume();
  std::lock_guard guard(mutex_);
  // A setVolume that ran during the registry read wins over the stored value.
  if (!masterLoaded_) {
    master_ = value;
    masterLoaded_ = true;
  }
}

UINT Mixer::deviceCount() {
  {
    std::lock_guard guard(mutex_);
    if (noDevice_) return 0;
  }
  // Starting takes the device's own locks (SDL's, the clock's listeners),
  // which its threads hold while they call mix(): never under mutex_.
  std::lock_guard start(startMutex_);
  // The device is tried only once. A failed start is not retried, and later calls return the
  // remembered result.
  if (!deviceTried_) {
    deviceTried_ = true;
    ensureMaster();
    OutputDevice* output = audioBackend().makeDevice();
    bool started = output && output->start();
    std::lock_guard guard(mutex_);
    device_ = output;
    deviceStarted_ = started;
  }
  std::lock_guard guard(mutex_);
  return deviceStarted_ ? 1 : 0;
}

MMRESULT Mixer::open(HWAVEOUT* handle, const WAVEFORMATEX& format, WaveOutProc callback, DWORD_PTR instance) {
  if (!formatSupported(format)) return WAVERR_BADFORMAT;
  if (deviceCount() == 0) return MMSYSERR_NODRIVER;
  auto voice = std::make_unique<PlatWaveOut>();
  // Only the WAVEFORMATEX bytes are copied, so cbSize is cleared to record that no extra format
  // bytes follow.
  std::memcpy(&voice->format, &format, sizeof(WAVEFORMATEX));
  voice->format.cbSize = 0;
  voice->callback = callback;
  voice->instance = instance;
  std::lock_guard guard(mutex_);
  *handle = voice.get();
  // The handle is the voice's address; voices_ holds it until close deletes it.
  voices_.insert(voice.release());
  return MMSYSERR_NOERROR;
}

bool Mixer::isLive(HWAVEOUT handle) {
  std::lock_guard guard(mutex_);
  return voices_.count(handle) != 0;
}

QueuedBuffer Mixer::convert(PlatWaveOut& voice, WAVEHDR* header) {
  const WAVEFORMATEX& format = voice.format;
  // Only whole frames count, so a trailing partial frame in the buffer is never played.
  size_t frames = header->dwBufferLength / format.nBlockAlign;
  QueuedBuffer queued{header, {}, nullptr, 0, 0};
  bool native = format.nChannels == 2 && format.wBitsPerSample == 16;
  if (native && format.nSamplesPerSec == kOutputRate &&
      reinterpret_cast<uintptr_t>(header->lpData) % alignof(int16_t) == 0) {
    queued.frames = reinterpret_cast<const int16_t*>(header->lpData);
    queued.frameCount = frames;
    return queued;
  }
  // Every other format is first widened to 16-bit stereo in a temporary buffer.
  std::vector<int16_t> wide(frames * 2);
  widen(wide.data(), reinterpret_cast<const BYTE*>(header->lpData), frames, format.nChannels,
        format.wBitsPerSample);
  if (format.nSamplesPerSec == kOutputRate) {
    queued.converted = std::move(wide);
  } else if (frames > 0) {
    // Linear interpolation; the step and position are 32.32 fixed point in
    // input frames, and index -1 is the previous buffer's last frame.
    const int64_t step = (static_cast<int64_t>(format.nSamplesPerSec) << 32) / kOutputRate;
    // Positions stop before the last frame, which has no next frame to interpolate towards. With 4
    // frames and a step of 0.5, positions 0 to 2.5 yield 6 output frames.
    const int64_t limit = static_cast<int64_t>(frames - 1) << 32;
    int64_t position = voice.resamplePosition;
    auto& out = queued.converted;
    // Reserves an upper bound; in the same example that is (3 - 0) / 0.5 + 2 = 8 frames, or 16
    // samples.
    out.reserve(static_cast<size_t>((limit - position) / step + 2) * 2);
    while (position < limit) {
      int64_t index = position >> 32;
      int64_t fraction = position & 0xFFFFFFFF;
      for (int channel = 0; channel < 2; ++channel) {
        int32_t a = index < 0 ? voice.previousFrame[channel] : wide[index * 2 + channel];
        int32_t b = wide[(index + 1) * 2 + channel];
        out.push_back(static_cast<int16_t>(a + (((b - a) * fraction) >> 32)));
      }
      position += step;
    }
    // The overshoot carries over. In the example the loop stops at 3.0, so the next buffer starts
    // at -1.0, between this buffer's last frame and its own first frame.
    voice.resamplePosition = position - (static_cast<int64_t>(frames) << 32);
    voice.previousFrame[0] = wide[(frames - 1) * 2];
    voice.previousFrame[1] = wide[(frames - 1) * 2 + 1];
  }
  // An empty buffer at another rate gives frameCount 0, and mix finishes such a buffer at once.
  queued.frames = queued.converted.data();
  queued.frameCount = queued.converted.size() / 2;
  return queued;
}

MMRESULT Mixer::write(HWAVEOUT handle, WAVEHDR* header) {
  if (!header) return MMSYSERR_INVALPARAM;
  OutputDevice* output;
  {
    std::lock_guard guard(mutex_);
    output = device_;
    if (!voices_.count(handle)) return MMSYSERR_INVALHANDLE;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Conversion runs under mutex_ because it advances the voice's resampling state, which
    // returnAll resets.
    handle->queue.push_back(convert(*handle, header));
  }
  // The device is woken only after mutex_ is released, following the locking rule stated in
  // deviceCount.
  if (output) output->wake();
  return MMSYSERR_NOERROR;
}

void Mixer::send(const std::vector<FinishedBuffer>& list) {
  // Runs each callback on the calling thread; both callers hold deliveryMutex_ but not mutex_.
  for (const auto& item : list)
    if (item.callback) item.callback(item.handle, WOM_DONE, item.instance, reinterpret_cast<DWORD_PTR>(item.header), 0);
}

void Mixer::returnAll(HWAVEOUT handle, bool remove) {
  // Holding deliveryMutex_ through send keeps these callbacks from interleaving with a
  // deliverFinished on another thread, so each voice's buffers come back in order.
  std::lock_guard delivery(deliveryMutex_);
  std::vector<FinishedBuffer> list;
  {
    std::lock_guard guard(mutex_);
    // Buffers the device finished but has not returned yet go first, in order.
    for (auto it = finished_.begin(); it != finished_.end();) {
      if (it->handle == handle) {
        list.push_back(*it);
        it = finished_.erase(it);
      } else {
        ++it;
      }
    }
    // Buffers still queued, whether partly played or not, are marked done and returned after the
    // finished ones.
    for (auto& queued : handle->queue) {
      queued.header->dwFlags = (queued.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      list.push_back({handle, handle->callback, handle->instance, queued.header, 0});
    }
    handle->queue.clear();
    // The resampler starts afresh, so the next write does not interpolate from old audio.
    handle->resamplePosition = 0;
    handle->previousFrame[0] = handle->previousFrame[1] = 0;
    // Erasing the voice under mutex_ stops mix from seeing it; the voice is deleted only after its
    // callbacks have run.
    if (remove) voices_.erase(handle);
  }
  send(list);
  if (remove) delete handle;
}

MMRESULT Mixer::reset(HWAVEOUT handle) {
  if (!isLive(handle)) return MMSYSERR_INVALHANDLE;
  returnAll(handle, false);
  return MMSYSERR_NOERROR;
}

MMRESULT Mixer::close(HWAVEOUT handle) {
  if (!isLive(handle)) return MMSYSERR_INVALHANDLE;
  returnAll(handle, true);
  return MMSYSERR_NOERROR;
}

MMRESULT Mixer::volume(HWAVEOUT handle, DWORD* value) {
  if (!value) return MMSYSERR_INVALPARAM;
  // A null handle means the master volume, which is loaded from the registry on first use.
  if (!handle) ensureMaster();
  std::lock_guard guard(mutex_);
  if (!handle) {
    *value = master_;
    return MMSYSERR_NOERROR;
  }
  if (!voices_.count(handle)) return MMSYSERR_INVALHANDLE;
  *value = handle->volume;
  return MMSYSERR_NOERROR;
}

MMRESULT Mixer::setVolume(HWAVEOUT handle, DWORD value) {
  if (!handle) {
    {
      std::lock_guard guard(mutex_);
      master_ = value;
      // Marking the volume loaded keeps a later ensureMaster from replacing it with the registry's
      // value; the registry itself is written outside the lock.
      masterLoaded_ = true;
    }
    storeMasterVolume(value);
    return MMSYSERR_NOERROR;
  }
  std::lock_guard guard(mutex_);
  if (!voices_.count(handle)) return MMSYSERR_INVALHANDLE;
  handle->volume = value;
  return MMSYSERR_NOERROR;
}

bool Mixer::active() {
  std::lock_guard guard(mutex_);
  for (PlatWaveOut* voice : voices_)
    if (!voice->queue.empty()) return true;
  return false;
}

UINT Mixer::soundingVoices() {
  std::lock_guard guard(mutex_);
  UINT count = 0;
  for (PlatWaveOut* voice : voices_)
    if (!voice->queue.empty()) ++count;
  return count;
}

size_t Mixer::mix(int16_t* out, size_t frames, uint64_t due) {
  std::lock_guard guard(mutex_);
  // Each call starts from silence and sums every voice into 32-bit samples, so loud sums are
  // clipped only once, in saturate.
  accumulator_.assign(frames * 2, 0);
  size_t ended = 0;
  for (PlatWaveOut* voice : voices_) {
    if (voice->queue.empty()) continue;
    // The low 16 bits of a volume give the left gain, and the high 16 bits give the right.
    const int32_t gainLeft = channelGain(voice->volume & 0xFFFF);
    const int32_t gainRight = channelGain(voice->volume >> 16);
    size_t done = 0;
    while (done < frames && !voice->queue.empty()) {
      QueuedBuffer& queued = voice->queue.front();
      // A voice may cross buffers within one call. With 512 frames asked for and 300 left in its
      // first buffer, 300 come from that buffer and 212 from the next.
      size_t count = std::min(frames - done, queued.frameCount - queued.position);
      if (count > 0)
        accumulate(accumulator_.data() + done * 2, queued.frames + queued.position * 2, count, gainLeft, gainRight);
      queued.position += count;
      done += count;
      if (queued.position == queued.frameCount) {
        queued.header->dwFlags = (queued.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        // The header is marked done now, but its callback waits in finished_ until deliverFinished
        // runs at or after due.
        finished_.push_back({voice, voice->callback, voice->instance, queued.header, due});
        voice->queue.pop_front();
        ++ended;
      }
    }
  }
  saturate(out, accumulator_.data(), frames, channelGain(master_ & 0xFFFF), channelGain(master_ >> 16));
  // Returns the number of buffers finished during this call.
  return ended;
}

std::optional<uint64_t> Mixer::nextFinishedDue() {
  std::lock_guard guard(mutex_);
  if (finished_.empty()) return std::nullopt;
  // Returns the due time of the oldest finished buffer.
  return finished_.front().due;
}

void Mixer::deliverFinished(uint64_t now) {
  std::lock_guard delivery(deliveryMutex_);
  std::vector<FinishedBuffer> list;
  {
    std::lock_guard guard(mutex_);
    // Delivers from the front only and stops at the first entry that is not yet due.
    while (!finished_.empty() && finished_.front().due <= now) {
      list.push_back(finished_.front());
      finished_.pop_front();
    }
  }
  send(list);
}

}  // namespace plat::audio

namespace plat {

using audio::Mixer;

UINT waveOutGetNumDevs() { return Mixer::instance().deviceCount(); }

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, WaveOutProc callback,
                     DWORD_PTR instance, DWORD flags) {
  if (!format) return MMSYSERR_INVALPARAM;
  // Only device 0 or WAVE_MAPPER exist. A format query needs no handle and opens nothing.
  if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (flags & WAVE_FORMAT_QUERY) return Mixer::formatSupported(*format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
  if (!handle) return MMSYSERR_INVALPARAM;
  DWORD kind = flags & 0x70000;
  // Only the no-callback and function-callback kinds are accepted; with CALLBACK_NULL the given
  // callback is dropped.
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  return Mixer::instance().open(handle, *format, kind == CALLBACK_FUNCTION ? callback : nullptr, instance);
}

MMRESULT waveOutClose(HWAVEOUT handle) { return Mixer::instance().close(handle); }

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize) {
  if (!header || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!Mixer::instance().isLive(handle)) return MMSYSERR_INVALHANDLE;
  // Preparing only sets the flag, which write requires.
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize) {
  if (!header || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!Mixer::instance().isLive(handle)) return MMSYSERR_INVALHANDLE;
  // A header that is still queued cannot be unprepared.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT headerSize) {
  // A null header is refused later, in Mixer::write.
  if (headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return Mixer::instance().write(handle, header);
}

MMRESULT waveOutReset(HWAVEOUT handle) { return Mixer::instance().reset(handle); }

MMRESULT waveOutGetVolume(HWAVEOUT handle, DWORD* volume) { return Mixer::instance().volume(handle, volume); }

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume) { return Mixer::instance().setVolume(handle, volume); }

void audioSimulateNoDevice(bool noDevice) { Mixer::instance().setNoDevice(noDevice); }

UINT audioSoundingVoices() { return Mixer::instance().soundingVoices(); }

const AudioBackend& audioBackend() {
  return detail::backendTable<AudioBackend>(detail::kRealAudio, detail::kHeadlessAudio);
}

}  // namespace plat
