// The real backend's window: a desktop window through SDL2.
#include "platform/backend.h"
#include "platform/window_internal.h"

namespace plat::detail {

const UiBackend kRealUi{makeSdlWindow, false, true};

}  // namespace plat::detail
