// saltrun-load: many simulated players against a game server on loopback, in
// one process and one epoll loop. Each player speaks the real wire format
// through the packet layer (client role): logs in, reads the server text,
// downloads the current package part by part with one request outstanding,
// then stays idle and sends keep-alives until the run ends.
//
//   saltrun-load HOST:PORT [--tunnel-port N] [-n PLAYERS] [--rate LOGINS/S] [--connecting N]
//                [--mix PLAIN,TUNNEL,POST] [--duration SECONDS] [--parts K]
//                [--keep-alive SECONDS] [--pid PID]...
//
// It prints logins per second, parts per second, the 50th/99th/99.9th
// percentile latency of each kind of exchange, the errors, the resident
// memory of each --pid process (read from /proc) before and at the end, and
// the CPU time per login of this process and each --pid process while the
// players were setting up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "net/NetMessage.h"
#include "net/NetPackage.h"
#include "platform/net.h"
#include "transport/CPacketLayer.h"
#include "transport/IWireSeam.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

NetMessage makeMessage(int32_t type, std::initializer_list<std::string> parameters) {
  NetMessage message;
  message.SetType(type);
  message.SetPriority(2);
  for (const auto& parameter : parameters) message.GetParams().AddText(parameter.c_str());
  return message;
}

enum Kind { Login, Text, Part, KeepAlive, KindCount };
const char* const kKindNames[KindCount] = {"login", "server text", "file part", "keep-alive"};

struct Settings {
  std::string host = "127.0.0.1";
  uint16_t port = 800;
  uint16_t tunnelPort = 80;
  uint32_t players = 1000;
  double rate = 0;  // logins started per second; 0: as fast as `connecting` allows
  uint32_t connecting = 64;  // players setting up at once with rate 0
  uint32_t mix[3] = {100, 0, 0};
  double duration = 30;
  uint32_t parts = UINT32_MAX;
  double keepAlive = 20;
  std::vector<int> pids;
};

struct Totals {
  std::vector<uint32_t> latencyUs[KindCount];
  uint64_t logins = 0;
  uint64_t parts = 0;
  uint64_t errors = 0;
  uint64_t closedByServer = 0;
  Clock::time_point firstLogin{}, lastLogin{};
  std::vector<std::string> errorSamples;
};


class Player : private IWireSeam {
public:
  enum class Phase { Waiting, Connecting, Tunnel, LoggingIn, Text, Download, Idle, Done };

  Player(const Settings& settings, Totals& totals, int32_t type)
      : settings_(settings), totals_(totals), layer_(*this, CPacketLayer::Role::Client) {
    layer_.SetConnectionType(type);
    layer_.SetHost(settings.host);
    layer_.SetServerPort(type == CPacketLayer::ConnectionPlain ? settings.port : settings.tunnelPort);
    layer_.SetLoginMessage(makeMessage(1, {"", "", "", "12", "1", "PPC", "M"}).Clone());
    layer_.SetLoginPending(true);  // the login reply is delivered once
  }
  ~Player() override {
    layer_.OutputStore().ClearPriorityLists();
    layer_.InputStore().ClearMessages();
    layer_.PieceStore().ClearMessages();
    layer_.SentStore().ClearSent();
  }

  plat::TcpSocket& Socket() { return socket_; }
  Phase GetPhase() const { return phase_; }
  int32_t Type() const { return layer_.GetConnectionType(); }
  bool SettingUp() const { return phase_ == Phase::Connecting || phase_ == Phase::Tunnel || phase_ == Phase::LoggingIn; }

  // The socket is registered edge-triggered for both directions once it is
  // open, so no phase changes the poller's interest: reads go on until a short
  // read and writes until the system takes less than it was given.
  bool Start(const plat::SocketAddress& address) {
    begun_ = Clock::now();
    // A loopback run has no use for TCP keep-alive.
    if (!socket_.open(address, false)) return Fail("cannot open a socket");
    phase_ = Phase::Connecting;
    if (socket_.connect(address)) return Connected();
    if (plat::lastSocketError() != plat::WSAEWOULDBLOCK) return Fail("connect failed");
    return true;
  }

  // False once the player is finished (failed or closed).
  bool OnEvents(unsigned events) {
    if (phase_ == Phase::Connecting && (events & (plat::Poller::Writable | plat::Poller::Hangup))) {
      // Writable alone is a connection made: only a hang-up can carry an error.
      if (events & plat::Poller::Hangup) {
        if (int error = socket_.pendingError()) return Fail("connect failed, error " + std::to_string(error));
      }
      if (!Connected()) return false;
    }
    if (events & (plat::Poller::Readable | plat::Poller::Hangup)) {
      char buffer[16384];
      for (;;) {
        long got = socket_.receive(buffer, sizeof buffer);
        if (got == 0) {
          if (phase_ == Phase::Idle || phase_ == Phase::Done) {
            ++totals_.closedByServer;
            phase_ = Phase::Done;
            return false;
          }
          return Fail("closed by the server");
        }
        if (got < 0) {
          if (plat::lastSocketError() == plat::WSAEWOULDBLOCK) break;
          return Fail("read error " + std::to_string(plat::lastSocketError()));
        }
        if (keepAliveOut_) {
          Record(KeepAlive);
          keepAliveOut_ = false;
        }
        const char* text = buffer;
        size_t length = static_cast<size_t>(got);
        while (length > 0 && !failed_) {
          uint32_t piece = static_cast<uint32_t>(std::min<size_t>(length, PacketCache::MaxRead));
          layer_.OnReceived(text, piece);
          text += piece;
          length -= piece;
        }
        if (failed_) return false;
        if (phase_ == Phase::Tunnel && layer_.IsTunnelEstablished()) {
          phase_ = Phase::LoggingIn;
          layer_.SendData();
        }
        // A short read emptied the socket: asking again would only cost a
        // system call that says so (the poller reports what comes later).
        if (static_cast<size_t>(got) < sizeof buffer) break;
      }
    }
    return Flush();
  }

  // The idle player's keep-alive, when it is due; `next` receives when to
  // look again (never, once the player is not idle). One still unanswered
  // holds the next back.
  bool Tick(Clock::time_point now, Clock::time_point* next) {
    *next = Clock::time_point::max();
    if (phase_ != Phase::Idle) return true;
    if (keepAliveOut_) {
      *next = now + std::chrono::milliseconds(100);
      return true;
    }
    auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings_.keepAlive));
    if (now < sent_ + interval) {
      *next = sent_ + interval;
      return true;
    }
    sent_ = now;
    keepAliveOut_ = true;
    *next = now + interval;
    layer_.SendKeepAlive();
    return Flush();
  }

  void Close() {
    if (phase_ == Phase::Idle && !failed_) {
      layer_.SendDisconnect();
      Flush();
    }
    socket_.close();
    phase_ = Phase::Done;
  }

private:
  bool Connected() {
    if (layer_.GetConnectionType() == CPacketLayer::ConnectionTunnel) phase_ = Phase::Tunnel;
    else phase_ = Phase::LoggingIn;
    sent_ = Clock::now();
    layer_.SendData();  // the CONNECT request, or the login
    return Flush();
  }

  bool Flush() {
    while (written_ < output_.size()) {
      long sent = socket_.send(output_.data() + written_, output_.size() - written_);
      if (sent < 0) {
        if (plat::lastSocketError() == plat::WSAEWOULDBLOCK) break;
        return Fail("write error " + std::to_string(plat::lastSocketError()));
      }
      written_ += static_cast<size_t>(sent);
    }
    if (written_ == output_.size()) {
      output_.clear();
      written_ = 0;
    }
    return !failed_;
  }

  bool Fail(const std::string& why) {
    if (!failed_) {
      ++totals_.errors;
      if (totals_.errorSamples.size() < 5) totals_.errorSamples.push_back(why);
    }
    failed_ = true;
    phase_ = Phase::Done;
    return false;
  }

  void Record(Kind kind) {
    auto now = Clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - (kind == Login ? begun_ : sent_)).count();
    totals_.latencyUs[kind].push_back(static_cast<uint32_t>(std::min<long long>(us, UINT32_MAX)));
  }

  void Ask(const NetMessage& message) {
    sent_ = Clock::now();
    layer_.WriteNumbered(message);
  }

  void NextPart() {
    if (part_ >= parts_ || part_ >= settings_.parts) {
      phase_ = Phase::Idle;
      sent_ = Clock::now();
      return;
    }
    ++part_;
    Ask(makeMessage(9, {"1", identifier_, std::to_string(part_)}));
  }

  // IWireSeam
  bool SendSocket(const char* text, uint32_t length, int32_t) override {
    output_.append(text, length);
    return true;
  }
  void ReleaseSender() override {}
  bool IsAwaitingReply() override { return false; }
  void ReleaseSendTokens(int32_t) override {}
  void ReturnAckToken() override {}
  void GiveUp() override { Fail("protocol out of step"); }
  void RequestReconnect() override { Fail("keep-alive unanswered"); }
  bool IsLoggedIn() override { return loggedIn_; }
  void OnLoggedIn() override { loggedIn_ = true; }
  void OnServerClosed() override { phase_ = Phase::Done; }
  uint32_t Tick() override { return static_cast<uint32_t>(secondsSince(Clock::time_point{}) * 1000); }

  void Deliver(NetPackage& package) override {
    if (package.GetKind() == NetPackage::KindError) {
      Fail("the layer reports an error");
      return;
    }
    auto* message = dynamic_cast<const NetMessage*>(package.GetObject());
    if (!message) return;
    const auto& params = message->GetParams();
    switch (message->GetType()) {
      case 1:
        if (phase_ != Phase::LoggingIn) return;
        Record(Login);
        ++totals_.logins;
        if (totals_.logins == 1) totals_.firstLogin = begun_;
        totals_.lastLogin = Clock::now();
        identifier_ = params.TextAt(2);
        parts_ = static_cast<uint32_t>(std::strtoul(params.TextAt(7), nullptr, 10));
        phase_ = Phase::Text;
        Ask(makeMessage(20, {"1", "1"}));
        return;
      case 20:
        if (phase_ != Phase::Text) return;
        Record(Text);
        phase_ = Phase::Download;
        NextPart();
        return;
      case 9:
        if (phase_ != Phase::Download) return;
        if (std::strcmp(params.TextAt(0), "2") != 0 || std::strtoul(params.TextAt(2), nullptr, 10) != part_) {
          Fail("part " + std::to_string(part_) + " refused or out of order");
          return;
        }
        Record(Part);
        ++totals_.parts;
        NextPart();
        return;
      case 0:
        phase_ = Phase::Done;
        return;
      default:
        Fail("unexpected message type " + std::to_string(message->GetType()));
    }
  }

  const Settings& settings_;
  Totals& totals_;
  CPacketLayer layer_;
  plat::TcpSocket socket_;
  std::string output_;
  size_t written_ = 0;
  Phase phase_ = Phase::Waiting;
  bool loggedIn_ = false;
  bool failed_ = false;
  bool keepAliveOut_ = false;
  Clock::time_point begun_{}, sent_{};
  std::string identifier_;
  uint32_t parts_ = 0;
  uint32_t part_ = 0;
};

// Resident memory of a process in KB, 0 when it cannot be read.
uint64_t residentKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// User plus system CPU time of a process in ms (/proc reports clock ticks of
// USER_HZ, 100 per second on Linux).
uint64_t cpuMs(const std::string& process) {
  std::ifstream stat("/proc/" + process + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  uint64_t user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::strtoull(field.c_str(), nullptr, 10);
    if (index == 15) {
      system = std::strtoull(field.c_str(), nullptr, 10);
      break;
    }
  }
  return (user + system) * 10;
}

std::string percentiles(std::vector<uint32_t>& values) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    size_t index = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
    return values[index] / 1000.0;
  };
  char text[128];
  std::snprintf(text, sizeof text, "p50 %.2f ms  p99 %.2f ms  p99.9 %.2f ms  (%zu)", at(0.5), at(0.99), at(0.999),
                values.size());
  return text;
}

int usage() {
  std::fputs(
      "usage: saltrun-load HOST:PORT [--tunnel-port N] [-n PLAYERS] [--rate LOGINS/S] [--connecting N]\n"
      "                    [--mix PLAIN,TUNNEL,POST] [--duration SECONDS] [--parts K]\n"
      "                    [--keep-alive SECONDS] [--pid PID]...\n"
      "  HOST must be a loopback address. --rate 0 (default) starts players as fast as they\n"
      "  log in, N at a time (--connecting, default 64); --mix gives the weights of the connection types (default 100,0,0);\n"
      "  --parts limits each download; --pid reports that process's resident memory.\n",
      stderr);
  return 2;
}

bool parseNumber(const char* text, double low, double high, double* value) {
  char* end = nullptr;
  double number = std::strtod(text, &end);
  if (!*text || *end || number < low || number > high) return false;
  *value = number;
  return true;
}

bool parseArguments(int argc, char** argv, Settings* settings) {
  if (argc < 2) return false;
  std::string target = argv[1];
  size_t colon = target.rfind(':');
  if (colon == std::string::npos) return false;
  settings->host = target.substr(0, colon);
  double number = 0;
  if (!parseNumber(target.c_str() + colon + 1, 1, 65535, &number)) return false;
  settings->port = static_cast<uint16_t>(number);
  if (settings->host.rfind("127.", 0) != 0 && settings->host != "::1" && settings->host != "localhost") {
    std::fprintf(stderr, "saltrun-load: only loopback targets (127.x.x.x, ::1, localhost)\n");
    return false;
  }
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (option == "--tunnel-port" && parseNumber(value, 1, 65535, &number)) settings->tunnelPort = static_cast<uint16_t>(number);
    else if (option == "-n" && parseNumber(value, 1, 1000000, &number)) settings->players = static_cast<uint32_t>(number);
    else if (option == "--rate" && parseNumber(value, 0, 1e7, &number)) settings->rate = number;
    else if (option == "--connecting" && parseNumber(value, 1, 100000, &number)) settings->connecting = static_cast<uint32_t>(number);
    else if (option == "--duration" && parseNumber(value, 0.1, 86400, &number)) settings->duration = number;
    else if (option == "--parts" && parseNumber(value, 0, 1e9, &number)) settings->parts = static_cast<uint32_t>(number);
    else if (option == "--keep-alive" && parseNumber(value, 0.01, 3600, &number)) settings->keepAlive = number;
    else if (option == "--pid" && parseNumber(value, 1, 1e9, &number)) settings->pids.push_back(static_cast<int>(number));
    else if (option == "--mix") {
      unsigned a = 0, b = 0, c = 0;
      char tail = 0;
      if (std::sscanf(value, "%u,%u,%u%c", &a, &b, &c, &tail) != 3 || a + b + c == 0) return false;
      settings->mix[0] = a;
      settings->mix[1] = b;
      settings->mix[2] = c;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parseArguments(argc, argv, &settings)) return usage();
  plat::SocketAddress plain, tunnel;
  if (!plat::resolveHost(settings.host, settings.port, &plain) ||
      !plat::resolveHost(settings.host, settings.tunnelPort, &tunnel)) {
    std::fprintf(stderr, "saltrun-load: cannot resolve %s\n", settings.host.c_str());
    return 2;
  }
  plat::Poller poller;
  if (!poller.valid()) return 1;

  std::vector<uint64_t> residentBefore, cpuBefore;
  for (int pid : settings.pids) {
    residentBefore.push_back(residentKb(pid));
    cpuBefore.push_back(cpuMs(std::to_string(pid)));
  }

  Totals totals;
  for (auto& latencies : totals.latencyUs) latencies.reserve(settings.players);
  std::vector<std::unique_ptr<Player>> players;
  players.reserve(settings.players);
  std::mt19937 random(12345);  // the same mix of types in every run
  uint32_t weight = settings.mix[0] + settings.mix[1] + settings.mix[2];
  for (uint32_t i = 0; i < settings.players; ++i) {
    uint32_t pick = random() % weight;
    int32_t type = pick < settings.mix[0] ? 0 : pick < settings.mix[0] + settings.mix[1] ? 1 : 2;
    players.push_back(std::make_unique<Player>(settings, totals, type));
  }

  // The setting-up phase: from the first start until every player has been
  // started and none is still connecting or logging in. Its CPU time per
  // login leaves out building the players, the idle keep-alives and the
  // closing, which the totals include; with --parts 0 it is what a login and
  // its server text cost.
  uint64_t ownCpuBefore = cpuMs("self");
  std::vector<uint64_t> cpuSetUp;
  uint64_t ownCpuSetUp = 0, setUpLogins = 0;
  double setUpSeconds = 0;
  bool setUp = false;

  auto start = Clock::now();
  auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.duration));
  size_t started = 0;
  // Started and still setting up (connecting, tunnel, login), kept as players
  // change phase: counting them over all players after every wake-up made the
  // generator's own loop grow with the number of players held.
  size_t connecting = 0;
  std::vector<plat::Poller::Ready> ready;
  // Idle players by the time of their next keep-alive, earliest first: a
  // look at every player on a tick cost the loop in proportion to the
  // players held.
  using Due = std::pair<Clock::time_point, size_t>;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> keepAlives;
  auto finish = [&](size_t index) {
    Player& player = *players[index];
    connecting -= player.SettingUp();
    player.Close();  // closing the socket takes it out of the poller
  };
  while (Clock::now() < end) {
    auto now = Clock::now();
    // Start the players that are due.
    size_t due = settings.rate > 0 ? std::min<size_t>(settings.players, static_cast<size_t>(secondsSince(start) * settings.rate) + 1)
                                   : settings.players;
    while (started < due && (settings.rate > 0 || connecting < settings.connecting)) {
      Player& player = *players[started];
      // The tunnel and POST requests go to the tunnel port, as the game sends them.
      constexpr unsigned kInterest = plat::Poller::Readable | plat::Poller::Writable | plat::Poller::EdgeTriggered;
      if (player.Start(player.Type() == CPacketLayer::ConnectionPlain ? plain : tunnel))
        poller.add(player.Socket(), kInterest, started);
      ++started;
      connecting += player.SettingUp();
    }
    poller.wait(5, &ready);
    for (const auto& event : ready) {
      size_t index = event.tag;
      if (index >= players.size()) continue;
      Player& player = *players[index];
      bool settingUp = player.SettingUp();
      bool idle = player.GetPhase() == Player::Phase::Idle;
      bool alive = player.OnEvents(event.events);
      connecting -= settingUp && !player.SettingUp();
      if (!alive) finish(index);
      else if (!idle && player.GetPhase() == Player::Phase::Idle) keepAlives.push({Clock::now(), index});
    }
    if (!setUp && started == settings.players && connecting == 0) {
      setUp = true;
      setUpSeconds = secondsSince(start);
      setUpLogins = totals.logins;
      ownCpuSetUp = cpuMs("self") - ownCpuBefore;
      for (size_t i = 0; i < settings.pids.size(); ++i)
        cpuSetUp.push_back(cpuMs(std::to_string(settings.pids[i])) - cpuBefore[i]);
    }
    now = Clock::now();
    while (!keepAlives.empty() && keepAlives.top().first <= now) {
      size_t index = keepAlives.top().second;
      keepAlives.pop();
      Player& player = *players[index];
      if (player.GetPhase() == Player::Phase::Done) continue;
      Clock::time_point next;
      if (!player.Tick(now, &next)) finish(index);
      else if (next != Clock::time_point::max()) keepAlives.push({next, index});
    }
  }
  size_t held = 0;
  for (auto& player : players) held += player->GetPhase() == Player::Phase::Idle;
  std::vector<uint64_t> residentAfter, cpuAfter;
  for (int pid : settings.pids) {
    residentAfter.push_back(residentKb(pid));
    cpuAfter.push_back(cpuMs(std::to_string(pid)));
  }
  for (size_t i = 0; i < players.size(); ++i) finish(i);

  double loginSpan = std::chrono::duration<double>(totals.lastLogin - totals.firstLogin).count();
  double run = secondsSince(start);
  std::printf("players %u (mix %u,%u,%u), ran %.1f s\n", settings.players, settings.mix[0], settings.mix[1],
              settings.mix[2], run);
  std::printf("logins        %llu in %.3f s: %.0f logins/s\n", static_cast<unsigned long long>(totals.logins),
              loginSpan, loginSpan > 0 ? static_cast<double>(totals.logins) / loginSpan : 0.0);
  std::printf("file parts    %llu: %.0f parts/s over the run\n", static_cast<unsigned long long>(totals.parts),
              static_cast<double>(totals.parts) / run);
  for (int kind = 0; kind < KindCount; ++kind)
    std::printf("%-13s %s\n", kKindNames[kind], percentiles(totals.latencyUs[kind]).c_str());
  std::printf("held idle     %zu at the end\n", held);
  std::printf("errors        %llu", static_cast<unsigned long long>(totals.errors));
  for (const auto& sample : totals.errorSamples) std::printf("; %s", sample.c_str());
  std::printf("\n");
  for (size_t i = 0; i < settings.pids.size(); ++i) {
    double perSession = held ? (static_cast<double>(residentAfter[i]) - static_cast<double>(residentBefore[i])) / held : 0;
    uint64_t cpu = cpuAfter[i] - cpuBefore[i];
    uint64_t exchanges = totals.logins + totals.latencyUs[Text].size() + totals.parts + totals.latencyUs[KeepAlive].size();
    std::printf("process %d     resident %llu KB before, %llu KB at the end: %.2f KB per held player;"
                " CPU %llu ms, %.0f us per exchange\n",
                settings.pids[i], static_cast<unsigned long long>(residentBefore[i]),
                static_cast<unsigned long long>(residentAfter[i]), perSession, static_cast<unsigned long long>(cpu),
                exchanges ? 1000.0 * static_cast<double>(cpu) / static_cast<double>(exchanges) : 0.0);
  }
  std::printf("saltrun-load  CPU %llu ms\n", static_cast<unsigned long long>(cpuMs("self")));
  if (setUp && setUpLogins) {
    auto perLogin = [&](uint64_t ms) { return 1000.0 * static_cast<double>(ms) / static_cast<double>(setUpLogins); };
    std::printf("setting up    %llu logins in %.3f s: saltrun-load CPU %llu ms, %.0f us per login",
                static_cast<unsigned long long>(setUpLogins), setUpSeconds,
                static_cast<unsigned long long>(ownCpuSetUp), perLogin(ownCpuSetUp));
    for (size_t i = 0; i < cpuSetUp.size(); ++i)
      std::printf("; process %d CPU %llu ms, %.0f us per login", settings.pids[i],
                  static_cast<unsigned long long>(cpuSetUp[i]), perLogin(cpuSetUp[i]));
    std::printf("\n");
  }
  return totals.errors ? 1 : 0;
}
