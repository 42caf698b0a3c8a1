// The real data link: a default route means "connected". rtnetlink tells us
// when routes or links change; the routing tables in /proc say what holds.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/data_link_impl.h"
#include "platform/kernel.h"

namespace plat::detail {
namespace {

// The interface of the best IPv4 default route, or of an IPv6 one; empty when
// there is none.
std::string defaultRouteDevice() {
  // Picks, among up IPv4 routes whose destination and mask are both zero, the one with the lowest
  // metric; on a tie the first listed wins.
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // column titles
  std::string best;
  unsigned long bestMetric = ~0ul;
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string device, destination, gateway, mask;
    unsigned flags = 0, refs = 0, use = 0;
    unsigned long metric = 0;
    // Only the flags column is parsed as hex; refs, use and metric are decimal.
    fields >> device >> destination >> gateway >> std::hex >> flags >> std::dec >> refs >> use >> metric >> mask;
    const unsigned kUp = 0x1;
    // Lines that fail to parse are skipped, as are routes that are not up.
    if (!fields || destination != "00000000" || mask != "00000000" || !(flags & kUp)) continue;
    if (metric < bestMetric) {
      bestMetric = metric;
      best = device;
    }
  }
  if (!best.empty()) return best;
  // The IPv6 fallback takes the first ::/0 entry that is not on loopback, without comparing
  // metrics.
  std::ifstream routes6("/proc/net/ipv6_route");
  while (std::getline(routes6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, next, metric, refs, use, flags, device;
    fields >> destination >> prefix >> source >> sourcePrefix >> next >> metric >> refs >> use >> flags >> device;
    if (fields && destination == std::string(32, '0') && prefix == "00" && device != "lo") return device;
  }
  return {};
}

std::string deviceType(const std::string& device) {
  std::ifstream uevent("/sys/class/net/" + device + "/uevent");
  std::string line;
  while (std::getline(uevent, line)) {
    // The text after "DEVTYPE="; empty when the file or the key is missing.
    if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
  }
  return {};
}

class RouteWatchLink : public DataLink::Impl {
public:
  ~RouteWatchLink() override { release(); }

  // Calls release first, so a second connect restarts the watch. The starting state is read before
  // the thread exists, so status() is correct as soon as this returns.
  bool connect() override {
    release();
    int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink < 0) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    // On every failure path the descriptors opened so far are closed and watching_ stays false.
    if (bind(netlink, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(netlink);
      return false;
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
      ::close(netlink);
      return false;
    }
    netlinkFd_ = netlink;
    current_.store(defaultRouteDevice().empty() ? CONNMGR_STATUS_DISCONNECTED : CONNMGR_STATUS_CONNECTED);
    watching_.store(true);
    watcher_ = std::thread([this] { watch(); });
    return true;
  }

  // The eventfd write wakes the watcher's poll so that join returns, and the descriptors are
  // closed only after the thread has exited and can no longer poll them.
  void release() override {
    if (watcher_.joinable()) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t written = write(stopFd_, &one, sizeof one);
      watcher_.join();
    }
    if (netlinkFd_ >= 0) ::close(netlinkFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    netlinkFd_ = stopFd_ = -1;
    watching_.store(false);
  }

  DWORD status() const override {
    // Reports disconnected whenever no watch is running, whatever current_ last held.
    return watching_.load() ? current_.load() : CONNMGR_STATUS_DISCONNECTED;
  }

private:
  void watch() {
    char buffer[8192];
    for (;;) {
      pollfd entries[2] = {{stopFd_, POLLIN, 0}, {netlinkFd_, POLLIN, 0}};
      // A failed poll, an interrupt for instance, simply polls again.
      if (poll(entries, 2, -1) < 0) continue;
      // A stop request wins over any pending netlink message.
      if (entries[0].revents) return;
      // Any route or link message may change the answer; the content does not
      // matter, the tables are read again.
      if (recv(netlinkFd_, buffer, sizeof buffer, MSG_DONTWAIT) < 0) continue;
      DWORD now = defaultRouteDevice().empty() ? CONNMGR_STATUS_DISCONNECTED : CONNMGR_STATUS_CONNECTED;
      // The event is set only when the state flips, not on every message.
      if (current_.exchange(now) != now) setEvent(event);
    }
  }

  int netlinkFd_ = -1;
  int stopFd_ = -1;
  std::atomic<DWORD> current_{CONNMGR_STATUS_DISCONNECTED};
  std::atomic<bool> watching_{false};
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<DataLink::Impl> makeRouteWatchLink() { return std::make_unique<RouteWatchLink>(); }

// Maps the default route's DEVTYPE to a network type: wwan is cellular, gadget is USB, and
// anything else, or no route at all, is other.
int routeNetworkType(std::string* device) {
  std::string name = defaultRouteDevice();
  if (device) *device = name;
  if (name.empty()) return NET_TYPE_OTHER;
  std::string type = deviceType(name);
  if (type == "wwan") return NET_TYPE_CELLULAR;
  if (type == "gadget") return NET_TYPE_USB;
  return NET_TYPE_OTHER;
}

}  // namespace plat::detail
