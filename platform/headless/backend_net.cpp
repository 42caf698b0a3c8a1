// The headless backend's data link: simulated, brought up and down by tests.
#include "platform/backend.h"
#include "platform/data_link_impl.h"

namespace plat::detail {

const NetBackend kHeadlessNet{makeSimulatedLink, simulatedNetworkType};

}  // namespace plat::detail
