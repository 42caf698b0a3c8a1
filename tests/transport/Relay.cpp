/*
 * Runs a poll loop on its own thread that forwards bytes between each accepted client and its own
 * connection to the server, and applies the test's controls between waits. Each pass waits up to
 * 20 ms, applies any pending silence to the pairs open so far, releases held answers once holding
 * is lifted, and then handles the ready sockets. The test thread sets the controls through atomics
 * and the drop fragment under `dropLock_`; only the Serve thread touches the pairs and sockets.
 */
#include "Relay.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Port 0 lets the system choose a free port, which Port() reports; the thread starts only after
// the listener is listening.
Relay::Relay(uint16_t target) : target_(target) {
  listener_.listen("127.0.0.1", 0);
  thread_ = std::thread([this] { Serve(); });
}

// Serve checks `stop_` after each wait of at most 20 ms, so the join returns after about one wait
// plus the events being handled.
Relay::~Relay() {
  stop_.store(true);
  thread_.join();
}

void Relay::DropFromClient(const std::string& fragment) {
  std::lock_guard lock(dropLock_);
  drop_ = fragment;
}

void Relay::Serve() {
  struct Pair {
    plat::TcpSocket sides[2];  // the client's, the server's
    bool silent[2] = {false, false};  // what comes from that side is dropped
    std::string held;                 // the server's answers kept back
  };
  std::vector<std::unique_ptr<Pair>> pairs;
  plat::Poller poller;
  poller.add(listener_, plat::Poller::Readable, 0);
  std::vector<plat::Poller::Ready> ready;
  while (!stop_.load()) {
    poller.wait(20, &ready);
    // The exchange resets the request to None, so a silence applies once, only to pairs that exist
    // at that moment. Answers marks only the server's side; Both marks both.
    Quiet quiet = silence_.exchange(None);
    if (quiet != None) {
      for (auto& pair : pairs) {
        pair->silent[1] = true;
        if (quiet == Both) pair->silent[0] = true;
      }
    }
    bool holding = hold_.load();
    // Held answers reach the client before anything read in this pass, which keeps their order.
    for (auto& pair : pairs) {
      if (holding || pair->held.empty()) continue;
      pair->sides[0].sendAll(pair->held.data(), pair->held.size(), 2000);
      pair->held.clear();
    }
    for (const auto& event : ready) {
      if (event.tag == 0) {
        AcceptPair(listener_, target_, poller, pairs);
        continue;
      }
      // Pair i uses tags 2i+1 and 2i+2, so tag 4 gives index 1 and side 1, the server.
      size_t index = (event.tag - 1) / 2;
      int from = static_cast<int>((event.tag - 1) % 2);
      Pair& pair = *pairs[index];
      char buffer[8192];
      long got = pair.sides[from].receive(buffer, sizeof buffer);
      bool dropped = false;
      // The fragment is matched within a single read, so a fragment split across two reads is not
      // caught.
      if (got > 0 && from == 0) {
        std::lock_guard lock(dropLock_);
        dropped = !drop_.empty() && std::string_view(buffer, static_cast<size_t>(got)).find(drop_) != std::string_view::npos;
      }
      if (dropped) {
        dropped_.fetch_add(1);
        continue;
      }
      // A silenced side's data matches none of these branches and is dropped.
      if (got > 0 && from == 1 && holding && !pair.silent[from]) {
        pair.held.append(buffer, static_cast<size_t>(got));
      } else if (got > 0 && !pair.silent[from]) {
        pair.sides[1 - from].sendAll(buffer, static_cast<size_t>(got), 2000);
      } else if (got == 0 || (got < 0 && plat::lastSocketError() != plat::WSAEWOULDBLOCK)) {
        // Only the closing side leaves the poller, and the other end stays open, so that peer
        // never sees a close.
        if (pair.silent[0] || pair.silent[1]) {
          // A silent line carries no close either.
          poller.remove(pair.sides[from]);
          continue;
        }
        // Both sides are closed so that the other end also sees the close.
        for (auto& side : pair.sides) {
          poller.remove(side);
          side.close();
        }
      }
    }
  }
}
