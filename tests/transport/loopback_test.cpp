// The client against the reference server over loopback, for each connection
// type: login, the server text, a file in parts, keep-alive after a minute of
// silence, logout.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ClientHarness.h"
#include "tests/support/LoopbackServer.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace {

struct TypeCase {
  const char* name;
  int32_t type;
};

// How each connection type is reached: the client always tries plain TCP
// first, then the tunnel, then POST requests; the ports it should not use
// refuse it.
uint16_t gamePortFor(const LoopbackServer& server, int32_t type) {
  return type == 1 ? refusedPort() : server.Port();
}
uint16_t tunnelPortFor(const LoopbackServer& server, int32_t type) {
  return type == 2 ? refusedPort() : server.TunnelPort();
}

class LoopbackTest : public ::testing::TestWithParam<TypeCase> {
protected:
  void SetUp() override {
    plat::setSimulatedLinkUp(true);
    options.packageSize = 1 << 20;
    // POST requests are reached only when bare packets are refused.
    options.httpOnly = GetParam().type == 2;
    server = std::make_unique<LoopbackServer>(options);
    ASSERT_TRUE(server->Start());
    params = loopbackParams(gamePortFor(*server, GetParam().type), tunnelPortFor(*server, GetParam().type));
    client.SetNetHandler(&Recorder::Handle);
    ASSERT_TRUE(client.Open(params));
  }

  void TearDown() override {
    client.Close(true);
    server->Stop();
  }

  Received login() {
    Received reply;
    EXPECT_TRUE(client.Login("", "", nullptr, 12, "1", "PPC"));
    EXPECT_TRUE(recorder.WaitForMessage(1, &reply)) << "no login reply";
    return reply;
  }

  LoopbackServer::Options options;
  std::unique_ptr<LoopbackServer> server;
  NetClientParams params{};
  Recorder recorder;
  RecordingClient client;
};

TEST_P(LoopbackTest, LoginServerTextFileAndLogout) {
  Received reply = login();
  ASSERT_GE(reply.params.size(), 8u);
  EXPECT_EQ(client.GetConnectionState(), StateLoggedIn);
  EXPECT_STREQ(reply.params[3].c_str(), "32");
  EXPECT_STREQ(reply.params[4].c_str(), "saltrun-32.cab");
  EXPECT_EQ(std::atoll(reply.params[5].c_str()), 1 << 20);
  uint32_t parts = static_cast<uint32_t>(std::atoi(reply.params[7].c_str()));
  ASSERT_GT(parts, 1u);
  std::string identifier = reply.params[2].c_str();
  EXPECT_FALSE(client.GetSessionID().empty());

  // Which carrier took the login shows in what the client wrote.
  if (GetParam().type == 1) {
    EXPECT_GE(client.CountWrites("CONNECT 127.0.0.1:"), 1u);
  }
  if (GetParam().type == 2) {
    EXPECT_GE(client.CountWrites("POST /kvsrv HTTP/1.1\r\n"), 1u);
  }

  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  Received text;
  ASSERT_TRUE(recorder.WaitForMessage(20, &text));
  ASSERT_GE(text.params.size(), 3u);
  EXPECT_STREQ(text.params[0].c_str(), "1");
  EXPECT_STREQ(text.params[2].c_str(), "Welcome to the tables");

  // The file, part after part, as the game asks for it.
  std::string file;
  for (uint32_t k = 1; k <= parts; ++k) {
    NetMessage part = makeRequest(9, {"1", identifier, std::to_string(k)});
    client.Send(&part);
    Received piece;
    ASSERT_TRUE(recorder.WaitForMessage(9, &piece, k - 1)) << "part " << k;
    ASSERT_EQ(piece.params.size(), 4u);
    ASSERT_STREQ(piece.params[0].c_str(), "2");
    ASSERT_EQ(std::atoi(piece.params[2].c_str()), static_cast<int>(k));
    file += piece.params[3];
  }
  EXPECT_EQ(file.size(), server->Package().size());
  EXPECT_TRUE(file == server->Package()) << "the file arrived changed";

  // A minute without a word: the client says it is still there and the
  // server answers, so the connection stays up.
  size_t keepAlives = client.CountWrites("<g44>12<p>Keep-Alive</p></g44>");
  ASSERT_TRUE(advanceUntil([&] { return client.CountWrites("<g44>12<p>Keep-Alive</p></g44>") > keepAlives; }, 4))
      << "no keep-alive after a minute of silence";
  client.Send(&request);
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 1)) << "the connection did not survive the silence";
  EXPECT_EQ(client.GetConnectionState(), StateLoggedIn);

  EXPECT_TRUE(client.Logout());
  EXPECT_EQ(client.GetConnectionState(), StateDisconnecting);
  EXPECT_GE(client.CountWrites("<b44><g44>0<p>0</p></g44></b44>"), 1u);
  EXPECT_TRUE(client.Close(true));
  EXPECT_EQ(client.GetConnectionState(), StateClosed);
  EXPECT_EQ(recorder.CountErrors(11), 0u);
}

INSTANTIATE_TEST_SUITE_P(ConnectionTypes, LoopbackTest,
                         ::testing::Values(TypeCase{"plain", 0}, TypeCase{"tunnel", 1}, TypeCase{"post", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
