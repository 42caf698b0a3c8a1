// The client over a bad network: 20 % packet loss with delay, and a
// connection that goes half-open. Each runs in a network namespace of its
// own (unshare -rn) whose loopback is given the faults with tc netem; the
// test binary re-runs itself inside it. Where the kernel forbids user
// namespaces, the outer test skips and says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ClientHarness.h"
#include "LoopbackServer.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace {

bool inside() {
  const char* value = std::getenv("SALTRUN_NETNS_INNER");
  return value && *value == '1';
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Runs the inner test `name` in a fresh namespace with `netem` on loopback.
void runInNamespace(const std::string& name, const std::string& netem) {
  if (!run("unshare -rn true 2>/dev/null"))
    GTEST_SKIP() << "user network namespaces are not allowed here (unshare -rn failed)";
  if (!run("unshare -rn sh -c 'ip link set lo up && tc qdisc add dev lo root netem delay 1ms' 2>/dev/null"))
    GTEST_SKIP() << "tc netem is not usable in a user network namespace here";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = "unshare -rn sh -c 'ip link set lo up && tc qdisc add dev lo root netem " + netem +
                        " && SALTRUN_NETNS_INNER=1 exec \"" + self + "\" --gtest_filter=Inside." + name + "'";
  EXPECT_TRUE(run(command)) << command;
}

TEST(Netns, LossAndDelay) { runInNamespace("LossAndDelay", "delay 20ms loss 20%"); }
TEST(Netns, HalfOpenConnection) { runInNamespace("HalfOpenConnection", "delay 5ms"); }

class Inside : public ::testing::Test {
protected:
  void SetUp() override {
    if (!inside()) GTEST_SKIP() << "runs inside its network namespace only";
    plat::setSimulatedLinkUp(true);
  }
};

TEST_F(Inside, LossAndDelay) {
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

  ASSERT_TRUE(run("tc qdisc change dev lo root netem loss 100%"));
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t connects = client.CountWrites("<h44>1<p>");
  // A minute and a half of silence on the virtual clock.
  for (int i = 0; i < 4; ++i) {
    plat::advanceClock(30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(client.CountWrites("<g44>12<p>Keep-Alive</p></g44>"), 1u);
  ASSERT_TRUE(run("tc qdisc change dev lo root netem delay 5ms"));
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 0, 60000)) << "no answer after the line came back";
  EXPECT_GT(client.CountWrites("<h44>1<p>"), connects) << "the client did not attach again";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.CountMessages(20), 1u);
  client.Close(true);
}

}  // namespace
