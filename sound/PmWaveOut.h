// Plays one sound source at a time on a wave-out voice. A worker thread
// decodes the fragment (startMs to endMs of the source) into a ring of
// buffers, so callers only start, queue, wait for or stop fragments. Also the
// three system-volume functions of the volume controls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/waveout.h"
#include "shell/PimMonitor.h"

class PmSound;

class PmWaveOut : public PimMonitor {
public:
  // States.
  static constexpr DWORD STATE_CLOSED = 0;
  static constexpr DWORD STATE_OPEN = 1;
  static constexpr DWORD STATE_PLAYING = 2;   // the worker is decoding the fragment
  static constexpr DWORD STATE_DRAINING = 3;  // all of it queued, buffers still sounding
  static constexpr DWORD STATE_STOPPED = 4;

  // Play flags.
  static constexpr DWORD PLAY_WAIT = 1;             // return once the fragment has sounded
  static constexpr DWORD PLAY_REFUSE_QUEUED = 2;    // with PLAY_QUEUE: refuse while playing
  static constexpr DWORD PLAY_REPEAT = 8;           // repeat until stopped
  static constexpr DWORD PLAY_QUEUE = 16;           // wait for the playing fragment instead of stopping it
  static constexpr DWORD PLAY_REFUSE = 32;          // refuse while playing
  static constexpr DWORD PLAY_WAIT_TAKEN = 64;      // return once the worker has taken the job

  PmWaveOut(DWORD bufferSize, DWORD bufferCount);
  // Stops what plays, closes the device and ends the worker.
  ~PmWaveOut() override;
  PmWaveOut(const PmWaveOut&) = delete;
  PmWaveOut& operator=(const PmWaveOut&) = delete;

  DWORD getState();

  // Opens the device with `format` (closing it first, waiting for what plays).
  bool open(const WAVEFORMATEX* format);
  // Unless `immediate`, waits while a fragment plays or drains; then resets
  // and closes the device.
  void close(bool immediate);
  // Ends the current job, drops every queued buffer; state becomes stopped.
  void reset();

  // Plays [startMs, endMs) of `source` with the given flags. False when the
  // source is null or has no format, when a flag refuses, or when no device
  // can be opened. The source must outlive the fragment.
  bool play(PmSound* source, DWORD flags, DWORD startMs, DWORD endMs);

  // Queues `bytes` on the device in buffer-sized pieces while buffers are
  // free; returns the bytes queued.
  DWORD write(const BYTE* bytes, DWORD length);

  // The volume of this player's voice (left low 16 bits, right high). It is
  // kept while the device is closed and applied when it opens.
  DWORD getVolume();
  bool setVolume(DWORD value);

  // Waits up to `milliseconds` for the state to leave STATE_PLAYING, without
  // moving a virtual clock; true when it is no longer playing.
  bool waitWhilePlaying(DWORD milliseconds);

private:
  static void onDeviceMessage(HWAVEOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  DWORD runWorker();
  void runJob();
  bool stopRequested();
  DWORD freeBuffers();
  void setState(DWORD state);
  DWORD sleepMsFor(DWORD bytes);
  // Waits, without holding the control lock, until no fragment plays or drains.
  void waitUntilQuiet();
  void closeNow();

  // Serialises open, close, reset and the start of a job between callers'
  // threads (the window thread may stop what another thread is starting).
  // Never taken by the worker or the device callback, and never held while
  // waiting for a fragment to end.
  std::recursive_mutex control_;
  HWAVEOUT device_ = nullptr;
  std::vector<BYTE> format_;   // touched only under control_
  DWORD bytesPerSecond_ = 0;   // of the open format, for the worker's pacing
  DWORD state_ = STATE_CLOSED;
  PmSound* source_ = nullptr;
  DWORD startMs_ = 0;
  DWORD endMs_ = 0;
  bool stopRequest_ = false;
  DWORD flags_ = 0;
  std::vector<WAVEHDR> headers_;
  DWORD bufferCount_;
  std::vector<BYTE> buffers_;
  DWORD bufferSize_;
  DWORD freeBuffers_;
  DWORD nextBuffer_ = 0;
  std::atomic<bool> exitRequest_{false};
  DWORD jobsPending_ = 0;
  DWORD volume_ = 0xFFFFFFFF;
  HANDLE worker_ = nullptr;
  HANDLE readyEvent_;
  HANDLE idleEvent_;
  HANDLE jobSemaphore_;
  HANDLE bufferEvent_;  // auto-reset: a buffer came back or a stop was asked
  HANDLE stateEvent_;   // auto-reset: the state left STATE_PLAYING
  plat::CriticalSection lock_;
  // Jobs handed to the worker and jobs it has taken, so that a caller can
  // wait for its own job however soon that job ends.
  std::mutex jobsMutex_;
  std::condition_variable jobTaken_;
  uint64_t jobsSubmitted_ = 0;
  uint64_t jobsTaken_ = 0;
};

// System volume (handle 0), for the volume controls.
// Lowers each channel by `step` (to 0 at least); false when already silent.
bool volumeDown(DWORD step);
// Raises each channel by `step` (to 65535 at most); a press at full volume
// after two saturations of the left channel resets the count and returns
// false, and on a system of major version 3 also silences the device.
bool volumeUp(DWORD step);
bool getDeviceVolume(DWORD* value);

// For tests: the saturation rule as on a system of `majorVersion`, and the
// process-wide saturation count.
bool volumeUpOnSystem(DWORD step, DWORD majorVersion);
void setVolumeSaturationCount(DWORD count);
