// The transport over loopback: a 1 MB download through the client next to
// the bound that one outstanding message per round trip sets, and the
// reference server holding many sessions at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "net/NetMessage.h"
#include "net/NetPackage.h"
#include "platform/backend.h"
#include "platform/net.h"
#include "transport/CNetClient3.h"

namespace {

// The handler side: counts type-9 answers.
std::mutex lock;
std::condition_variable arrived;
int answers = 0;
std::string identifier;
int parts = 0;

bool onPackage(NetPackage* package) {
  auto* message = dynamic_cast<NetMessage*>(package->GetObject());
  if (!message) return true;
  {
    std::lock_guard guard(lock);
    if (message->GetType() == 1) {
      identifier = message->GetParams().TextAt(2);
      parts = std::atoi(message->GetParams().TextAt(7));
    }
    ++answers;
  }
  // Outside the lock: the woken thread would otherwise find it still held
  // and sleep once more, a context switch the client is not to blame for.
  arrived.notify_all();
  return true;
}

void waitAnswers(int count) {
  std::unique_lock guard(lock);
  arrived.wait_for(guard, std::chrono::seconds(60), [&] { return answers >= count; });
}

// Context switches of every thread of this process so far (voluntary and
// not): each thread hop between socket and handler costs at least one.
long contextSwitches() {
  long total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::atol(line.c_str() + line.find(':') + 1);
    }
  }
  return total;
}

// CPU time of the whole process and its context switches over a measured
// stretch, per round trip: steadier than wall time on a shared machine.
class RoundTripCost {
public:
  RoundTripCost() : cpu_(std::clock()), switches_(contextSwitches()) {}
  void Report(benchmark::State& state, double roundTrips) const {
    double cpuUs = 1e6 * static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC;
    state.counters["cpu_us_per_round_trip"] = cpuUs / roundTrips;
    state.counters["switches_per_round_trip"] = static_cast<double>(contextSwitches() - switches_) / roundTrips;
  }

private:
  std::clock_t cpu_;
  long switches_;
};

NetMessage request(int32_t type, std::initializer_list<std::string> params) {
  NetMessage message;
  message.SetType(type);
  for (const auto& param : params) message.GetParams().AddText(param.c_str());
  return message;
}

// Opens `client` on the loopback `server` and waits for its login reply.
void openLoggedIn(CNetClient3& client, LoopbackServer& server) {
  client.SetNetHandler(&onPackage);
  NetClientParams params{};
  std::strcpy(params.dns, "127.0.0.1");
  params.port = server.Port() | (uint32_t{server.TunnelPort()} << 16);
  params.reconnectCount = 3;
  client.Open(params);
  answers = 0;
  client.Login("", "", nullptr, 12, "1", "PPC");
  waitAnswers(1);
}

// 1 MB in 683 parts of 1536 bytes, each part one round trip.
void BM_Download1MB(benchmark::State& state) {
  LoopbackServer::Options options;
  options.packageSize = 1 << 20;
  LoopbackServer server(options);
  if (!server.Start()) {
    state.SkipWithError("no server");
    return;
  }
  CNetClient3 client;
  openLoggedIn(client, server);
  RoundTripCost cost;
  for (auto _ : state) {
    int base = answers;
    for (int k = 1; k <= parts; ++k) {
      NetMessage part = request(9, {"1", identifier, std::to_string(k)});
      client.Send(&part);
      waitAnswers(base + k);
    }
  }
  cost.Report(state, static_cast<double>(parts) * static_cast<double>(state.iterations()));
  state.counters["round_trips"] = parts;
  state.counters["us_per_round_trip"] =
      benchmark::Counter(static_cast<double>(parts) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
  client.Close(true);
}

// The bound: the same number of request/answer exchanges of the same sizes
// (about 120 bytes out, 2100 back) on one bare loopback connection.
void BM_BareRoundTrips(benchmark::State& state) {
  plat::TcpSocket listener;
  listener.listen("127.0.0.1", 0);
  plat::SocketAddress address;
  plat::resolveHost("127.0.0.1", listener.localPort(), &address);
  plat::TcpSocket client;
  client.open(address);
  client.connect(address);
  plat::TcpSocket peer;
  while (!peer.valid()) peer = listener.accept();
  std::string ask(120, 'q'), answer(2100, 'a');
  std::vector<char> buffer(4096);
  auto readAll = [&](plat::TcpSocket& socket, size_t want) {
    size_t got = 0;
    plat::Poller poller;
    poller.add(socket, plat::Poller::Readable, 0);
    std::vector<plat::Poller::Ready> ready;
    while (got < want) {
      long n = socket.receive(buffer.data(), std::min(buffer.size(), want - got));
      if (n > 0) got += static_cast<size_t>(n);
      else poller.wait(1000, &ready);
    }
  };
  const int rounds = 683;
  std::thread echo([&] {
    for (int i = 0; i < rounds * static_cast<int>(state.max_iterations); ++i) {
      readAll(peer, ask.size());
      peer.sendAll(answer.data(), answer.size(), 2000);
    }
  });
  RoundTripCost cost;
  for (auto _ : state) {
    for (int i = 0; i < rounds; ++i) {
      client.sendAll(ask.data(), ask.size(), 2000);
      readAll(client, answer.size());
    }
  }
  cost.Report(state, static_cast<double>(rounds) * static_cast<double>(state.iterations()));
  echo.join();
  state.counters["round_trips"] = rounds;
  state.counters["us_per_round_trip"] =
      benchmark::Counter(static_cast<double>(rounds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A logged-in client with nothing to send: its threads must sleep. CPU time
// of the whole process over a second of idleness.
void BM_IdleClient(benchmark::State& state) {
  LoopbackServer server;
  if (!server.Start()) {
    state.SkipWithError("no server");
    return;
  }
  CNetClient3 client;
  openLoggedIn(client, server);
  double cpuMs = 0;
  for (auto _ : state) {
    std::clock_t before = std::clock();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpuMs += 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_ms_per_idle_s"] = cpuMs / static_cast<double>(state.iterations());
  client.Close(true);
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Many players logging in at once on raw sockets: logins per second, the
// 99th percentile of login latency, and memory per held session.
void BM_ServerLogins(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  const std::string login =
      "<b44><h44>1<p>0</p><p></p></h44><g44>1<p></p><p></p><p></p><p>12</p><p>1</p><p>PPC</p><p>M</p></g44></b44>";
  for (auto _ : state) {
    state.PauseTiming();
    LoopbackServer server;
    server.Start();
    plat::SocketAddress address;
    plat::resolveHost("127.0.0.1", server.Port(), &address);
    long before = residentKb();
    std::vector<plat::TcpSocket> players(static_cast<size_t>(sessions));
    std::vector<double> latencies;
    std::vector<std::string> got(static_cast<size_t>(sessions));
    std::vector<std::chrono::steady_clock::time_point> sent(static_cast<size_t>(sessions));
    plat::Poller poller;
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sessions; ++i) {
      players[static_cast<size_t>(i)].open(address);
      players[static_cast<size_t>(i)].connect(address);
      poller.add(players[static_cast<size_t>(i)], plat::Poller::Writable, static_cast<uint64_t>(i));
    }
    int done = 0;
    std::vector<plat::Poller::Ready> ready;
    std::vector<bool> asked(static_cast<size_t>(sessions), false);
    while (done < sessions && poller.wait(5000, &ready)) {
      for (const auto& event : ready) {
        size_t i = event.tag;
        if (!asked[i]) {
          asked[i] = true;
          sent[i] = std::chrono::steady_clock::now();
          players[i].sendAll(login.data(), login.size(), 1000);
          poller.modify(players[i], plat::Poller::Readable, i);
          continue;
        }
        char buffer[4096];
        long n = players[i].receive(buffer, sizeof buffer);
        if (n <= 0) continue;
        got[i].append(buffer, static_cast<size_t>(n));
        if (got[i].find("</g44></b44>") != std::string::npos) {
          latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent[i]).count());
          poller.remove(players[i]);
          ++done;
        }
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    long after = residentKb();
    std::sort(latencies.begin(), latencies.end());
    state.counters["logged_in"] = done;
    state.counters["logins_per_s"] = done / seconds;
    state.counters["p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    // Both ends live in this process: the figure holds the server's session
    // and connection and the raw client socket's bookkeeping.
    state.counters["rss_kb_per_session"] = static_cast<double>(after - before) / sessions;
    players.clear();
    server.Stop();
    state.ResumeTiming();
  }
}

// The bound for BM_ServerLogins and saltrun-load: what this machine's TCP
// stack costs for a login alone. Each player connects, writes 150 bytes and
// reads 400, writes 60 and reads 200 (a login and the server text), and stays
// connected; an epoll loop on a thread answers with no parsing and no state.
// At most 64 players are setting up at once, as saltrun-load does by default.
void BM_BareLogins(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  constexpr int kSettingUp = 64;
  for (auto _ : state) {
    state.PauseTiming();
    plat::TcpSocket listener;
    listener.listen("127.0.0.1", 0);
    plat::SocketAddress address;
    plat::resolveHost("127.0.0.1", listener.localPort(), &address);
    std::atomic<bool> stop{false};
    std::thread answering([&] {
      plat::Poller poller;
      poller.add(listener, plat::Poller::Readable, 0);
      std::vector<plat::TcpSocket> accepted(1);
      std::vector<plat::Poller::Ready> ready;
      std::string answer(400, 'a');
      char buffer[4096];
      while (!stop.load()) {
        poller.wait(50, &ready);
        for (const auto& event : ready) {
          if (event.tag == 0) {
            for (plat::TcpSocket socket = listener.accept(); socket.valid(); socket = listener.accept()) {
              poller.add(socket, plat::Poller::Readable, accepted.size());
              accepted.push_back(std::move(socket));
            }
            continue;
          }
          long got = accepted[event.tag].receive(buffer, sizeof buffer);
          if (got > 0) accepted[event.tag].send(answer.data(), got > 100 ? 400 : 200);
        }
      }
    });
    std::vector<plat::TcpSocket> sockets(static_cast<size_t>(players));
    std::vector<int> step(static_cast<size_t>(players), 0);
    std::string login(150, 'l'), text(60, 't');
    char buffer[4096];
    plat::Poller poller;
    std::vector<plat::Poller::Ready> ready;
    std::clock_t cpuBefore = std::clock();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    int started = 0, settingUp = 0, done = 0;
    while (done < players) {
      for (; started < players && settingUp < kSettingUp; ++started, ++settingUp) {
        plat::TcpSocket& socket = sockets[static_cast<size_t>(started)];
        socket.open(address);
        socket.connect(address);
        poller.add(socket, plat::Poller::Writable, static_cast<uint64_t>(started));
      }
      if (!poller.wait(5000, &ready)) break;
      for (const auto& event : ready) {
        plat::TcpSocket& socket = sockets[event.tag];
        int& at = step[event.tag];
        if (at == 0) {
          socket.send(login.data(), login.size());
          poller.modify(socket, plat::Poller::Readable, event.tag);
          at = 1;
        } else if (socket.receive(buffer, sizeof buffer) > 0) {
          if (++at == 2) {
            socket.send(text.data(), text.size());
          } else {
            poller.remove(socket);
            ++done;
            --settingUp;
          }
        }
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    double cpuUs = 1e6 * static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    stop.store(true);
    answering.join();
    state.counters["logged_in"] = done;
    state.counters["logins_per_s"] = done / seconds;
    // Both ends and the kernel's work for them, in this process.
    state.counters["cpu_us_per_login"] = done ? cpuUs / done : 0;
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_Download1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IdleClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ServerLogins)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BareLogins)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  plat::selectBackend(plat::Backend::Headless);  // the simulated data link is up
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
