// Which backend serves the platform layer: the real one (SDL2, POSIX,
// FreeType) that users run, or the headless one that tests run. Picked once,
// at start-up: SALTRUN_BACKEND=headless selects headless, anything else real.
#pragma once

namespace plat {

enum class Backend { Real, Headless };

// The backend in use; the first call decides from the environment.
Backend backend();
inline bool isHeadless() { return backend() == Backend::Headless; }

// For tests and tools: choose before the first use of any facility.
// Returns false when a different backend has already been fixed.
bool selectBackend(Backend which);

}  // namespace plat
