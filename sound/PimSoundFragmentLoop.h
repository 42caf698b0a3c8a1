// The background music: one player, one source and a list of fragments that a
// thread of its own plays back to back, the first once and then the others in
// random order without playing one twice in a row, until stopped, with an
// optional fade-out.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sound/PmSound.h"
#include "sound/PmWaveOut.h"

class PimSoundFragmentLoop {
public:
  // Source kinds for the loaders.
  static constexpr int KIND_WAVE = 1;
  static constexpr int KIND_OGG = 2;

  PimSoundFragmentLoop();
  // Stops (without fading) and releases everything.
  virtual ~PimSoundFragmentLoop();
  PimSoundFragmentLoop(const PimSoundFragmentLoop&) = delete;
  PimSoundFragmentLoop& operator=(const PimSoundFragmentLoop&) = delete;

  // Create a source of `kind` and load it; false on an unknown kind or a
  // failed load (the loop then has no source).
  virtual bool loadFile(const std::string& path, int kind);
  virtual bool loadResource(HINSTANCE module, int id, const std::string& type, int kind);
  // Stops without fading, closes the player, forgets the fragments and the source.
  virtual void unload();
  // Takes a source that is already loaded (replacing any other).
  void setSource(std::unique_ptr<PmSound> source);

  void insertFragment(DWORD startMs, DWORD endMs);
  void appendFragment(DWORD startMs, DWORD endMs);

  // Starts the loop thread unless the system's "Mute" setting says sounds are
  // off; false then, or when there is nothing to play. True when it runs.
  bool start();
  // With fadeOut the player's volume falls in sixteenths, one every 100 ms,
  // before the music stops; afterwards it is restored for later sounds.
  bool stop(bool fadeOut);
  bool isStopped() const { return stopped_; }
  bool isRunning();

  PmWaveOut& player() { return player_; }

private:
  DWORD run();
  bool loadInto(std::unique_ptr<PmSound> source, bool loaded);

  PmWaveOut player_;
  std::unique_ptr<PmSound> source_;
  std::mutex fragmentsMutex_;
  std::vector<std::pair<DWORD, DWORD>> fragments_;
  DWORD threadId_ = 0;
  HANDLE thread_ = nullptr;
  std::atomic<bool> stopped_{true};
  // Held by the loop thread while it starts a fragment and by stop() while it
  // sets stopped_, so that no fragment starts after stop's reset.
  std::mutex startMutex_;
  DWORD pauseMs_ = 0;
};
