// What a backend supplies to the platform layer, and which backend serves it:
// the real one (SDL2, POSIX, FreeType) that users run, or the headless one
// that tests run. Picked once, at start-up: SALTRUN_BACKEND names the backend,
// and an unknown or missing name takes the first (the real one).
//
// The platform is several libraries, so a backend fills one table per
// library, each in its own folder (platform/posix and platform/sdl for the
// real backend, platform/headless for the headless one). Shared code calls
// through the table of the backend in use and never asks which one it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net.h"

namespace plat {

struct MemoryStatus;

enum class Backend { Real, Headless };

// For tests and tools: choose before the first use of any facility.
// Returns false when a different backend has already been fixed.
bool selectBackend(Backend which);

namespace audio {
class OutputDevice;
}
namespace detail {
class NativeWindow;
}

// saltrun_platform_core: the clock and the memory status.
struct CoreBackend {
  // Milliseconds since the backend started.
  uint64_t (*now)();
  // True when time moves only when a thread sleeps, a test advances it or an
  // idle message loop jumps to its next timer: timed waits then end when the
  // clock reaches their deadline, never because real time passed.
  bool clockMovesBySleeps;
  // The memory status the program sees; false when it cannot be read.
  bool (*memoryStatus)(MemoryStatus* status);
};

// saltrun_platform_ui: the native window with its input queue and display.
struct UiBackend {
  // Made once, on first use; lives as long as the process.
  detail::NativeWindow* (*makeWindow)();
  // Message boxes give the answer a test set instead of asking anyone.
  bool scriptedMessageBoxes;
  // Windows appear on a screen (not only in memory).
  bool windowsShown;
};

// saltrun_platform_audio: the output device behind the software mixer.
struct AudioBackend {
  // Made once, on first use; null when there is none.
  audio::OutputDevice* (*makeDevice)();
};

// saltrun_platform_net: the data link and the network type.
struct NetBackend {
  std::unique_ptr<DataLink::Impl> (*makeLink)();
  int (*networkType)(std::string* device);
};

// The tables of the backend in use; the first call decides from the
// environment. Each is defined in the library it serves.
const CoreBackend& coreBackend();
const UiBackend& uiBackend();
const AudioBackend& audioBackend();
const NetBackend& netBackend();

// Whether windows of this process appear on a screen.
inline bool windowsShown() { return uiBackend().windowsShown; }

namespace detail {

// Index of the backend in use, in the order of Backend.
size_t backendIndex();
inline constexpr size_t kBackendCount = 2;

// A library's lookup: its table of every backend, in the order of Backend.
template <typename Table, typename... Tables>
const Table& backendTable(const Tables&... tables) {
  static_assert(sizeof...(Tables) == kBackendCount, "one table for every backend");
  const Table* all[] = {&tables...};
  return *all[backendIndex()];
}

// Each backend's tables, filled in its own folder.
extern const CoreBackend kRealCore, kHeadlessCore;
extern const UiBackend kRealUi, kHeadlessUi;
extern const AudioBackend kRealAudio, kHeadlessAudio;
extern const NetBackend kRealNet, kHeadlessNet;

}  // namespace detail
}  // namespace plat
