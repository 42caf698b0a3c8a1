// The reference server and a player's resend request: the server's last
// numbered message goes out again at once under its own number, and the
// numbering goes on after it. A player whose answer was lost with its old
// connection gets it back this way after re-attaching. Also the server's
// closing of a line gone silent, and its answers over POST. The player here
// is spoken by hand on loopback, so every step is in a fixed order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ClientHarness.h"
#include "tests/support/LoopbackServer.h"
#include "platform/net.h"
#include "transport/CPacketLayer.h"

namespace {

std::string bodyOf(const NetMessage& message) {
  std::vector<char> buffer(message.GetSerializedLength() + 1);
  int32_t length = message.Serialize(buffer.data(), static_cast<uint32_t>(buffer.size()));
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string header(int32_t type, uint32_t number, const std::string& session) {
  return "<h44>" + std::to_string(type) + "<p>" + std::to_string(number) + "</p><p>" + session + "</p></h44>";
}

std::string packet(const std::string& inner) { return "<b44>" + inner + "</b44>"; }

// One connection of a player, written and read by the test itself.
class HandPlayer {
public:
  bool Connect(uint16_t port) {
    plat::SocketAddress address;
    if (!plat::resolveHost("127.0.0.1", port, &address) || !socket_.open(address)) return false;
    return socket_.connect(address) || plat::lastSocketError() == plat::WSAEWOULDBLOCK;
  }

  bool Send(const std::string& text) { return socket_.sendAll(text.data(), text.size(), 5000); }

  // Waits (real time, bounded) until `fragment` arrives after what earlier
  // waits took; takes the stream up to its end. False on time-out or when
  // the server closed first.
  bool Await(const std::string& fragment, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t at = received_.find(fragment, taken_);
      if (at != std::string::npos) {
        taken_ = at + fragment.size();
        return true;
      }
      Read read = ReadOnce();
      if (read == Read::Data) continue;
      if (read == Read::Closed || std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The session named in the last attach packet taken.
  std::string Session() const {
    size_t start = received_.rfind("<h44>1<p>", taken_);
    if (start == std::string::npos) return {};
    size_t open = received_.find("</p><p>", start);
    size_t close = received_.find("</p></h44>", start);
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return received_.substr(open + 7, close - open - 7);
  }

  // The rest of what has arrived: nothing more should be there.
  std::string Unread() {
    char buffer[4096];
    long got;
    while ((got = socket_.receive(buffer, sizeof buffer)) > 0) received_.append(buffer, static_cast<size_t>(got));
    return received_.substr(taken_);
  }

  // True once the server has closed the connection, within `timeoutMs`
  // (real time); what arrives before is kept.
  bool AwaitClose(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      Read read = ReadOnce();
      if (read == Read::Closed) return true;
      if (read == Read::Empty) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Close() { socket_.close(); }
  // Everything taken so far.
  const std::string& Taken() const { return received_; }
  size_t TakenLength() const { return taken_; }

private:
  enum class Read { Data, Empty, Closed };
  // One read without waiting; what arrives is kept.
  Read ReadOnce() {
    char buffer[4096];
    long got = socket_.receive(buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<size_t>(got));
      return Read::Data;
    }
    return got == 0 || plat::lastSocketError() != plat::WSAEWOULDBLOCK ? Read::Closed : Read::Empty;
  }

  plat::TcpSocket socket_;
  std::string received_;
  size_t taken_ = 0;
};

TEST(ServerResend, LastAnswerGoesOutAgainUnderItsNumber) {
  struct Case {
    const char* name;
    bool reattach;  // the resend is asked on a new connection of the session
  };
  const Case cases[] = {
      {"on the same connection", false},
      {"after a re-attach on a new connection", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    HandPlayer first;
    ASSERT_TRUE(first.Connect(server.Port()));
    ASSERT_TRUE(first.Send(packet(header(1, 0, "") + bodyOf(makeRequest(1, {"", "", "", "12", "1", "PPC"})))));
    ASSERT_TRUE(first.Await("</g44></b44>")) << "no login answer";
    std::string session = first.Session();
    ASSERT_FALSE(session.empty());

    const std::string request = bodyOf(makeRequest(20, {"1", "1"}));
    const std::string answer = "<g44>20<p>1</p><p>1</p><p>Welcome to the tables</p></g44>";
    ASSERT_TRUE(first.Send(packet(header(2, 1, session) + request)));
    ASSERT_TRUE(first.Await(packet(header(5, 1, session))));
    ASSERT_TRUE(first.Await(packet(header(2, 1, session) + answer))) << "no answer to the request";

    // The answer is left unacknowledged, as by a player that never saw it.
    HandPlayer second;
    HandPlayer* player = &first;
    if (c.reattach) {
      first.Close();
      ASSERT_TRUE(second.Connect(server.Port()));
      ASSERT_TRUE(second.Send(packet(header(1, 1, session))));
      // The server's numbering says one message went out.
      ASSERT_TRUE(second.Await(packet(header(1, 1, session)))) << "no answer to the re-attach";
      player = &second;
    }
    ASSERT_TRUE(player->Send(packet(header(3, 0, session))));
    EXPECT_TRUE(player->Await(packet(header(2, 1, session) + answer))) << "the answer was not sent again";

    // The numbering goes on after the resent message, not from it.
    ASSERT_TRUE(player->Send(packet(header(5, 1, session))));
    ASSERT_TRUE(player->Send(packet(header(2, 2, session) + request)));
    ASSERT_TRUE(player->Await(packet(header(5, 2, session))));
    EXPECT_TRUE(player->Await(packet(header(2, 2, session) + answer))) << "the next answer is not number 2";
    EXPECT_EQ(player->Unread(), "");
  }
}

// A logged-in player that goes silent for longer than the idle limit (a
// line that died without a close) is closed by the server; its session is
// kept, so the player resumes it from a new connection. A player that keeps
// writing keep-alives is left alone.
TEST(ServerSilence, ASilentLineIsClosedAndItsSessionKept) {
  struct Case {
    const char* name;
    bool bare;         // the earlier clients' bare bodies, no session
    bool keepsAlive;   // writes a keep-alive every 300 ms
  };
  const Case cases[] = {
      {"numbered, silent", false, false},
      {"numbered, keeping alive", false, true},
      {"bare bodies, silent", true, false},
      {"bare bodies, keeping alive", true, true},
  };
  const std::string login = bodyOf(makeRequest(1, {"", "", "", "12", "1", "PPC"}));
  const std::string keepAlive = "<g44>12<p>Keep-Alive</p></g44>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer::Options options;
    options.bareBodies = c.bare;
    options.idleTimeout = 1;
    LoopbackServer server(options);
    ASSERT_TRUE(server.Start());
    HandPlayer player;
    ASSERT_TRUE(player.Connect(server.Port()));
    ASSERT_TRUE(player.Send(c.bare ? login : packet(header(1, 0, "") + login)));
    ASSERT_TRUE(player.Await("</g44>")) << "no login answer";
    std::string session = c.bare ? "" : player.Session();
    ASSERT_TRUE(c.bare || !session.empty());

    if (!c.keepsAlive) {
      // The limit is 1 s and the server looks once a second.
      EXPECT_TRUE(player.AwaitClose(10000)) << "the silent line was kept";
      if (c.bare) continue;
      HandPlayer again;
      ASSERT_TRUE(again.Connect(server.Port()));
      ASSERT_TRUE(again.Send(packet(header(1, 0, session))));
      EXPECT_TRUE(again.Await(packet(header(1, 0, session)))) << "the session was not kept";
      continue;
    }
    for (int round = 0; round < 10; ++round) {
      ASSERT_TRUE(player.Send(c.bare ? keepAlive : packet(keepAlive)));
      EXPECT_FALSE(player.AwaitClose(300)) << "closed while keeping alive";
    }
    const std::string request = bodyOf(makeRequest(20, {"1", "1"}));
    ASSERT_TRUE(player.Send(c.bare ? request : packet(header(2, 1, session) + request)));
    EXPECT_TRUE(player.Await("Welcome to the tables")) << "no answer after keeping alive";
  }
}

std::string post(const std::string& packetText, uint16_t port) {
  return CPacketLayer::PostRequest(packetText.data(), static_cast<uint32_t>(packetText.size()), "127.0.0.1", port);
}

size_t countOf(const std::string& text, const std::string& fragment) {
  size_t count = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

// Over POST requests, what one request brings about (the acknowledgement and
// the answer) comes back in a single response whose body holds both packets.
TEST(ServerPost, PacketsReadyTogetherGoInOneResponse) {
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  HandPlayer player;
  ASSERT_TRUE(player.Connect(server.Port()));
  ASSERT_TRUE(player.Send(post(packet(header(1, 0, "") + bodyOf(makeRequest(1, {"", "", "", "12", "1", "PPC"}))),
                               server.Port())));
  ASSERT_TRUE(player.Await("</g44></b44>")) << "no login answer";
  std::string session = player.Session();
  ASSERT_FALSE(session.empty());
  size_t start = player.TakenLength();

  const std::string answer = "<g44>20<p>1</p><p>1</p><p>Welcome to the tables</p></g44>";
  ASSERT_TRUE(player.Send(post(packet(header(2, 1, session) + bodyOf(makeRequest(20, {"1", "1"}))), server.Port())));
  ASSERT_TRUE(player.Await(packet(header(2, 1, session) + answer))) << "no answer to the request";
  std::string exchange = player.Taken().substr(start, player.TakenLength() - start);
  EXPECT_EQ(countOf(exchange, "HTTP/1.1 200 OK"), 1u) << exchange;
  std::string body = packet(header(5, 1, session)) + packet(header(2, 1, session) + answer);
  EXPECT_NE(exchange.find("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body), std::string::npos)
      << exchange;
  EXPECT_EQ(player.Unread(), "");
}

}  // namespace
