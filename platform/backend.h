// Which backend serves the platform layer: the real one (SDL2, POSIX,
// FreeType) that users run, or the headless one that tests run. Picked once,
// at start-up, from one table of backends: SALTRUN_BACKEND names the entry,
// and an unknown or missing name takes the first (the real one).
#pragma once

namespace plat {

enum class Backend { Real, Headless };

// One entry of the table: how SALTRUN_BACKEND names the backend, and what
// sets it apart beyond its window and audio device.
struct BackendEntry {
  Backend which;
  const char* name;
  // Time moves only when a test moves it.
  bool virtualClock;
  // Message boxes give the answer a test set, and a test can set the memory
  // status the program sees.
  bool scriptedSystem;
};

// The backend in use; the first call decides from the environment.
const BackendEntry& backendEntry();
inline Backend backend() { return backendEntry().which; }
inline bool isHeadless() { return backend() == Backend::Headless; }

// For tests and tools: choose before the first use of any facility.
// Returns false when a different backend has already been fixed.
bool selectBackend(Backend which);

}  // namespace plat
