// The real backend's data link: it follows the system's default route.
#include "platform/backend.h"
#include "platform/data_link_impl.h"

namespace plat::detail {

const NetBackend kRealNet{makeRouteWatchLink, routeNetworkType};

}  // namespace plat::detail
