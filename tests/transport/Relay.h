// A TCP relay on loopback between the client and a server. Silence() makes
// every connection open so far go quiet in both directions while both ends
// stay open: a half-open line. SilenceAnswers() quiets only the server's side
// of them: what the client writes still arrives, the answers are lost.
// Connections made later pass normally. HoldAnswers(true) keeps the server's
// side back, in order, until HoldAnswers(false) lets it through: a late answer.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

// Accepts the next client on `listener` and opens its line to the server at
// `target` on loopback: sides[0] the client's, sides[1] the server's. False
// when either end could not be had.
inline bool AcceptLine(plat::TcpSocket& listener, uint16_t target, plat::TcpSocket (&sides)[2]) {
  sides[0] = listener.accept();
  plat::SocketAddress address;
  if (!sides[0].valid() || !plat::resolveHost("127.0.0.1", target, &address) || !sides[1].open(address))
    return false;
  sides[1].connect(address);
  return true;
}

// Accepts a client as a new pair of `pairs` and watches both its sides on
// `poller`, under the tags 2i+1 (client) and 2i+2 (server) of pair i; the
// relays map a tag back with (tag-1)/2 and (tag-1)%2.
template <class Pair>
void AcceptPair(plat::TcpSocket& listener, uint16_t target, plat::Poller& poller,
                std::vector<std::unique_ptr<Pair>>& pairs) {
  auto pair = std::make_unique<Pair>();
  if (!AcceptLine(listener, target, pair->sides)) return;
  // A slot a closed pair left is taken again, so that a long soak keeps as
  // many slots as it had lines open at once, not one for every line.
  size_t index = 0;
  while (index < pairs.size() && pairs[index]) ++index;
  if (index == pairs.size()) pairs.emplace_back();
  poller.add(pair->sides[0], plat::Poller::Readable, index * 2 + 1);
  poller.add(pair->sides[1], plat::Poller::Readable, index * 2 + 2);
  pairs[index] = std::move(pair);
}

class Relay {
public:
  explicit Relay(uint16_t target);
  ~Relay();
  uint16_t Port() const { return listener_.localPort(); }
  void Silence() { silence_.store(Both); }
  void SilenceAnswers() { silence_.store(Answers); }
  void HoldAnswers(bool hold) { hold_.store(hold); }
  // Drops every write of the client's that contains `fragment` (empty: none).
  void DropFromClient(const std::string& fragment);
  // How many writes DropFromClient has dropped so far: a test that lifts the
  // drop waits for this first, as the relay may not have read the write yet.
  size_t DroppedFromClient() const { return dropped_.load(); }

private:
  void Serve();
  uint16_t target_;
  plat::TcpSocket listener_;
  std::atomic<bool> stop_{false};
  enum Quiet { None, Both, Answers };
  std::atomic<Quiet> silence_{None};
  std::atomic<bool> hold_{false};
  std::mutex dropLock_;
  std::string drop_;
  std::atomic<size_t> dropped_{0};
  std::thread thread_;
};
