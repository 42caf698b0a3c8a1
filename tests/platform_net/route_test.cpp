// The real data link on rtnetlink, in a network namespace of its own
// (unshare -rn) where the test adds and removes the default route itself.
// Runs on the real backend; skips with the reason where user namespaces are
// not allowed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "platform/kernel.h"
#include "platform/net.h"

namespace {

bool inside() {
  const char* value = std::getenv("SALTRUN_NETNS_INNER");
  return value && *value == '1';
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(RouteWatch, InItsOwnNamespace) {
  if (inside()) GTEST_SKIP() << "the outer test";
  if (!run("unshare -rn true 2>/dev/null"))
    GTEST_SKIP() << "user network namespaces are not allowed here (unshare -rn failed)";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_TRUE(run("unshare -rn sh -c 'ip link set lo up && SALTRUN_NETNS_INNER=1 exec \"" + self +
                  "\" --gtest_filter=RouteWatchInside.*'"));
}

// Waits for the status event on the real clock (the backend is real here).
bool changed(plat::DataLink& link) {
  bool fired = plat::waitForSingleObject(link.statusEvent(), 5000) == WAIT_OBJECT_0;
  plat::resetEvent(link.statusEvent());
  return fired;
}

TEST(RouteWatchInside, DefaultRouteMeansConnected) {
  if (!inside()) GTEST_SKIP() << "runs inside its network namespace only";
  ASSERT_TRUE(plat::selectBackend(plat::Backend::Real));
  plat::DataLink link;
  ASSERT_TRUE(link.connect());
  EXPECT_TRUE(changed(link)) << "connect reports the first status";
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_DISCONNECTED) << "a fresh namespace has no default route";
  std::string device;
  EXPECT_EQ(plat::networkType(&device), plat::NET_TYPE_OTHER);
  EXPECT_TRUE(device.empty());

  ASSERT_TRUE(run("ip route add default dev lo"));
  EXPECT_TRUE(changed(link)) << "no event for the new default route";
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_CONNECTED);
  EXPECT_EQ(plat::networkType(&device), plat::NET_TYPE_OTHER);
  EXPECT_EQ(device, "lo");

  ASSERT_TRUE(run("ip route del default dev lo"));
  EXPECT_TRUE(changed(link)) << "no event for the lost default route";
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_DISCONNECTED);
  link.release();
}

}  // namespace

int main(int argc, char** argv) {
  // The data link under test is the real one.
  plat::selectBackend(plat::Backend::Real);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
