// A sound source: stored audio turned into 16-bit PCM on request, addressed by
// time. The player asks for the bytes of a fragment (startMs to endMs) from a
// byte offset into that fragment. The source's lock (PimMonitor) guards its
// data: the player's worker fills while the window thread may load or unload.
#pragma once

#include <string>

#include "platform/waveout.h"
#include "platform/wintypes.h"
#include "shell/PimMonitor.h"
#include "sound/SoundBytes.h"

class PmWaveOut;

// One request to fill: `offset` bytes of the fragment were delivered already;
// `capacity` is the room in `buffer` (a WAVE source sets it to the bytes it
// delivered).
struct PmFillRequest {
  DWORD offset;
  BYTE* buffer;
  DWORD capacity;
  DWORD startMs;
  DWORD endMs;
};

class PmSound : public PimMonitor {
public:
  PmSound() = default;
  ~PmSound() override = default;
  PmSound(const PmSound&) = delete;
  PmSound& operator=(const PmSound&) = delete;

  // False when another player owns the source; otherwise it becomes the owner.
  virtual bool claim(PmWaveOut* player);
  virtual void unclaim();

  // Loaders unload first and return false (with nothing loaded) on failure.
  virtual bool loadMemory(const BYTE* bytes, DWORD length) = 0;
  // `path` is a handheld path (files.h); the whole file is read and kept.
  virtual bool loadFile(const std::string& path) = 0;
  // Module resource (type, id); used in place, never copied or freed.
  virtual bool loadResource(HINSTANCE module, int id, const std::string& type) = 0;
  // Size of the RIFF WAVE image saveTo would write (0 when it cannot).
  virtual DWORD getFileSize() = 0;
  // Writes that image; 0 when `capacity` is too small or nothing is loaded.
  virtual DWORD saveTo(BYTE* buffer, DWORD capacity) = 0;
  virtual void unload() = 0;
  // The PCM format (18 + cbSize bytes), or null when nothing is loaded. Valid
  // until the next load, unload or setFormat.
  virtual const WAVEFORMATEX* getFormat() = 0;
  virtual void setFormat(const WAVEFORMATEX* format) = 0;
  virtual DWORD getDurationMs() = 0;
  // Copies up to request.capacity bytes of the fragment, starting request.offset
  // bytes into it; returns the bytes delivered (0 at the fragment's end).
  virtual DWORD fill(PmFillRequest& request) = 0;
  // Replaces the PCM with a copy of `bytes`; returns the bytes taken.
  virtual DWORD setPcm(const BYTE* bytes, DWORD length) = 0;

protected:
  // Forgets everything loaded; called with the lock held.
  virtual void release() = 0;
  // Makes sense of bytes_ just taken (format, decoder); false when they are
  // not a usable sound. Called with the lock held.
  virtual bool parseBytes() = 0;

  // Every loader's bracket: under the lock, forget what was loaded, let `take`
  // fill bytes_, and parse them; on any failure nothing stays loaded.
  template <typename Take>
  bool loadBytes(Take take) {
    Guard guard(*this);
    release();
    bool ok = take(bytes_) && parseBytes();
    if (!ok) release();
    return ok;
  }

  SoundBytes bytes_;
  PmWaveOut* owner_ = nullptr;
};
