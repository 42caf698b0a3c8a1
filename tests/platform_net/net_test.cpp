// Sockets, socket events, the epoll loop, the simulated data link and HTTP GET,
// all against loopback peers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/kernel.h"
#include "platform/net.h"

namespace {

using plat::SocketEvents;
using plat::TcpSocket;

// Waits like the transport's reader: a wake-up for a new selection is not
// an answer, so it waits again until `timeoutMs` has passed.
SocketEvents::Result waitFor(SocketEvents& events, int timeoutMs, SocketEvents::Fired* fired) {
  // Recomputes the time left on every pass and waits again only on a Timeout that came before the
  // deadline, so a timeoutMs of 0 makes exactly one wait(0) call.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    SocketEvents::Result result = events.wait(static_cast<int>(std::max<long>(0, left.count())), fired);
    if (result != SocketEvents::Result::Timeout || left.count() <= 0) return result;
  }
}

struct Pair {
  // listener stays open for the whole test; client is the end that SocketEvents watches, and
  // server is the accepted end.
  TcpSocket listener, client, server;
};

// The connection a client has started to `listener`, waiting up to a second.
TcpSocket acceptWithin(TcpSocket& listener) {
  TcpSocket accepted;
  // The loop runs up to 200 times with 5 ms sleeps, about one second, because accept gives an
  // invalid socket while no connection is queued.
  for (int i = 0; i < 200 && !accepted.valid(); ++i) {
    accepted = listener.accept();
    if (!accepted.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return accepted;
}

// A connected loopback pair, made through the non-blocking connect path.
void connectPair(Pair* pair, SocketEvents* events) {
  ASSERT_TRUE(pair->listener.listen("127.0.0.1", 0));
  plat::SocketAddress address;
  ASSERT_TRUE(plat::resolveHost("127.0.0.1", pair->listener.localPort(), &address));
  ASSERT_TRUE(pair->client.open(address));
  // Loopback may connect at once; otherwise the connect is pending and must report WSAEWOULDBLOCK.
  bool now = pair->client.connect(address);
  if (!now) {
    ASSERT_EQ(plat::lastSocketError(), plat::WSAEWOULDBLOCK);
  }
  // The last argument is true only while the connect is pending, and in that case the first event
  // must be FD_CONNECT without error.
  events->select(&pair->client, plat::FD_READ | plat::FD_CONNECT | plat::FD_CLOSE, !now);
  if (!now) {
    SocketEvents::Fired fired;
    ASSERT_EQ(waitFor(*events, 2000, &fired), SocketEvents::Result::Events);
    EXPECT_EQ(fired.events, plat::FD_CONNECT);
    EXPECT_EQ(fired.connectError, 0);
  }
  pair->server = acceptWithin(pair->listener);
  ASSERT_TRUE(pair->server.valid());
}

TEST(Sockets, ReadCloseAndKillNotifications) {
  SocketEvents events;
  ASSERT_TRUE(events.valid());
  Pair pair;
  connectPair(&pair, &events);
  SocketEvents::Fired fired;
  // Right after connecting nothing is pending, so a 20 ms wait must time out.
  EXPECT_EQ(waitFor(events, 20, &fired), SocketEvents::Result::Timeout);

  ASSERT_EQ(pair.server.send("hello", 5), 5);
  ASSERT_EQ(waitFor(events, 2000, &fired), SocketEvents::Result::Events);
  EXPECT_EQ(fired.events, plat::FD_READ);
  char buffer[16] = {};
  EXPECT_EQ(pair.client.receive(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "hello");
  // With the data drained, a further receive gives -1 and WSAEWOULDBLOCK instead of blocking.
  EXPECT_EQ(pair.client.receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(plat::lastSocketError(), plat::WSAEWOULDBLOCK);

  pair.server.close();
  ASSERT_EQ(waitFor(events, 2000, &fired), SocketEvents::Result::Events);
  EXPECT_EQ(fired.events, plat::FD_CLOSE);
  EXPECT_EQ(fired.closeError, 0);

  // A kill persists: each wait returns Kill, even one with an infinite timeout, until clearKill.
  events.kill();
  EXPECT_EQ(events.wait(-1, &fired), SocketEvents::Result::Kill);
  EXPECT_EQ(events.wait(0, &fired), SocketEvents::Result::Kill) << "the kill stays raised";
  events.clearKill();
  // Selecting no socket leaves nothing that could fire, so a zero wait times out.
  events.select(nullptr, 0, false);
  EXPECT_EQ(waitFor(events, 0, &fired), SocketEvents::Result::Timeout);
}

TEST(Sockets, ResetIsACloseWithError) {
  SocketEvents events;
  Pair pair;
  connectPair(&pair, &events);
  // The test expects abort to reach the client as FD_CLOSE carrying WSAECONNRESET, unlike the
  // plain close above.
  pair.server.abort();
  SocketEvents::Fired fired;
  ASSERT_EQ(waitFor(events, 2000, &fired), SocketEvents::Result::Events);
  EXPECT_EQ(fired.events, plat::FD_CLOSE);
  EXPECT_EQ(fired.closeError, plat::WSAECONNRESET);
}

TEST(Sockets, RefusedConnectReportsItsError) {
  TcpSocket probe;
  ASSERT_TRUE(probe.listen("127.0.0.1", 0));
  uint16_t port = probe.localPort();
  probe.close();  // nobody listens there now
  plat::SocketAddress address;
  ASSERT_TRUE(plat::resolveHost("127.0.0.1", port, &address));
  TcpSocket client;
  ASSERT_TRUE(client.open(address));
  SocketEvents events;
  // Loopback may refuse within connect itself, and that path ends the test early; a pending
  // connect must deliver the refusal through FD_CONNECT.
  if (client.connect(address)) GTEST_SKIP() << "the port was taken again meanwhile";
  if (plat::lastSocketError() == plat::WSAECONNREFUSED) return;  // refused at once
  ASSERT_EQ(plat::lastSocketError(), plat::WSAEWOULDBLOCK);
  events.select(&client, plat::FD_CONNECT | plat::FD_READ | plat::FD_CLOSE, true);
  SocketEvents::Fired fired;
  ASSERT_EQ(waitFor(events, 2000, &fired), SocketEvents::Result::Events);
  EXPECT_EQ(fired.events, plat::FD_CONNECT);
  EXPECT_EQ(fired.connectError, plat::WSAECONNREFUSED);
}

// Gives -1 when the option cannot be read, otherwise 0 or 1, so any nonzero flag compares equal to
// 1.
int optionOf(const TcpSocket& socket, int level, int option) {
  int value = -1;
  socklen_t length = sizeof value;
  if (getsockopt(socket.id(), level, option, &value, &length) != 0) return -1;
  return value != 0;
}

TEST(Sockets, OptionsOfOpenedAndAcceptedSockets) {
  Pair pair;
  ASSERT_TRUE(pair.listener.listen("127.0.0.1", 0));
  plat::SocketAddress address;
  ASSERT_TRUE(plat::resolveHost("127.0.0.1", pair.listener.localPort(), &address));
  TcpSocket quiet;
  // With false the socket opens without keep-alive; the client, opened with the default, is
  // expected to have it on.
  ASSERT_TRUE(quiet.open(address, false));
  ASSERT_TRUE(pair.client.open(address));
  // The connect result is not checked; acceptWithin waits for the connection to arrive.
  pair.client.connect(address);
  pair.server = acceptWithin(pair.listener);
  ASSERT_TRUE(pair.server.valid());
  // The accepted socket's TCP_NODELAY is the listener's, set by nobody else.
  struct Case {
    const char* name;
    const TcpSocket& socket;
    std::optional<int> keepAlive;  // none: not the socket's own choice
  } cases[] = {{"opened", pair.client, 1}, {"opened without keep-alive", quiet, 0}, {"accepted", pair.server, {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(optionOf(c.socket, IPPROTO_TCP, TCP_NODELAY), 1) << c.name;
    if (c.keepAlive) {
      EXPECT_EQ(optionOf(c.socket, SOL_SOCKET, SO_KEEPALIVE), *c.keepAlive) << c.name;
    }
  }
}

TEST(Sockets, NamesAndAddresses) {
  struct Case {
    const char* text;
    bool dotted;
  } cases[] = {{"127.0.0.1", true}, {"10.1.2.3", true}, {"", false}, {"localhost", false},
               {"1.2.3", false},    {"::1", false},     {"300.1.1.1", false}};
  // The cases expect only four dotted decimal parts to count, with 300 refused as a part; names,
  // IPv6, three parts and the empty string all give false.
  for (const auto& c : cases) EXPECT_EQ(plat::isDottedAddress(c.text), c.dotted) << c.text;
  plat::SocketAddress address;
  ASSERT_TRUE(plat::resolveHost("127.0.0.1", 800, &address));
  EXPECT_EQ(address.text(), "127.0.0.1:800");
  EXPECT_FALSE(plat::resolveHost("", 800, &address));
  // An empty host must fail with WSAHOST_NOT_FOUND; the .invalid name only has to fail, and its
  // error is not checked.
  EXPECT_EQ(plat::lastSocketError(), plat::WSAHOST_NOT_FOUND);
  EXPECT_FALSE(plat::resolveHost("no-such-host.invalid", 800, &address));
}

TEST(Poller, AcceptsReadsAndWakes) {
  plat::Poller poller;
  ASSERT_TRUE(poller.valid());
  TcpSocket listener;
  ASSERT_TRUE(listener.listen("127.0.0.1", 0));
  // Tag 1 marks the listener in the Ready entries; an incoming connection makes it readable.
  ASSERT_TRUE(poller.add(listener, plat::Poller::Readable, 1));
  plat::SocketAddress address;
  ASSERT_TRUE(plat::resolveHost("127.0.0.1", listener.localPort(), &address));
  TcpSocket client;
  ASSERT_TRUE(client.open(address));
  client.connect(address);
  std::vector<plat::Poller::Ready> ready;
  ASSERT_TRUE(poller.wait(2000, &ready));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].tag, 1u);
  TcpSocket accepted = listener.accept();
  ASSERT_TRUE(accepted.valid());
  // The accepted socket gets tag 2, so the next report can be told apart from the listener's.
  ASSERT_TRUE(poller.add(accepted, plat::Poller::Readable, 2));
  ASSERT_TRUE(client.sendAll("x", 1, 1000));
  ASSERT_TRUE(poller.wait(2000, &ready));
  EXPECT_EQ(ready[0].tag, 2u);
  EXPECT_TRUE(ready[0].events & plat::Poller::Readable);

  // The wake comes from another thread while this one drains the single byte, so the next wait has
  // nothing ready and must return false whether the wake arrives or the 5 s pass.
  std::thread waker([&] { poller.wake(); });
  char byte;
  accepted.receive(&byte, 1);
  // Either the wake or nothing: the wait must return without a socket ready.
  EXPECT_FALSE(poller.wait(5000, &ready));
  waker.join();
}

TEST(Poller, EdgeTriggeredReportsEachBeginningOnce) {
  plat::Poller poller;
  Pair pair;
  ASSERT_TRUE(pair.listener.listen("127.0.0.1", 0));
  plat::SocketAddress address;
  ASSERT_TRUE(plat::resolveHost("127.0.0.1", pair.listener.localPort(), &address));
  ASSERT_TRUE(pair.client.open(address, false));
  pair.client.connect(address);
  // In edge-triggered mode each change into readable or writable is reported once, not for as long
  // as it lasts.
  constexpr unsigned kBoth = plat::Poller::Readable | plat::Poller::Writable | plat::Poller::EdgeTriggered;
  ASSERT_TRUE(poller.add(pair.client, kBoth, 7));
  std::vector<plat::Poller::Ready> ready;
  ASSERT_TRUE(poller.wait(2000, &ready));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].tag, 7u);
  EXPECT_TRUE(ready[0].events & plat::Poller::Writable) << "connected";
  EXPECT_FALSE(poller.wait(0, &ready)) << "still writable, but reported already";
  pair.server = acceptWithin(pair.listener);
  ASSERT_TRUE(pair.server.valid());

  // Each new byte is a new edge even though the earlier one is still unread, so each send gives
  // one report and an immediate second wait gives none.
  for (const char* piece : {"a", "b"}) {
    ASSERT_EQ(pair.server.send(piece, 1), 1);
    ASSERT_TRUE(poller.wait(2000, &ready)) << piece;
    EXPECT_TRUE(ready[0].events & plat::Poller::Readable) << piece;
    EXPECT_FALSE(poller.wait(0, &ready)) << piece << ": unread, but reported already";
  }
  char buffer[4] = {};
  // Both one-byte pieces are still there, 2 bytes in all.
  EXPECT_EQ(pair.client.receive(buffer, sizeof buffer), 2) << "nothing was lost by reporting once";
  pair.server.close();
  ASSERT_TRUE(poller.wait(2000, &ready));
  // The peer's close must show up as Hangup among the events.
  EXPECT_TRUE(ready[0].events & plat::Poller::Hangup);
}

TEST(DataLink, SimulatedLinkSignalsEveryChange) {
  // The simulated link used below runs on the headless backend, so that backend is selected first.
  ASSERT_TRUE(plat::selectBackend(plat::Backend::Headless));
  plat::DataLink link;
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_DISCONNECTED) << "not watching yet";
  ASSERT_TRUE(link.connect());
  // connect signals statusEvent at once; the event is reset after each check so that the next
  // change has to signal it again.
  EXPECT_EQ(plat::waitForSingleObject(link.statusEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_CONNECTED);
  plat::resetEvent(link.statusEvent());

  plat::setSimulatedLinkUp(false);
  EXPECT_EQ(plat::waitForSingleObject(link.statusEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_DISCONNECTED);
  EXPECT_EQ(plat::networkType(), plat::NET_TYPE_OTHER);
  plat::resetEvent(link.statusEvent());

  // The network type is set before the link comes up, so the change that comes up reports
  // cellular.
  plat::setSimulatedNetworkType(plat::NET_TYPE_CELLULAR);
  plat::setSimulatedLinkUp(true);
  EXPECT_EQ(plat::waitForSingleObject(link.statusEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_CONNECTED);
  EXPECT_EQ(plat::networkType(), plat::NET_TYPE_CELLULAR);

  link.release();
  EXPECT_EQ(link.status(), plat::CONNMGR_STATUS_DISCONNECTED);
  // The network type goes back to OTHER so that later tests in this process start from it.
  plat::setSimulatedNetworkType(plat::NET_TYPE_OTHER);
}

// A one-shot HTTP server on loopback: answers one request with `reply` and
// hands back what it received.
class OneShotHttp {
public:
  // The thread accepts one connection, reads until the blank line that ends the headers or for 500
  // tries with 5 ms sleeps, about 2.5 s, then sends reply.
  explicit OneShotHttp(std::string reply) {
    EXPECT_TRUE(listener_.listen("127.0.0.1", 0));
    thread_ = std::thread([this, reply] {
      plat::Poller poller;
      poller.add(listener_, plat::Poller::Readable, 0);
      std::vector<plat::Poller::Ready> ready;
      // If nobody connects within 5 s the thread ends without a request, and finish returns an
      // empty string.
      if (!poller.wait(5000, &ready)) return;
      TcpSocket peer = listener_.accept();
      char buffer[2048];
      for (int i = 0; i < 500 && request_.find("\r\n\r\n") == std::string::npos; ++i) {
        long got = peer.receive(buffer, sizeof buffer);
        if (got > 0) request_.append(buffer, static_cast<size_t>(got));
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      peer.sendAll(reply.data(), reply.size(), 2000);
    });
  }
  // Joining in the destructor keeps the thread from outliving listener_ and request_.
  ~OneShotHttp() { finish(); }
  // Waits for the answer to go out; what the client sent.
  std::string finish() {
    // request_ is read only after the join, so the test never reads it while the thread is still
    // writing it.
    if (thread_.joinable()) thread_.join();
    return request_;
  }
  uint16_t port() const { return listener_.localPort(); }

private:
  TcpSocket listener_;
  std::string request_;
  std::thread thread_;
};

TEST(HttpGet, FetchesAPageWithTheAgentAndLimit) {
  OneShotHttp server("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
  std::string body;
  // The limit of 4 cuts the 10-byte body to "0123", while the status still reports 200.
  long status = plat::httpGet("http://127.0.0.1:" + std::to_string(server.port()) + "/start", "Mozila/1.0",
                              5000, 4, &body);
  std::string request = server.finish();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "0123");
  // rfind from position 0 checks that the request starts with this line.
  EXPECT_EQ(request.rfind("GET /start HTTP/1.0\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("User-Agent: Mozila/1.0\r\n"), std::string::npos) << request;
}

TEST(HttpGet, NoServerAndOtherSchemesFail) {
  TcpSocket probe;
  ASSERT_TRUE(probe.listen("127.0.0.1", 0));
  std::string url = "http://127.0.0.1:" + std::to_string(probe.localPort()) + "/";
  probe.close();
  std::string error;
  // A failed fetch returns 0 and fills error; the body pointer may be null.
  EXPECT_EQ(plat::httpGet(url, "Mozila/1.0", 5000, 100, nullptr, &error), 0);
  EXPECT_FALSE(error.empty());
  // A scheme other than http also returns 0.
  EXPECT_EQ(plat::httpGet("file:///etc/passwd", "Mozila/1.0", 5000, 100, nullptr, &error), 0);
}

}  // namespace
