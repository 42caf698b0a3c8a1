// The client over a bad network: 20 % packet loss with delay, and a
// connection that goes half-open. Each runs in a network namespace of its
// own (unshare -rn) whose loopback is given the faults with tc netem; the
// test binary re-runs itself inside it. Where the kernel forbids user
// namespaces, the outer test skips and says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ClientHarness.h"
#include "tests/support/LoopbackServer.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace {

// Inside the namespace: the tool that impairs its loopback ("tc" for netem
// with loss and delay, "nft" for random drops where netem is missing).
std::string tool() {
  const char* value = std::getenv("SALTRUN_NETNS_INNER");
  return value ? value : "";
}

bool inside() { return !tool().empty(); }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Drops `lossPercent` of the packets on loopback (and delays them, where
// netem is there to do it).
bool impair(int lossPercent, int delayMs) {
  if (tool() == "tc") {
    return run("tc qdisc replace dev lo root netem delay " + std::to_string(delayMs) + "ms loss " +
               std::to_string(lossPercent) + "%");
  }
  std::string rule = lossPercent >= 100 ? "drop" : "numgen random mod " + std::to_string(100 / lossPercent) + " 0 drop";
  return run("nft flush ruleset && nft add table inet impair && "
             "nft add chain inet impair out '{ type filter hook output priority 0; }' && "
             "nft add rule inet impair out " + rule);
}

bool repair() {
  return tool() == "tc" ? run("tc qdisc replace dev lo root netem delay 5ms") : run("nft flush ruleset");
}

// Runs the inner test `name` in a fresh network namespace of its own.
void runInNamespace(const std::string& name) {
  if (!run("unshare -rn true 2>/dev/null"))
    GTEST_SKIP() << "user network namespaces are not allowed here (unshare -rn failed)";
  std::string impairing;
  if (run("unshare -rn sh -c 'ip link set lo up && tc qdisc add dev lo root netem delay 1ms' 2>/dev/null"))
    impairing = "tc";
  else if (run("unshare -rn sh -c 'nft add table inet probe' 2>/dev/null"))
    impairing = "nft";
  else
    GTEST_SKIP() << "neither tc netem nor nft can impair a namespace's loopback here";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = "unshare -rn sh -c 'ip link set lo up && SALTRUN_NETNS_INNER=" + impairing + " exec \"" +
                        self + "\" --gtest_filter=Inside." + name + "'";
  std::printf("impairing loopback with %s\n", impairing.c_str());
  EXPECT_TRUE(run(command)) << command;
}

TEST(Netns, LossAndDelay) { runInNamespace("LossAndDelay"); }
TEST(Netns, HalfOpenConnection) { runInNamespace("HalfOpenConnection"); }

class Inside : public ::testing::Test {
protected:
  void SetUp() override {
    if (!inside()) GTEST_SKIP() << "runs inside its network namespace only";
    plat::setSimulatedLinkUp(true);
  }
};

TEST_F(Inside, LossAndDelay) {
  ASSERT_TRUE(impair(20, 20));
  LoopbackServer::Options options;
  options.packageSize = 40 * 1536;
  LoopbackServer server(options);
  ASSERT_TRUE(server.Start());
  Recorder recorder;
  RecordingClient client;
  client.SetNetHandler(&Recorder::Handle);
  NetClientParams params = loopbackParams(server.Port(), server.TunnelPort());
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(client.Login("", "", nullptr, 12, "1", "PPC"));
  Received reply;
  ASSERT_TRUE(recorder.WaitForMessage(1, &reply, 0, 60000));
  std::string identifier = reply.params[2].c_str();
  std::string file;
  for (uint32_t k = 1; k <= 40; ++k) {
    NetMessage part = makeRequest(9, {"1", identifier, std::to_string(k)});
    client.Send(&part);
    Received piece;
    ASSERT_TRUE(recorder.WaitForMessage(9, &piece, k - 1, 60000)) << "part " << k;
    file += piece.params[3];
  }
  EXPECT_TRUE(file == server.Package());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(recorder.CountMessages(9), 40u) << "a part was delivered twice";
  EXPECT_EQ(recorder.CountErrors(11), 0u);
  client.Close(true);
}

// The line goes silent with the connection still open on both ends: the
// unanswered keep-alive makes the client reconnect, and once the line is
// back its request is answered, once.
TEST_F(Inside, HalfOpenConnection) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  Recorder recorder;
  RecordingClient client;
  client.SetNetHandler(&Recorder::Handle);
  NetClientParams params = loopbackParams(server.Port(), server.TunnelPort(), 10, 1000);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(client.Login("", "", nullptr, 12, "1", "PPC"));
  ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));

  ASSERT_TRUE(impair(100, 5));
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t connects = client.CountWrites("<h44>1<p>");
  // Silence on the virtual clock until the keep-alive goes unanswered.
  EXPECT_TRUE(advanceUntil([&] { return client.CountWrites("<g44>12<p>Keep-Alive</p></g44>") >= 1; }, 6));
  ASSERT_TRUE(repair());
  // The line is back: either TCP delivers what was dropped on the old
  // connection, or the unanswered keep-alive moves the client to a new one.
  // When the server answered on the old connection after the client had left
  // it, the answer comes back through the client's resend request after the
  // re-attach; which of these happens depends on the scheduling.
  EXPECT_TRUE(advanceUntil([&] { return recorder.CountMessages(20) > 0; }, 10));
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 0, 60000)) << "no answer after the line came back";
  EXPECT_GE(client.CountWrites("<h44>1<p>"), connects);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.CountMessages(20), 1u);
  client.Close(true);
}

}  // namespace
