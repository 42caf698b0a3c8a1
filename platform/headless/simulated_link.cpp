// The headless data link: one simulated link per process that tests bring up,
// take down and give a device type.
#include <mutex>
#include <set>

#include "platform/data_link_impl.h"
#include "platform/kernel.h"

namespace plat::detail {
namespace {

// Guarded by `mutex`, the link starts up with type NET_TYPE_OTHER; `watchers` holds the links that
// have connected and not yet released.
struct SimulatedNetwork {
  std::mutex mutex;
  bool up = true;
  int type = NET_TYPE_OTHER;
  std::set<DataLink::Impl*> watchers;
};

// The instance is never deleted, so it stays usable while other statics are destroyed.
SimulatedNetwork& network() {
  static auto* instance = new SimulatedNetwork;
  return *instance;
}

class SimulatedLink : public DataLink::Impl {
public:
  // Releasing here takes a destroyed link out of `watchers`; erasing a link that never connected
  // does nothing.
  ~SimulatedLink() override { release(); }
  bool connect() override {
    std::lock_guard lock(network().mutex);
    network().watchers.insert(this);
    return true;
  }
  void release() override {
    std::lock_guard lock(network().mutex);
    network().watchers.erase(this);
  }
  // Connected only when this link has connected and the network is up.
  DWORD status() const override {
    std::lock_guard lock(network().mutex);
    bool watching = network().watchers.count(const_cast<SimulatedLink*>(this)) != 0;
    return watching && network().up ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
  }
};

}  // namespace

std::unique_ptr<DataLink::Impl> makeSimulatedLink() { return std::make_unique<SimulatedLink>(); }

// While the network is down the device name is empty and the type is NET_TYPE_OTHER, whatever type
// was set.
int simulatedNetworkType(std::string* device) {
  std::lock_guard lock(network().mutex);
  if (device) *device = network().up ? "sim0" : "";
  return network().up ? network().type : NET_TYPE_OTHER;
}

}  // namespace plat::detail

namespace plat {

// Only a real change signals: setting the current state again wakes no watcher.
void setSimulatedLinkUp(bool up) {
  auto& sim = detail::network();
  std::lock_guard lock(sim.mutex);
  if (sim.up == up) return;
  sim.up = up;
  for (auto* watcher : sim.watchers) setEvent(watcher->event);
}

void setSimulatedNetworkType(int type) {
  std::lock_guard lock(detail::network().mutex);
  detail::network().type = type;
}

}  // namespace plat
