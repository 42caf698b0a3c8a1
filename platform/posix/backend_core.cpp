// The real backend's clock and memory status: the steady clock, which runs by
// itself, and the system's own figures.
#include "platform/backend.h"
#include "platform/kernel_core.h"

namespace plat::detail {

const CoreBackend kRealCore{steadyNowMs, false, readMemoryStatus};

}  // namespace plat::detail
