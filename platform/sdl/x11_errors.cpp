/*
 * Installs, once per process, an Xlib error handler that drops BadWindow errors from SendEvent
 * requests and forwards all others.
 */
#include "platform/sdl/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace plat::detail {

namespace {

XErrorHandler previousHandler = nullptr;

int filterError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
    return 0;
  }
  // If no earlier handler was recorded, the error is dropped as well.
  return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void ignoreWakeupsOfGoneWindows() {
  static std::once_flag once;
  std::call_once(once, [] { previousHandler = XSetErrorHandler(filterError); });
}

}  // namespace plat::detail
