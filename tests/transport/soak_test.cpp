// The fault soak: many clients download the package through relays that cut,
// reset, half-open, delay, split and join their connections, while the server
// is killed and started again (keeping or forgetting its sessions). At the end
// every client's invariants are checked and printed as a table.
//
// Budget: SALTRUN_SOAK_SECONDS (default 60, 40 under ThreadSanitizer), or
// SALTRUN_SOAK_MINUTES. SALTRUN_SOAK_SEED replays a run (the seed is printed).
// SALTRUN_SOAK_TYPE (plain, tunnel or POST) gives every numbered slot that one
// connection type, to chase a fault seen in one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ClientHarness.h"
#include "FaultRelay.h"
#include "tests/support/LoopbackServer.h"
#include "net/NetError.h"
#include "net/NetMessage.h"
#include "net/NetPackage.h"
#include "net/Protocol.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "tests/support/TemporaryHome.h"
#include "transport/CNetClient2.h"
#include "transport/CNetClient3.h"

#if defined(__SANITIZE_THREAD__)
#define SOAK_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SOAK_UNDER_TSAN 1
#endif
#endif

namespace {

constexpr int kSlots = 12;           // clients at once
constexpr uint32_t kParts = 24;      // parts of the package (1536 bytes each)
// A wait without progress or give-up is a hang once it has passed both 45 s
// of real time and 10 minutes of the clients' virtual time, which is several
// times their longest reconnect schedule: a loaded machine that slows the
// clock thread is then not taken for a stalled client. Past 3 real minutes it
// is a hang whatever the clock did, so that a stopped clock ends the run too.
constexpr uint64_t kStallMs = 45000;
constexpr uint64_t kStallVirtualMs = 600000;
constexpr uint64_t kStallCapMs = 180000;
constexpr uint32_t kReconnects = 6;

// The connection type every numbered slot uses, or -1 for each in turn.
int onlyType() {
  const char* name = std::getenv("SALTRUN_SOAK_TYPE");
  if (!name || !*name) return -1;
  static const char* const names[] = {"plain", "tunnel", "POST"};
  for (int type = 0; type < 3; ++type) {
    if (std::string_view(name) == names[type]) return type;
  }
  return -1;
}

uint64_t budgetMs() {
  if (const char* minutes = std::getenv("SALTRUN_SOAK_MINUTES"); minutes && *minutes)
    return static_cast<uint64_t>(std::strtoul(minutes, nullptr, 10)) * 60000;
  if (const char* seconds = std::getenv("SALTRUN_SOAK_SECONDS"); seconds && *seconds)
    return static_cast<uint64_t>(std::strtoul(seconds, nullptr, 10)) * 1000;
#ifdef SOAK_UNDER_TSAN
  // Everything runs several times slower under ThreadSanitizer: 40 s still
  // leaves every slot a few downloads between its faults.
  return 40000;
#else
  return 60000;
#endif
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// What one slot's handler received, waited on by its driver.
struct Inbox {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Received> packages;

  void Push(Received received) {
    std::lock_guard guard(lock);
    packages.push_back(std::move(received));
    changed.notify_all();
  }
  // The next package, or false after `timeoutMs` of real time.
  bool Next(Received* out, uint64_t timeoutMs) {
    std::unique_lock guard(lock);
    if (!changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !packages.empty(); }))
      return false;
    *out = std::move(packages.front());
    packages.pop_front();
    return true;
  }
  void Clear() {
    std::lock_guard guard(lock);
    packages.clear();
  }
};

std::array<Inbox, kSlots> inboxes;

// The handler is a plain function: one per slot.
template <int Slot>
bool handle(NetPackage* package) {
  Received received;
  received.kind = package->GetKind();
  if (auto* message = dynamic_cast<NetMessage*>(package->GetObject())) {
    received.type = message->GetType();
    for (int32_t i = 0; i < message->GetParams().GetCount(); ++i) {
      char* data = nullptr;
      uint32_t length = 0;
      message->GetParams().GetAt(i, &data, &length);
      received.params.emplace_back(data, length);
    }
  } else if (auto* error = dynamic_cast<NetError*>(package->GetObject())) {
    received.code = error->GetCode();
  } else {
    return true;  // progress information
  }
  inboxes[Slot].Push(std::move(received));
  return true;
}

template <int... Slots>
constexpr std::array<NetHandler, sizeof...(Slots)> handlers(std::integer_sequence<int, Slots...>) {
  return {&handle<Slots>...};
}
constexpr auto kHandlers = handlers(std::make_integer_sequence<int, kSlots>{});

std::atomic<uint64_t> reattaches{0};       // attach packets that name a session
std::atomic<uint64_t> resendRequests{0};   // header-3 packets: "send your last message again"

class SoakClient : public CNetClient3 {
public:
  ~SoakClient() override { Close(true); }
  using CNetClient3::ForceConnectionType;

  // The client's last trace lines, each stamped with real and virtual
  // milliseconds: what a hang is diagnosed from, as one is too rare to catch
  // with the whole trace on.
  std::string RecentTrace() {
    std::lock_guard guard(traceLock_);
    std::string text;
    for (size_t i = 0; i < recent_.size(); ++i) {
      const std::string& line = recent_[(next_ + i) % recent_.size()];
      if (!line.empty()) text += "  " + line + "\n";
    }
    return text;
  }

protected:
  void NetClientTrace(const char* text, bool) override {
    if (!text) return;
    std::string line = std::to_string(realMs()) + " v" + std::to_string(plat::nowMs()) + " " + text;
    std::lock_guard guard(traceLock_);
    recent_[next_] = std::move(line);
    next_ = (next_ + 1) % recent_.size();
  }
  bool SendSocket(const char* text, uint32_t length, int32_t messageType) override {
    std::string_view written(text, length);
    size_t attach = written.find("<h44>1<p>");
    if (attach != std::string_view::npos && written.find("</p><p></p></h44>", attach) == std::string_view::npos)
      ++reattaches;
    if (written.find("<h44>3<p>") != std::string_view::npos) ++resendRequests;
    return CNetClient3::SendSocket(text, length, messageType);
  }

private:
  std::mutex traceLock_;
  std::array<std::string, 160> recent_;
  size_t next_ = 0;
};

struct SlotResult {
  const char* kind = "";
  uint64_t attempts = 0, downloads = 0, giveUps = 0, recovered = 0;
  uint64_t changedFiles = 0, duplicateParts = 0, secondGiveUps = 0, hangs = 0, reRequests = 0;
  bool pendingGiveUp = false;  // a give-up not yet followed by a working attempt
  std::vector<uint64_t> faultToPartMs;
};

struct Soak {
  std::atomic<bool> stop{false};
  const std::string* package = nullptr;
  std::string identifier;
  uint16_t ports[2] = {0, 0};      // numbered packets: game, tunnel (through relays)
  uint16_t barePorts[2] = {0, 0};  // bare bodies: game, tunnel (through relays)
  std::vector<FaultRelay*> relays;

  uint64_t LastBreak() const {
    uint64_t last = 0;
    for (auto* relay : relays) last = std::max(last, relay->LastBreakMs());
    return last;
  }
};

// Numbered slots run the game's client on the connection type given; bare
// slots run the earlier client classes, which find their own connection type.
std::unique_ptr<INetClient> makeClient(int slot, int type, bool bare) {
  if (bare) {
    if (slot % 2) return std::make_unique<CNetClient2>();
    return std::make_unique<CNetClient>();
  }
  auto client = std::make_unique<SoakClient>();
  client->ForceConnectionType(type);
  return client;
}

bool stalled(uint64_t sinceReal, uint64_t sinceVirtual) {
  uint64_t real = realMs() - sinceReal;
  return (real > kStallMs && plat::nowMs() - sinceVirtual > kStallVirtualMs) || real > kStallCapMs;
}

// One download attempt; false when it ended early (give-up or hang).
bool downloadOnce(Soak& soak, int slot, int type, bool bare, SlotResult& result) {
  Inbox& inbox = inboxes[slot];
  inbox.Clear();
  std::unique_ptr<INetClient> client = makeClient(slot, type, bare);
  client->SetNetHandler(kHandlers[slot]);
  NetClientParams params = bare ? loopbackParams(soak.barePorts[0], soak.barePorts[1], kReconnects, 200)
                                : loopbackParams(soak.ports[0], soak.ports[1], kReconnects, 200);
  ++result.attempts;
  if (!client->Open(params) || !client->Login("", "", nullptr, 12, "1", "PPC")) return false;

  auto fail = [&](const Received& received) {
    if (received.kind == NetPackage::KindError && received.code == netproto::ErrGivenUp) {
      ++result.giveUps;
      result.pendingGiveUp = true;
      // Exactly one report: nothing more of this kind may follow.
      Received more;
      while (inbox.Next(&more, 300)) {
        if (more.kind == NetPackage::KindError && more.code == netproto::ErrGivenUp) ++result.secondGiveUps;
      }
    }
    return false;
  };

  // A hang is counted and shown with what the client last did, and how far
  // the virtual clock moved meanwhile (a starved clock thread is not a hang
  // of the client's).
  auto hang = [&](const char* waitingFor, uint64_t sinceReal, uint64_t sinceVirtual) {
    ++result.hangs;
    std::string trace;
    int32_t state = -1;
    if (auto* traced = dynamic_cast<SoakClient*>(client.get())) {
      trace = traced->RecentTrace();
      state = traced->GetConnectionState();
    }
    std::printf("slot %d (%s) hangs waiting for %s: %llu ms real, %llu ms virtual, connection state %d\n%s", slot,
                result.kind, waitingFor, static_cast<unsigned long long>(realMs() - sinceReal),
                static_cast<unsigned long long>(plat::nowMs() - sinceVirtual), state,
                trace.c_str());
    std::fflush(stdout);
    return false;
  };

  Received received;
  uint64_t since = realMs();
  uint64_t sinceVirtual = plat::nowMs();
  for (;;) {
    if (!inbox.Next(&received, 500)) {
      if (soak.stop.load()) return false;
      if (stalled(since, sinceVirtual)) return hang("the login", since, sinceVirtual);
      continue;
    }
    if (received.kind == NetPackage::KindError) return fail(received);
    if (received.type == netproto::MsgLogin) break;
  }

  std::string file;
  std::vector<int> seen(kParts + 1, 0);
  for (uint32_t k = 1; k <= kParts && !soak.stop.load(); ++k) {
    NetMessage request = makeRequest(netproto::MsgFilePart, {"1", soak.identifier, std::to_string(k)});
    client->Send(&request);
    uint64_t asked = realMs();
    uint64_t askedVirtual = plat::nowMs();
    uint64_t breakBefore = soak.LastBreak();
    bool got = false;
    int unanswered = 0;
    while (!got) {
      if (!inbox.Next(&received, 500)) {
        if (soak.stop.load()) return false;
        uint64_t waited = realMs() - asked;
        // Bare bodies are not numbered: a request lost with its connection is
        // asked again, as the earlier clients' players did. A line that
        // answers none of three asks is left for a new one, as those players
        // began again: the client's own rule (nothing written for a minute
        // while awaiting a reply) never comes while its player keeps asking,
        // so on a line gone silent one way it would wait for ever.
        if (bare && waited > 4000) {
          if (++unanswered > 3) return false;
          ++result.reRequests;
          client->Send(&request);
          asked = realMs();
          askedVirtual = plat::nowMs();
          continue;
        }
        if (stalled(asked, askedVirtual)) return hang(("part " + std::to_string(k)).c_str(), asked, askedVirtual);
        continue;
      }
      if (received.kind == NetPackage::KindError) {
        if (received.code == netproto::ErrGivenUp) return fail(received);
        continue;  // the server stopped (a restart); the client reconnects
      }
      if (received.type != netproto::MsgFilePart || received.params.size() <= netproto::PartReply::Data) continue;
      uint32_t part =
          static_cast<uint32_t>(std::strtoul(received.params[netproto::PartReply::Part].c_str(), nullptr, 10));
      if (part == 0 || part > kParts) continue;
      if (++seen[part] > 1 && !bare) ++result.duplicateParts;
      if (part != k) continue;
      file += received.params[netproto::PartReply::Data];
      got = true;
      uint64_t lastBreak = soak.LastBreak();
      if (lastBreak != breakBefore && lastBreak >= asked) result.faultToPartMs.push_back(realMs() - lastBreak);
    }
  }
  if (soak.stop.load() && file.size() != soak.package->size()) return false;
  if (file != *soak.package) ++result.changedFiles;
  ++result.downloads;
  if (result.pendingGiveUp) {
    result.pendingGiveUp = false;
    ++result.recovered;
  }
  return true;
}

uint64_t percentile(std::vector<uint64_t> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
  return values[index];
}

TEST(FaultSoak, EveryClientGetsItsFileWhole) {
  uint32_t seed = std::random_device{}();
  if (const char* text = std::getenv("SALTRUN_SOAK_SEED"); text && *text)
    seed = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  uint64_t budget = budgetMs();
  std::printf("fault soak: seed %u (SALTRUN_SOAK_SEED=%u replays it), budget %llu s\n", seed, seed,
              static_cast<unsigned long long>(budget / 1000));
  std::fflush(stdout);  // the seed must survive a crash
  std::mt19937 random(seed);
  plat::setSimulatedLinkUp(true);
  // The earlier clients write their trace file into the cache folder.
  saltrun_testing::TemporaryHome home;

  LoopbackServer::Options options;
  options.packageSize = kParts * 1536;
  LoopbackServer server(options);
  ASSERT_TRUE(server.Start());
  LoopbackServer::Options bareOptions = options;
  bareOptions.bareBodies = true;
  LoopbackServer bareServer(bareOptions);
  ASSERT_TRUE(bareServer.Start());
  ASSERT_EQ(server.Package(), bareServer.Package());

  FaultRelay gameRelay(server.Port(), random(), 8);
  FaultRelay tunnelRelay(server.TunnelPort(), random(), 8);
  FaultRelay bareRelay(bareServer.Port(), random(), 4);
  FaultRelay bareTunnelRelay(bareServer.TunnelPort(), random(), 4);

  Soak soak;
  soak.package = &server.Package();
  soak.ports[0] = gameRelay.Port();
  soak.ports[1] = tunnelRelay.Port();
  soak.barePorts[0] = bareRelay.Port();
  soak.barePorts[1] = bareTunnelRelay.Port();
  soak.relays = {&gameRelay, &tunnelRelay, &bareRelay, &bareTunnelRelay};
  {
    // The package's identifier, from one login straight to the server.
    SoakClient probe;
    probe.SetNetHandler(kHandlers[0]);
    NetClientParams params = loopbackParams(server.Port(), server.TunnelPort());
    ASSERT_TRUE(probe.Open(params));
    ASSERT_TRUE(probe.Login("", "", nullptr, 12, "1", "PPC"));
    Received reply;
    while (inboxes[0].Next(&reply, 10000) && reply.type != netproto::MsgLogin) {
    }
    ASSERT_EQ(reply.type, netproto::MsgLogin);
    soak.identifier = reply.params[netproto::LoginReply::Identifier].c_str();
  }

  // The virtual clock runs at about 25 times real speed, so that time-outs,
  // keep-alives and resends happen within the budget.
  std::thread clock([&] {
    while (!soak.stop.load()) {
      plat::advanceClock(500);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  std::vector<SlotResult> results(kSlots);
  std::vector<std::thread> drivers;
  int only = onlyType();
  for (int slot = 0; slot < kSlots; ++slot) {
    drivers.emplace_back([&, slot] {
      // Slots 0..8: numbered packets, each connection type; 9..11: bare
      // bodies, CNetClient and CNetClient2.
      bool bare = slot >= 9;
      int type = bare ? 0 : only >= 0 ? only : slot % 3;
      static const char* const kinds[] = {"plain", "tunnel", "POST"};
      results[slot].kind = bare ? (slot % 2 ? "bare/2" : "bare/1") : kinds[type];
      while (!soak.stop.load()) downloadOnce(soak, slot, type, bare, results[slot]);
    });
  }

  uint64_t start = realMs();
  long firstMinuteKb = 0, lastKb = 0;
  uint64_t restarts = 0, forgotten = 0;
  uint64_t nextRestart = start + 4000 + random() % 6000;
  while (realMs() - start < budget) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint64_t now = realMs();
    if (now >= nextRestart) {
      bool forget = random() % 3 == 0;
      server.Kill();
      if (forget) {
        server.ForgetSessions();
        ++forgotten;
      }
      ASSERT_TRUE(server.Start()) << "the server's ports were taken during a restart";
      ++restarts;
      nextRestart = now + 4000 + random() % 8000;
    }
    if (now - start < 60000 || firstMinuteKb == 0) firstMinuteKb = std::max(firstMinuteKb, residentKb());
    lastKb = residentKb();
  }
  soak.stop.store(true);
  for (auto& driver : drivers) driver.join();
  clock.join();

  std::printf("\n%-4s %-6s %8s %9s %7s %9s %7s %7s %7s %6s %7s\n", "slot", "type", "attempts", "downloads",
              "giveups", "recovered", "changed", "dupes", "2nd-11", "hangs", "re-asks");
  SlotResult total;
  std::vector<uint64_t> latencies;
  for (int slot = 0; slot < kSlots; ++slot) {
    const SlotResult& r = results[slot];
    std::printf("%-4d %-6s %8llu %9llu %7llu %9llu %7llu %7llu %7llu %6llu %7llu\n", slot, r.kind,
                static_cast<unsigned long long>(r.attempts), static_cast<unsigned long long>(r.downloads),
                static_cast<unsigned long long>(r.giveUps), static_cast<unsigned long long>(r.recovered),
                static_cast<unsigned long long>(r.changedFiles), static_cast<unsigned long long>(r.duplicateParts),
                static_cast<unsigned long long>(r.secondGiveUps), static_cast<unsigned long long>(r.hangs),
                static_cast<unsigned long long>(r.reRequests));
    total.downloads += r.downloads;
    total.giveUps += r.giveUps;
    latencies.insert(latencies.end(), r.faultToPartMs.begin(), r.faultToPartMs.end());
    SCOPED_TRACE("slot " + std::to_string(slot) + " (" + r.kind + ")");
    EXPECT_EQ(r.changedFiles, 0u) << "a file arrived changed";
    EXPECT_EQ(r.duplicateParts, 0u) << "a part was delivered twice";
    EXPECT_EQ(r.secondGiveUps, 0u) << "a give-up was reported more than once";
    EXPECT_EQ(r.hangs, 0u) << "a client waited past its reconnect schedule";
    EXPECT_GT(r.downloads, 0u) << "no download finished";
    // Every give-up but one still in progress when the budget ended was
    // followed by a finished download.
    EXPECT_GE(r.recovered + (r.pendingGiveUp ? 1 : 0), r.giveUps > 0 ? 1u : 0u);
  }
  std::printf("\nfaults:");
  for (int kind = 0; kind < FaultRelay::KindCount; ++kind) {
    uint64_t count = 0;
    for (auto* relay : soak.relays) count += relay->Count(kind);
    std::printf(" %s %llu", FaultRelay::KindName(kind), static_cast<unsigned long long>(count));
  }
  std::printf("; server restarts %llu (%llu forgetting sessions)\n", static_cast<unsigned long long>(restarts),
              static_cast<unsigned long long>(forgotten));
  std::printf("re-attaches %llu, resend requests %llu\n", static_cast<unsigned long long>(reattaches.load()),
              static_cast<unsigned long long>(resendRequests.load()));
  std::printf("downloads %llu, give-ups %llu; fault to next part p50 %llu ms, p99 %llu ms (%zu samples)\n",
              static_cast<unsigned long long>(total.downloads), static_cast<unsigned long long>(total.giveUps),
              static_cast<unsigned long long>(percentile(latencies, 0.5)),
              static_cast<unsigned long long>(percentile(latencies, 0.99)), latencies.size());
  std::printf("resident memory (whole process): %ld kB at most in the first minute, %ld kB at the end\n",
              firstMinuteKb, lastKb);
  if (budget >= 120000) {
    EXPECT_LE(lastKb, firstMinuteKb * 3 / 2) << "memory grew during the soak";
  }
  std::printf("seed %u\n", seed);
}

}  // namespace
