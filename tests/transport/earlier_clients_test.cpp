// CNetClient and CNetClient2 against the reference server in bare bodies
// over loopback, for each connection type: login, the server text, a file in
// parts, close; and what their trace file holds (never the credentials).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "ClientHarness.h"
#include "tests/support/LoopbackServer.h"
#include "net/CBase64.h"
#include "platform/net.h"
#include "tests/support/TemporaryHome.h"
#include "transport/CNetClient2.h"

namespace {

const char kUser[] = "alice-at-the-tables";
const char kPassword[] = "correct-horse-battery";

std::string base64(const std::string& bytes) {
  CBase64 coder;
  std::string text(CBase64::EncodeCapacity(static_cast<uint32_t>(bytes.size())), '\0');
  int32_t written = coder.Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data());
  text.resize(static_cast<size_t>(written - 1));
  return text;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t count(const std::string& text, const std::string& fragment) {
  size_t found = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++found;
  return found;
}

struct Case {
  const char* name;
  bool second;   // CNetClient2, else CNetClient
  int32_t type;  // the connection type that carries the session
};

class EarlierClientTest : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    plat::setSimulatedLinkUp(true);
    LoopbackServer::Options options;
    options.bareBodies = true;
    options.packageSize = 4000;  // three parts
    // POST requests are reached only when bare text is refused.
    options.httpOnly = GetParam().type == 2;
    server = std::make_unique<LoopbackServer>(options);
    ASSERT_TRUE(server->Start());
    // The client tries plain TCP first, then the tunnel, then POST: the
    // ports it should not use refuse it.
    uint16_t game = GetParam().type == 1 ? refusedPort() : server->Port();
    uint16_t tunnel = GetParam().type == 2 ? refusedPort() : server->TunnelPort();
    params = loopbackParams(game, tunnel);
    if (GetParam().second) {
      second = new CNetClient2;
      client.reset(second);
    } else {
      client = std::make_unique<CNetClient>();
    }
    client->SetNetHandler(&Recorder::Handle);
    ASSERT_TRUE(client->Open(params));
  }

  void TearDown() override {
    client.reset();
    server->Stop();
  }

  std::string Trace() { return readFile(home.path() / "cache" / "TransportDbg.txt"); }

  saltrun_testing::TemporaryHome home;
  std::unique_ptr<LoopbackServer> server;
  NetClientParams params{};
  Recorder recorder;
  std::unique_ptr<CNetClient> client;
  CNetClient2* second = nullptr;
};

TEST_P(EarlierClientTest, LoginTextFileAndCloseInBareBodies) {
  ASSERT_TRUE(client->Login(kUser, kPassword, nullptr, 12, "1", "PPC"));
  Received reply;
  ASSERT_TRUE(recorder.WaitForMessage(1, &reply)) << "no login reply";
  ASSERT_GE(reply.params.size(), 8u);
  EXPECT_STREQ(reply.params[3].c_str(), "32");
  // The server names the player as it logged in: the decoded second
  // parameter is the user's name as the client sent it.
  EXPECT_STREQ(reply.params[1].c_str(), base64(kUser).c_str());
  std::string identifier = reply.params[2].c_str();
  uint32_t parts = static_cast<uint32_t>(std::atoi(reply.params[7].c_str()));
  ASSERT_EQ(parts, 3u);

  NetMessage request = makeRequest(20, {"1", "1"});
  client->Send(&request);
  Received text;
  ASSERT_TRUE(recorder.WaitForMessage(20, &text));
  ASSERT_GE(text.params.size(), 3u);
  EXPECT_STREQ(text.params[2].c_str(), "Welcome to the tables");

  std::string file;
  for (uint32_t k = 1; k <= parts; ++k) {
    NetMessage part = makeRequest(9, {"1", identifier, std::to_string(k)});
    client->Send(&part);
    Received piece;
    ASSERT_TRUE(recorder.WaitForMessage(9, &piece, k - 1)) << "part " << k;
    ASSERT_EQ(piece.params.size(), 4u);
    ASSERT_STREQ(piece.params[0].c_str(), "2");
    file += piece.params[3];
  }
  EXPECT_TRUE(file == server->Package()) << "the file arrived changed";

  // A minute without a word: the client says it is still there, unnumbered
  // and unacknowledged, and the connection stays up.
  const std::string keepAlive = "S E N T>>>: <g44>12<p>Keep-Alive</p></g44>";
  size_t keepAlives = count(Trace(), keepAlive);
  ASSERT_TRUE(advanceUntil([&] { return count(Trace(), keepAlive) > keepAlives; }, 4)) << "no keep-alive";
  client->Send(&request);
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 1)) << "the connection did not survive the silence";

  EXPECT_TRUE(client->Close(true));
  EXPECT_EQ(recorder.CountErrors(11), 0u);
  client.reset();

  std::string trace = Trace();
  // The version line starts the file, each line carries the date.
  std::smatch first;
  ASSERT_TRUE(std::regex_search(trace, first, std::regex(R"(^NetClient >> (\d\d)/(\d\d)/(\d{4}) \d\d:\d\d:\d\d  VERSION CVS 1\.96\r\n)")))
      << trace.substr(0, 200);
  EXPECT_GE(std::atoi(first[1].str().c_str()), 1);
  EXPECT_LE(std::atoi(first[2].str().c_str()), 12);
  EXPECT_EQ(count(trace, "\r\nNetClient >> "), count(trace, "NetClient >> ") - 1);

  // Bare bodies on the wire, in the carrier of the connection type.
  EXPECT_GE(count(trace, "S E N T>>>: <g44>20<p>1</p><p>1</p></g44>"), GetParam().type == 2 ? 0u : 1u);
  EXPECT_EQ(count(trace, "<b44>"), 0u);
  EXPECT_EQ(count(trace, "<h44>"), 0u);
  if (GetParam().type == 1) {
    EXPECT_GE(count(trace, "S E N T>>>: CONNECT 127.0.0.1:"), 1u);
  }
  if (GetParam().type == 2) {
    EXPECT_GE(count(trace, "S E N T>>>: POST /kvsrv HTTP/1.1\r\n"), 1u);
  }

  // The login and its reply are traced without their fields; no credential
  // reaches the file, in clear or Base64, nor the reply's decoded parameter.
  EXPECT_GE(count(trace, "<g44>1</g44>"), 2u) << "login and reply traced";
  for (const std::string& secret : {std::string(kUser), std::string(kPassword), base64(kUser), base64(kPassword),
                                    base64(base64(kUser)), reply.params[1]}) {
    EXPECT_EQ(trace.find(secret.c_str()), std::string::npos) << "credential in the trace: " << secret;
  }

  // How each class closes.
  const char* closing = GetParam().second ? "Closing NetClient2 !!!" : "Closing NetClient !!!";
  const char* totals = GetParam().second ? "*****T O T A L   T R A N S F E R E D 2*****\r\nSent     - "
                                         : "*****T O T A L   T R A N S F E R E D*****\r\nSent     - ";
  EXPECT_GE(count(trace, closing), 1u);
  EXPECT_GE(count(trace, totals), 1u);
  EXPECT_EQ(count(trace, "<g44>0<p>0</p></g44>"), GetParam().second ? 0u : 1u) << "disconnect on close";
  EXPECT_EQ(trace.substr(trace.size() - 13), "Destroyed !\r\n");
}

INSTANTIATE_TEST_SUITE_P(ClassesAndTypes, EarlierClientTest,
                         ::testing::Values(Case{"first_plain", false, 0}, Case{"first_tunnel", false, 1},
                                           Case{"first_post", false, 2}, Case{"second_plain", true, 0},
                                           Case{"second_tunnel", true, 1}, Case{"second_post", true, 2}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// CNetClient2's own operations: Logout says goodbye, Destroy and Init drop
// and remake the working part, each with its trace line.
TEST(EarlierClient2, LogoutDestroyAndInit) {
  saltrun_testing::TemporaryHome home;
  plat::setSimulatedLinkUp(true);
  LoopbackServer::Options options;
  options.bareBodies = true;
  LoopbackServer server(options);
  ASSERT_TRUE(server.Start());
  NetClientParams params = loopbackParams(server.Port(), server.TunnelPort());
  Recorder recorder;
  CNetClient2 client;
  client.SetNetHandler(&Recorder::Handle);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(client.Login(kUser, kPassword, nullptr, 12, "1", "PPC"));
  ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
  EXPECT_TRUE(client.Logout());
  // The server ends the session on the goodbye and closes the connection.
  ASSERT_TRUE(recorder.WaitFor([&](const std::vector<Received>&) { return server.Server().ConnectionCount() == 0; }));

  client.Destroy();
  std::string trace = readFile(home.path() / "cache" / "TransportDbg.txt");
  EXPECT_EQ(count(trace, "S E N T>>>: <g44>0<p>0</p></g44>"), 1u);
  EXPECT_GE(count(trace, "Closing NetClient2 !!!"), 1u) << "Destroy closes an open client";
  EXPECT_EQ(trace.substr(trace.size() - 23), "Destroyed NetClient2!\r\n");
  EXPECT_FALSE(client.Open(params));

  EXPECT_TRUE(client.Init());
  trace = readFile(home.path() / "cache" / "TransportDbg.txt");
  EXPECT_TRUE(std::regex_match(trace, std::regex(R"(NetClient >> \d\d/\d\d/\d{4} \d\d:\d\d:\d\d  VERSION CVS 1\.92 NetClient2\r\n)")))
      << trace;
  client.SetNetHandler(&Recorder::Handle);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(client.Login(kUser, kPassword, nullptr, 12, "1", "PPC"));
  ASSERT_TRUE(recorder.WaitForMessage(1, nullptr, 1)) << "a second login after Init";
  EXPECT_TRUE(client.Close(true));
}

}  // namespace
