// The headless backend's window: drawn in memory only; message boxes answer
// what a test set.
#include "platform/backend.h"
#include "platform/window_internal.h"

namespace plat::detail {

const UiBackend kHeadlessUi{makeHeadlessWindow, true, false};

}  // namespace plat::detail
