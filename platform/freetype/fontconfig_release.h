// fontconfig keeps its configuration for the life of the process. Releasing it
// at exit keeps leak checkers quiet about memory that is no leak. Inline, so
// every user in a program shares the one registration.
#pragma once

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

inline void saltrunReleaseFontconfigAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit([] { FcFini(); }); });
}
