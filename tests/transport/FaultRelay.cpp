/*
 * Relays TCP traffic between local clients and a target port and injects random faults into it.
 * One thread runs Serve, which polls the listener and both sockets of every accepted pair. Each
 * chunk read from one side either passes through or meets a fault: a cut, reset, half-open, delay,
 * split or join. Per-kind counters and the real time of the last breaking fault are atomics that
 * the test thread reads while Serve runs. The destructor raises the stop flag and joins the
 * thread.
 */
#include "FaultRelay.h"
#include "Relay.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Read from std::chrono::steady_clock rather than the platform clock.
uint64_t realMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

const char* FaultRelay::KindName(int kind) {
  static const char* const names[KindCount] = {"cut", "reset", "half-open", "delay", "split", "join"};
  // A kind outside the table gets "?".
  return kind >= 0 && kind < KindCount ? names[kind] : "?";
}

FaultRelay::FaultRelay(uint16_t target, uint32_t seed, int faultsPerThousand)
    : target_(target), random_(seed), faultsPerThousand_(faultsPerThousand) {
  // Port 0 lets the system pick a free port.
  listener_.listen("127.0.0.1", 0);
  thread_ = std::thread([this] { Serve(); });
}

FaultRelay::~FaultRelay() {
  stop_.store(true);
  // Serve sees the flag within its current round, and a poll waits at most 20 ms.
  thread_.join();
}

uint64_t FaultRelay::Total() const {
  uint64_t total = 0;
  // Each counter is read separately, so a total taken while Serve runs may mix counts from
  // slightly different moments.
  for (const auto& count : counts_) total += count.load();
  return total;
}

void FaultRelay::Injected(int kind) {
  ++counts_[kind];
  // Only the three kinds that break a connection update the time of the last break.
  if (kind == Cut || kind == Reset || kind == HalfOpen) lastBreakMs_.store(realMs());
}

void FaultRelay::Serve() {
  struct Pair {
    plat::TcpSocket sides[2];        // the client's, the server's
    bool silent[2] = {false, false};  // what comes from that side is dropped (half-open)
    std::string joined[2];            // held back to go out with the next write
    bool justJoined[2] = {false, false};
    bool ended[2] = {false, false};  // that side closed (seen on a half-open line)
    bool open = true;
  };
  std::vector<std::unique_ptr<Pair>> pairs;
  plat::Poller poller;
  poller.add(listener_, plat::Poller::Readable, 0);
  std::vector<plat::Poller::Ready> ready;
  // With reset the sockets are aborted instead of closed. Both are taken out of the poller first.
  auto closePair = [&](Pair& pair, bool reset) {
    for (auto& side : pair.sides) {
      poller.remove(side);
      if (reset) side.abort();
      else side.close();
    }
    pair.open = false;
  };
  while (!stop_.load()) {
    // The 20 ms limit bounds how late the stop flag and held joins are noticed.
    poller.wait(20, &ready);
    // A joined write waits one round at most: two writes become one packet
    // on the wire, never a write lost.
    for (auto& pair : pairs) {
      for (int side = 0; pair && side < 2 && pair->open; ++side) {
        // A join made in one round only has its flag cleared at the start of the next. The held
        // bytes go out alone at the start of the round after, unless the same side writes in
        // between and they leave together.
        if (pair->justJoined[side]) {
          pair->justJoined[side] = false;
        } else if (!pair->joined[side].empty()) {
          pair->sides[1 - side].sendAll(pair->joined[side].data(), pair->joined[side].size(), 2000);
          pair->joined[side].clear();
        }
      }
    }
    for (const auto& event : ready) {
      if (event.tag == 0) {
        AcceptPair(listener_, target_, poller, pairs);
        continue;
      }
      // Tag 0 is the listener; pair k uses tags 2k+1 (client) and 2k+2 (server). For example, tag
      // 4 gives index 1, from 1.
      size_t index = (event.tag - 1) / 2;
      int from = static_cast<int>((event.tag - 1) % 2);
      // Events for a pair already freed are ignored.
      if (!pairs[index]) continue;
      Pair& pair = *pairs[index];
      char buffer[8192];
      long got = pair.sides[from].receive(buffer, sizeof buffer);
      // Zero is an orderly close; any error other than would-block also counts as the side
      // leaving.
      if (got == 0 || (got < 0 && plat::lastSocketError() != plat::WSAEWOULDBLOCK)) {
        if (pair.silent[0] || pair.silent[1]) {
          // A half-open line carries no close either; it goes once both
          // ends have left it.
          poller.remove(pair.sides[from]);
          pair.ended[from] = true;
          if (pair.ended[0] && pair.ended[1]) closePair(pair, false);
        } else {
          closePair(pair, false);
        }
        // A freed slot turns later events for the pair into no-ops.
        if (!pair.open) pairs[index].reset();
        continue;
      }
      // Would-block reads are ignored, and data from a silenced side is dropped.
      if (got < 0 || pair.silent[from]) continue;
      // Any held join data goes first, so byte order is kept.
      std::string data = pair.joined[from] + std::string(buffer, static_cast<size_t>(got));
      pair.joined[from].clear();
      plat::TcpSocket& to = pair.sides[1 - from];
      // Rolls below faultsPerThousand are faulted, with the kind picked uniformly. With 50, rolls
      // 0 to 49 fault about 5% of chunks.
      int roll = static_cast<int>(random_() % 1000);
      int kind = roll < faultsPerThousand_ ? static_cast<int>(random_() % KindCount) : -1;
      switch (kind) {
        case Cut:
          Injected(Cut);
          closePair(pair, false);
          break;
        case Reset:
          Injected(Reset);
          closePair(pair, true);
          break;
        case HalfOpen:
          Injected(HalfOpen);
          // The silenced side is picked at random; when it is the sender, this chunk is dropped as
          // well.
          pair.silent[random_() % 2] = true;
          if (!pair.silent[from]) to.sendAll(data.data(), data.size(), 2000);
          break;
        case Delay:
          Injected(Delay);
          // The sleep stops the whole relay thread, delaying every pair by up to 299 ms.
          std::this_thread::sleep_for(std::chrono::milliseconds(random_() % 300));
          to.sendAll(data.data(), data.size(), 2000);
          break;
        case Split: {
          Injected(Split);
          // A 10-byte chunk is cut after 1 to 9 bytes, so both parts are non-empty. A 1-byte chunk
          // goes out whole, followed by an empty send.
          size_t cut = data.size() > 1 ? 1 + random_() % (data.size() - 1) : data.size();
          to.sendAll(data.data(), cut, 2000);
          std::this_thread::sleep_for(std::chrono::milliseconds(random_() % 20));
          to.sendAll(data.data() + cut, data.size() - cut, 2000);
          break;
        }
        case Join:
          // Held until the same side writes again: two writes arrive as one.
          Injected(Join);
          // The held data already includes any earlier held bytes, since data began with them.
          pair.joined[from] = data;
          pair.justJoined[from] = true;
          break;
        default:
          to.sendAll(data.data(), data.size(), 2000);
          break;
      }
      // Closed pairs are freed: a long soak opens hundreds of thousands.
      if (!pair.open) pairs[index].reset();
    }
  }
}
