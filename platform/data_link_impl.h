// Internal to the platform layer: the two kinds of data link behind DataLink.
#pragma once

#include <memory>

#include "platform/net.h"

struct plat::DataLink::Impl {
  virtual ~Impl() = default;
  virtual bool connect() = 0;
  virtual void release() = 0;
  virtual DWORD status() const = 0;
  HANDLE event = nullptr;  // manual-reset; owned by DataLink
};

namespace plat::detail {
std::unique_ptr<DataLink::Impl> makeRouteWatchLink();
std::unique_ptr<DataLink::Impl> makeSimulatedLink();
int routeNetworkType(std::string* device);
int simulatedNetworkType(std::string* device);
}  // namespace plat::detail
