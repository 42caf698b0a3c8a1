// The client's own rules: opening, queueing before login, network types,
// closing with a hung thread, giving up and trying once more, keeping a
// connection type that worked; and what it does with a server that misbehaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "ClientHarness.h"
#include "tests/support/LoopbackServer.h"
#include "Relay.h"
#include "ScriptedPeer.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "transport/CPacketLayer.h"

namespace {

class ClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::setSimulatedLinkUp(true);
    plat::setSimulatedNetworkType(plat::NET_TYPE_OTHER);
    client.SetNetHandler(&Recorder::Handle);
  }
  void TearDown() override { client.Close(true); }

  bool login() { return client.Login("", "", nullptr, 12, "1", "PPC"); }

  // Opens the client on `relay`, with no tunnel to fall back on, and logs in.
  void openThroughRelay(const Relay& relay) {
    relayParams = loopbackParams(relay.Port(), refusedPort(), 10, 1000);
    ASSERT_TRUE(client.Open(relayParams));
    ASSERT_TRUE(login());
    ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
  }

  Recorder recorder;
  NetClientParams relayParams{};
  RecordingClient client;
};

TEST_F(ClientTest, OpenNeedsAHostAndHappensOnce) {
  NetClientParams empty = loopbackParams(1, 1);
  empty.dns[0] = empty.ip[0] = empty.defaultDns[0] = empty.defaultIp[0] = '\0';
  EXPECT_FALSE(client.Open(empty));

  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  RecordingClient second;
  second.SetNetHandler(&Recorder::Handle);
  NetClientParams onlySecondAddress = empty;
  onlySecondAddress.port = server.Port() | (uint32_t{server.TunnelPort()} << 16);
  std::strcpy(onlySecondAddress.defaultIp, "127.0.0.1");
  ASSERT_TRUE(second.Open(onlySecondAddress));
  EXPECT_TRUE(second.Open(onlySecondAddress)) << "a second Open of an opened client";
  ASSERT_TRUE(second.Login("", "", nullptr, 12, "1", "PPC"));
  EXPECT_TRUE(recorder.WaitForMessage(1, nullptr)) << "the second address was not used";
  EXPECT_TRUE(second.Close(true));
  EXPECT_FALSE(second.Open(onlySecondAddress)) << "a closed client opened again";
  EXPECT_FALSE(second.Login("", "", nullptr, 12, "1", "PPC"));
}

TEST_F(ClientTest, MessagesSentBeforeLoginGoOutAfterItByPriority) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  NetClientParams params = loopbackParams(server.Port(), server.TunnelPort());
  ASSERT_TRUE(client.Open(params));
  NetMessage low = makeRequest(20, {"low", "1"}, 1);
  NetMessage high = makeRequest(20, {"high", "1"}, 5);
  uint32_t first = client.Send(&low);
  EXPECT_EQ(client.Send(&high), first + 1);
  EXPECT_EQ(client.CountWrites("<p>low</p>"), 0u);
  ASSERT_TRUE(login());
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 1));
  std::string all;
  for (const auto& write : client.Writes()) all += write;
  size_t loginAt = all.find("<g44>1<p>");
  size_t highAt = all.find("<p>high</p>");
  size_t lowAt = all.find("<p>low</p>");
  ASSERT_NE(loginAt, std::string::npos);
  ASSERT_NE(highAt, std::string::npos);
  ASSERT_NE(lowAt, std::string::npos);
  EXPECT_LT(loginAt, highAt);
  EXPECT_LT(highAt, lowAt);
  EXPECT_NE(all.find("<h44>2<p>1</p>"), std::string::npos) << "the first message after login is number 1";
}

TEST_F(ClientTest, NetworkTypeFollowsTheLinkDevice) {
  struct Case {
    bool up;
    int device;
    enNETTYPE expected;
  } cases[] = {
      {true, plat::NET_TYPE_OTHER, NetTypeOther},
      {true, plat::NET_TYPE_CELLULAR, NetTypeCellular},
      {true, plat::NET_TYPE_USB, NetTypeActiveSync},
      {false, plat::NET_TYPE_CELLULAR, NetTypeOther},
  };
  for (const Case& c : cases) {
    plat::setSimulatedNetworkType(c.device);
    plat::setSimulatedLinkUp(c.up);
    EXPECT_EQ(client.GetNetworkType(), c.expected) << "device " << c.device << " up " << c.up;
  }
  plat::setSimulatedLinkUp(true);
  plat::setSimulatedNetworkType(plat::NET_TYPE_OTHER);
}

TEST_F(ClientTest, CloseReturnsInTimeWhenAThreadHangs) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  NetClientParams params = loopbackParams(server.Port(), server.TunnelPort());
  ASSERT_TRUE(client.Open(params));
  recorder.Block();  // the network-event thread will hang in the handler
  ASSERT_TRUE(login());
  // Let the login reply reach the handler.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint64_t start = plat::nowMs();
  auto closing = std::async(std::launch::async, [&] { return client.Close(true); });
  // The waits for the threads run on the virtual clock: move it along.
  for (int i = 0; i < 400 && closing.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i)
    plat::advanceClock(100);
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(closing.get());
  EXPECT_LE(plat::nowMs() - start, 9500u);
  EXPECT_EQ(client.GetConnectionState(), StateClosed);
  recorder.Unblock();  // the destructor waits for the hung thread to end
}

TEST_F(ClientTest, GivesUpOnceThenTriesOnceMoreForANewMessage) {
  uint16_t port = refusedPort();
  NetClientParams params = loopbackParams(port, port, 2, 100);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(login());
  ASSERT_TRUE(recorder.WaitFor([](const auto& p) { return !p.empty(); })) << "no give-up";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.CountErrors(11), 1u);
  EXPECT_EQ(recorder.All().size(), 1u);
  EXPECT_EQ(client.GetConnectionState(), StateNotConnected);

  // A server appears where the client last looked; a new message earns one
  // more attempt, which now succeeds.
  LoopbackServer::Options options;
  // Both of the client's ports are this one; the server takes CONNECT and
  // POST there too.
  options.port = port;
  LoopbackServer server(options);
  if (!server.Start()) GTEST_SKIP() << "the refused port was taken meanwhile";
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  EXPECT_TRUE(recorder.WaitForMessage(20, nullptr));
  EXPECT_EQ(client.GetConnectionState(), StateLoggedIn);
  EXPECT_EQ(recorder.CountErrors(11), 1u);
}

// A send token no message stands for, left while logged in and idle (a
// connection reset before the send thread ran leaves one): two requests after
// it both go out and are answered, whichever of them meets the stale token.
TEST_F(ClientTest, StaleSendTokenWhileIdleStallsNoRequest) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  NetClientParams params = loopbackParams(server.Port(), refusedPort());
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(login());
  ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
  client.ReleaseUnboundSendToken();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  for (size_t k = 0; k < 2; ++k) {
    NetMessage request = makeRequest(20, {"1", "1"});
    client.Send(&request);
    // Ten virtual minutes: keep-alives go out meanwhile, the request must too.
    advanceUntil([&] { return recorder.CountMessages(20) > k; }, 20);
    ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, k, 2000)) << "request " << k + 1 << " never went out";
  }
  EXPECT_EQ(recorder.CountErrors(11), 0u);
  EXPECT_EQ(client.GetConnectionState(), StateLoggedIn);
}

// The same stale token after a give-up is no new message: it earns no further
// attempt, and error 11 is reported once.
TEST_F(ClientTest, StaleSendTokenAfterGiveUpReportsNoSecondGiveUp) {
  uint16_t port = refusedPort();
  NetClientParams params = loopbackParams(port, port, 2, 100);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(login());
  ASSERT_TRUE(recorder.WaitFor([&](const auto&) { return recorder.CountErrors(11) > 0; })) << "no give-up";
  client.ReleaseUnboundSendToken();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.CountErrors(11), 1u);
}

// A server that stops (SIGTERM) says goodbye: the handler gets error 2, once,
// and the client stays closed instead of reconnecting.
TEST_F(ClientTest, ServerGoodbyeReachesTheHandlerAsError2) {
  for (int32_t type : {CPacketLayer::ConnectionPlain, CPacketLayer::ConnectionPost}) {
    SCOPED_TRACE(type == CPacketLayer::ConnectionPlain ? "plain" : "POST");
    Recorder recorder;
    RecordingClient client;
    client.SetNetHandler(&Recorder::Handle);
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    NetClientParams params = loopbackParams(server.Port(), refusedPort());
    client.ForceConnectionType(type);
    ASSERT_TRUE(client.Open(params));
    ASSERT_TRUE(client.Login("", "", nullptr, 12, "1", "PPC"));
    ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
    size_t attaches = client.CountWrites("<h44>1<p>");

    server.Stop();
    ASSERT_TRUE(recorder.WaitFor([&](const auto&) { return recorder.CountErrors(2) > 0; }, 5000)) << "no goodbye";
    advanceUntil([] { return false; }, 2);
    EXPECT_EQ(recorder.CountErrors(2), 1u);
    EXPECT_EQ(recorder.CountErrors(11), 0u);
    EXPECT_EQ(client.GetConnectionState(), StateClosed);
    EXPECT_EQ(client.CountWrites("<h44>1<p>"), attaches) << "the client reconnected after the goodbye";
    client.Close(true);
  }
}

// "Reconnect delay" is read from the registry: ten days there is no reason to
// keep the main thread asleep (and Close waiting for it) that long.
TEST_F(ClientTest, ReconnectDelayFromTheRegistryIsBounded) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  // One reconnect allowed: the link's loss costs one pause, then the give-up.
  NetClientParams params = loopbackParams(server.Port(), refusedPort(), 1, 10u * 24 * 3600 * 1000);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(login());
  ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
  uint64_t start = plat::nowMs();

  plat::setSimulatedLinkUp(false);
  bool gaveUp = recorder.WaitFor([&](const auto&) { return recorder.CountErrors(11) > 0; }, 5000);
  plat::setSimulatedLinkUp(true);
  ASSERT_TRUE(gaveUp) << "no give-up without a link";
  EXPECT_LE(plat::nowMs() - start, 90000u) << "the client slept the whole registry delay";
}

// The server dies in the middle of a download and comes back: the client
// reconnects with the connection type that worked, re-attaches with its
// session and carries on; a server that forgot the session gets exactly one
// error 11 out of it.
TEST_F(ClientTest, ServerKilledMidTransferAndRestarted) {
  for (bool forgets : {false, true}) {
    SCOPED_TRACE(forgets ? "server forgot the session" : "server kept the session");
    Recorder recorder;
    RecordingClient client;
    client.SetNetHandler(&Recorder::Handle);
    LoopbackServer::Options options;
    options.packageSize = 200 * 1536;
    LoopbackServer server(options);
    ASSERT_TRUE(server.Start());
    // Through the tunnel: the game port refuses. The waits between reconnect
    // attempts follow the virtual clock and take no real time, so enough
    // attempts to outlast the restart of the server's ports on a busy machine.
    NetClientParams params = loopbackParams(refusedPort(), server.TunnelPort(), 200, 100);
    ASSERT_TRUE(client.Open(params));
    ASSERT_TRUE(client.Login("", "", nullptr, 12, "1", "PPC"));
    Received reply;
    ASSERT_TRUE(recorder.WaitForMessage(1, &reply));
    std::string identifier = reply.params[2].c_str();
    std::string session = client.GetSessionID();

    std::string file;
    auto fetch = [&](uint32_t k) {
      NetMessage part = makeRequest(9, {"1", identifier, std::to_string(k)});
      client.Send(&part);
      Received piece;
      if (!recorder.WaitForMessage(9, &piece, k - 1)) return false;
      file += piece.params[3];
      return true;
    };
    for (uint32_t k = 1; k <= 50; ++k) ASSERT_TRUE(fetch(k)) << "part " << k;
    size_t connectsBefore = client.CountWrites("CONNECT ");

    server.Kill();
    if (forgets) server.ForgetSessions();
    ASSERT_TRUE(server.Start());
    if (forgets) {
      NetMessage part = makeRequest(9, {"1", identifier, "51"});
      client.Send(&part);
      ASSERT_TRUE(recorder.WaitFor([&](const auto&) { return recorder.CountErrors(11) > 0; })) << "no give-up";
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(recorder.CountErrors(11), 1u);
      EXPECT_EQ(recorder.CountMessages(9), 50u) << "a part arrived from a session the server forgot";
      continue;
    }
    for (uint32_t k = 51; k <= 200; ++k) ASSERT_TRUE(fetch(k)) << "part " << k << " after the restart";
    EXPECT_TRUE(file == server.Package()) << "the file arrived changed";
    EXPECT_GT(client.CountWrites("CONNECT "), connectsBefore) << "the tunnel that worked was not used again";
    EXPECT_EQ(client.GetSessionID(), session);
    EXPECT_EQ(recorder.CountErrors(11), 0u);
    EXPECT_EQ(recorder.CountMessages(9), 200u) << "a part was delivered twice";
    client.Close(true);
  }
}

// The line goes silent with both ends still open: the unanswered keep-alive
// makes the client reconnect, and its request is answered on the new
// connection, once.
TEST_F(ClientTest, HalfOpenConnectionIsLeftForANewOne) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  Relay relay(server.Port());
  ASSERT_NO_FATAL_FAILURE(openThroughRelay(relay));
  size_t attaches = client.CountWrites("<h44>1<p>");

  relay.Silence();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  // Silence on the virtual clock, a tick at a time: a minute without a
  // write brings the keep-alive, a minute after it unanswered the reconnect.
  advanceUntil([&] { return recorder.CountMessages(20) > 0; }, 10);
  EXPECT_GE(client.CountWrites("<g44>12<p>Keep-Alive</p></g44>"), 1u);
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 0, 10000)) << "no answer on a new connection";
  EXPECT_GT(client.CountWrites("<h44>1<p>"), attaches) << "the client did not attach again";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.CountMessages(20), 1u);
  EXPECT_EQ(recorder.CountErrors(11), 0u);
}

// The request reaches the server but its answer is lost with the line: the
// server has answered on a connection the client then leaves. After the
// re-attach the server's numbering is ahead of the client's, the client asks
// for a resend, and the answer arrives on the new connection, once.
TEST_F(ClientTest, AnswerLostWithTheOldConnectionIsResentAfterReattach) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  Relay relay(server.Port());
  ASSERT_NO_FATAL_FAILURE(openThroughRelay(relay));

  relay.SilenceAnswers();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  advanceUntil([&] { return recorder.CountMessages(20) > 0; }, 10);
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 0, 10000)) << "the lost answer never came back";
  EXPECT_GE(client.CountWrites("<h44>3<p>"), 1u) << "the client did not ask for the resend";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.CountMessages(20), 1u);
  EXPECT_EQ(recorder.CountErrors(11), 0u);
}

// The answer comes after the client's 30-second time-out has queued the
// request again: the late acknowledgement is taken for the first copy, the
// copy is not written, the answer is delivered once and the next request
// goes out normally.
TEST_F(ClientTest, AcknowledgementAfterTheResendTimeOutIsTakenOnce) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  Relay relay(server.Port());
  ASSERT_NO_FATAL_FAILURE(openThroughRelay(relay));

  relay.HoldAnswers(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  ASSERT_TRUE(advanceUntil([&] { return client.CountWrites("<h44>2<p>1</p>") > 0; }, 1));
  // Two main-thread ticks: the time-out has passed whichever tick starts it.
  for (int i = 0; i < 2; ++i) {
    plat::advanceClock(30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  relay.HoldAnswers(false);
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 0, 5000)) << "the late answer was lost";
  NetMessage next = makeRequest(20, {"1", "2"});
  client.Send(&next);
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 1, 5000)) << "the next request stalled";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(recorder.CountMessages(20), 2u);
  EXPECT_EQ(recorder.CountErrors(11), 0u);
  EXPECT_EQ(client.CountWrites("<h44>4<p>"), 0u) << "the late acknowledgement reset the connection";
  EXPECT_EQ(client.CountWrites("<h44>2<p>1</p>"), 1u) << "the acknowledged request went out again";
  EXPECT_EQ(client.GetOutputCounter(), 2u);
}

// The player's acknowledgement of an answer is lost: after 30 s (virtual) the
// server sends the answer again under its own number, the player
// acknowledges it again and delivers it once.
TEST_F(ClientTest, ServerResendsAnUnacknowledgedAnswerAfter30Seconds) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  Relay relay(server.Port());
  ASSERT_NO_FATAL_FAILURE(openThroughRelay(relay));
  const std::string acknowledgement = "<h44>5<p>1</p>";

  relay.DropFromClient(acknowledgement);
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  ASSERT_TRUE(recorder.WaitForMessage(20, nullptr, 0, 5000));
  ASSERT_TRUE(recorder.WaitFor([&](const auto&) { return relay.DroppedFromClient() == 1; }, 5000))
      << "the acknowledgement never reached the relay";
  relay.DropFromClient("");
  // The server's tick comes within 30 s of its start and looks at the clock
  // once a real second: two moves, each given time to be seen.
  for (int i = 0; i < 3 && client.CountWrites(acknowledgement) < 2; ++i) {
    plat::advanceClock(30000);
    recorder.WaitFor([&](const auto&) { return client.CountWrites(acknowledgement) >= 2; }, 2500);
  }
  EXPECT_EQ(client.CountWrites(acknowledgement), 2u) << "the answer was not sent again";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(recorder.CountMessages(20), 1u) << "the resent answer was delivered again";
  EXPECT_EQ(recorder.CountErrors(11), 0u);
  EXPECT_EQ(client.GetInputCounter(), 1u);
}

// A tunnel end that opens the first connection, logs the player in and
// drops the line when the first request arrives; later connections get no
// answer to their CONNECT. Counts the CONNECT requests of each connection.
class HandshakeTunnel {
public:
  HandshakeTunnel() {
    listener_.listen("127.0.0.1", 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HandshakeTunnel() {
    stop_.store(true);
    thread_.join();
  }
  uint16_t Port() const { return listener_.localPort(); }
  std::vector<size_t> ConnectsPerConnection() {
    std::lock_guard lock(mutex_);
    return connects_;
  }

private:
  void Serve() {
    plat::Poller poller;
    poller.add(listener_, plat::Poller::Readable, 0);
    std::vector<plat::TcpSocket> peers;
    std::vector<std::string> pending;
    std::vector<plat::Poller::Ready> ready;
    const std::string open = "HTTP/1.1 200 Connection established\r\n\r\n";
    while (!stop_.load()) {
      poller.wait(20, &ready);
      for (const auto& event : ready) {
        if (event.tag == 0) {
          plat::TcpSocket socket = listener_.accept();
          if (!socket.valid()) continue;
          poller.add(socket, plat::Poller::Readable, peers.size() + 1);
          peers.push_back(std::move(socket));
          pending.emplace_back();
          std::lock_guard lock(mutex_);
          connects_.push_back(0);
          continue;
        }
        size_t index = event.tag - 1;
        char buffer[4096];
        long got = peers[index].receive(buffer, sizeof buffer);
        if (got <= 0) {
          if (got == 0 || plat::lastSocketError() != plat::WSAEWOULDBLOCK) {
            poller.remove(peers[index]);
            peers[index].close();
          }
          continue;
        }
        pending[index].append(buffer, static_cast<size_t>(got));
        for (;;) {
          std::string& text = pending[index];
          if (text.starts_with("CONNECT ") && text.find("\r\n\r\n") != std::string::npos) {
            text.erase(0, text.find("\r\n\r\n") + 4);
            std::lock_guard lock(mutex_);
            if (++connects_[index] == 1 && index == 0) peers[index].sendAll(open.data(), open.size(), 2000);
            continue;
          }
          size_t end = text.find("</b44>");
          if (end == std::string::npos || index != 0) break;
          std::string packet = text.substr(0, end + 6);
          text.erase(0, end + 6);
          if (packet.find("<h44>1<p>") != std::string::npos) {
            std::string login = attachWithLoginReply("s1");
            peers[index].sendAll(login.data(), login.size(), 2000);
          } else if (packet.find("<h44>2<p>") != std::string::npos) {
            poller.remove(peers[index]);
            peers[index].close();
            break;
          }
        }
      }
    }
  }

  plat::TcpSocket listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<size_t> connects_;
};

// The line drops with a request unacknowledged; on the new connection the
// proxy is slow to answer the CONNECT, and the request's 30-second time-out
// falls in that wait. The queued copy goes out after the re-attach: it must
// not wake the sender into a second CONNECT on the same connection, whose
// answer the player would read as a broken packet stream and give up.
TEST_F(ClientTest, ResendTimeOutDuringTunnelHandshakeWritesOneConnect) {
  HandshakeTunnel tunnel;
  client.ForceConnectionType(CPacketLayer::ConnectionTunnel);
  NetClientParams params = loopbackParams(refusedPort(), tunnel.Port(), 10, 1000);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(login());
  ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
  NetMessage request = makeRequest(20, {"1", "1"});
  client.Send(&request);
  auto secondConnect = [&] {
    auto connects = tunnel.ConnectsPerConnection();
    return connects.size() >= 2 && connects[1] >= 1;
  };
  for (int i = 0; i < 400 && !secondConnect(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(secondConnect()) << "the client did not open a new tunnel";
  // Past the acknowledgement time-out, short of the keep-alive's reconnect.
  for (int i = 0; i < 2; ++i) {
    plat::advanceClock(30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  auto connects = tunnel.ConnectsPerConnection();
  ASSERT_GE(connects.size(), 2u);
  EXPECT_EQ(connects[1], 1u) << "a second CONNECT on one connection";
  EXPECT_EQ(recorder.CountErrors(11), 0u);
}

// A request the caller's thread wrote itself, then a push from the server:
// acknowledging the push gives the acknowledgement token back while the
// request is still unanswered. The next request waits for that answer, on
// either path a send can take, instead of going out as a second one.
TEST_F(ClientTest, APushWhileARequestIsUnansweredLetsNoSecondRequestOut) {
  const std::string session = "s1";
  ScriptedPeer peer({attachWithLoginReply(session), numbered(1, session, "<g44>5<p>1</p><p>news</p></g44>")});
  NetClientParams params = loopbackParams(peer.Port(), refusedPort(), 1, 100);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(login());
  ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
  NetMessage first = makeRequest(20, {"1", "1"});
  client.Send(&first);
  ASSERT_TRUE(recorder.WaitForMessage(5, nullptr, 0, 5000)) << "the push never arrived";
  NetMessage second = makeRequest(20, {"1", "2"});
  client.Send(&second);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string written = peer.Received();
  EXPECT_NE(written.find("<h44>5<p>1</p>"), std::string::npos) << "the push was not acknowledged: " << written;
  EXPECT_EQ(written.find("<h44>2<p>2</p>"), std::string::npos) << "a second request went out unanswered: " << written;
}

// A server that answers what the reference server never would.
struct FaultCase {
  const char* name;
  std::vector<std::string> answers;  // after the login packet, then after each later packet
  bool loggedIn;                     // the login itself succeeds
  const char* clientWrites;          // what the client must have written, or null
  size_t serverTexts;                // type-20 messages the handler must see
};

class FaultTest : public ClientTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, EndsWithTheMessageOrExactlyOneError) {
  const FaultCase& fault = GetParam();
  ScriptedPeer peer(fault.answers);
  NetClientParams params = loopbackParams(peer.Port(), refusedPort(), 1, 100);
  ASSERT_TRUE(client.Open(params));
  ASSERT_TRUE(login());
  if (fault.loggedIn) {
    ASSERT_TRUE(recorder.WaitForMessage(1, nullptr));
    NetMessage request = makeRequest(20, {"1", "1"});
    client.Send(&request);
  }
  ASSERT_TRUE(recorder.WaitFor([&](const auto&) {
    return recorder.CountErrors(11) > 0 || (fault.serverTexts > 0 && recorder.CountMessages(20) >= fault.serverTexts);
  }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.CountMessages(20), fault.serverTexts) << "a message delivered twice or lost";
  if (fault.serverTexts == 0) {
    EXPECT_EQ(recorder.CountErrors(11), 1u);
  }
  if (fault.clientWrites) {
    EXPECT_NE(peer.Received().find(fault.clientWrites), std::string::npos) << peer.Received();
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.Close(true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

const std::string kSession = "s1";
const std::string kText = "<g44>20<p>1</p><p>1</p><p>hello</p></g44>";

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"garbage", {"\x01\x02 not a packet at all \xff"}, false, nullptr, 0},
        FaultCase{"http_error_page", {"HTTP/1.0 503 Busy\r\n\r\n<html>busy</html>"}, false, nullptr, 0},
        FaultCase{"reset",
                  {attachWithLoginReply(kSession), "<b44>" + header(4, 0, kSession) + "</b44>"},
                  true,
                  "<h44>4<p>0</p>",
                  0},
        FaultCase{"duplicate_data_message",
                  {attachWithLoginReply(kSession), numbered(1, kSession, kText) + numbered(1, kSession, kText)},
                  true,
                  "<h44>5<p>1</p>",
                  1},
        FaultCase{"acknowledge_never_sent",
                  {attachWithLoginReply(kSession), "<b44>" + header(5, 7, kSession) + "</b44>"},
                  true,
                  "<h44>4<p>0</p>",
                  0},
        FaultCase{"data_number_ahead",
                  {attachWithLoginReply(kSession), numbered(3, kSession, kText)},
                  true,
                  "<h44>4<p>0</p>",
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
