/*
 * Runs the server's one event loop. The poller watches both listening sockets and every player
 * connection, each under a tag: 1 and 2 for the listeners, 16 and up for connections. A ready
 * listener accepts new sockets. A ready connection writes, then reads, and is closed once it is
 * dead or has said its last words. Once a second the loop drops silent connections, pokes the
 * session store and the release folder, and expires old sessions. Every 30 seconds of process
 * clock each connection gets its resend tick. Stop() and Halt() only set flags and wake the
 * poller, so the shutdown itself runs on the loop's thread.
 */
#include "server/GameServer.h"

#include <chrono>
#include <vector>

#include "platform/clock.h"
#include "server/ServerLog.h"

namespace {

// Below nextTag_'s first value of 16, so a listener tag never clashes with a connection's tag.
constexpr uint64_t kPlainTag = 1;
constexpr uint64_t kTunnelTag = 2;
constexpr uint64_t kTimerMs = 30000;       // resends and session refresh
constexpr uint64_t kUnattachedMs = 60000;  // a connection must log in by then

uint64_t steadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// context_ refers to config_, releases_ and sessions_, which the header declares before it, so
// they are built by the time it binds to them.
GameServer::GameServer(ServerConfig config, SessionStore& sessions)
    : config_(std::move(config)),
      sessions_(sessions),
      releases_(config_.releaseFolder, config_.partSize),
      context_{config_, releases_, sessions_} {}

GameServer::~GameServer() = default;

bool GameServer::Start() {
  serverlog::SetVerbose(config_.verbose);
  if (!poller_.valid()) {
    serverlog::Info("cannot create the event loop");
    return false;
  }
  // Port 0 lets the system choose; Port() reads back the port actually bound.
  if (!plain_.listen(config_.listenAddress, config_.port)) {
    serverlog::Info("cannot listen on %s port %u (error %d)", config_.listenAddress.c_str(), config_.port,
                    plat::lastSocketError());
    return false;
  }
  if (!tunnel_.listen(config_.listenAddress, config_.tunnelPort)) {
    serverlog::Info("cannot listen on %s port %u (error %d)", config_.listenAddress.c_str(), config_.tunnelPort,
                    plat::lastSocketError());
    return false;
  }
  poller_.add(plain_, plat::Poller::Readable, kPlainTag);
  poller_.add(tunnel_, plat::Poller::Readable, kTunnelTag);
  ReleaseFolder::Package package;
  if (releases_.Current(&package)) {
    serverlog::Info("offering %s, build %u, %llu bytes in %u parts", package.name.c_str(), package.build,
                    static_cast<unsigned long long>(package.size), package.parts);
  } else {
    serverlog::Info("no package in %s: logins are told build 0", config_.releaseFolder.c_str());
  }
  serverlog::Info("listening on %s, game port %u, tunnel port %u%s", config_.listenAddress.c_str(), Port(),
                  TunnelPort(), config_.bareBodies ? ", bare bodies" : "");
  return true;
}

void GameServer::Stop() {
  // The wake makes poller_.wait return at once instead of after its 1000 ms timeout.
  stopping_.store(true);
  poller_.wake();
}

void GameServer::Halt() {
  // Set before Stop(), so the loop sees it when it leaves and skips the goodbyes.
  halting_.store(true);
  Stop();
}

void GameServer::Watch(uint64_t tag, Entry& entry) {
  bool writable = entry.connection->WantsWrite();
  // Most exchanges leave the interest as it was: no system call for them.
  if (entry.writing == writable) return;
  entry.writing = writable;
  poller_.modify(entry.connection->Socket(), plat::Poller::Readable | (writable ? plat::Poller::Writable : 0), tag);
}

void GameServer::Accept(plat::TcpSocket& listener, uint64_t nowMs) {
  // Takes at most 64 sockets per ready event and stops at the first invalid one.
  for (int i = 0; i < 64; ++i) {
    std::string peer;
    plat::TcpSocket socket = listener.accept(&peer);
    if (!socket.valid()) return;
    if (connections_.size() >= config_.maxConnections) {
      serverlog::Info("%s: refused, %zu connections already", peer.c_str(), connections_.size());
      // A refused socket is neither registered nor kept; it goes out of scope here.
      continue;
    }
    uint64_t tag = nextTag_++;
    auto connection = std::make_unique<Connection>(context_, std::move(socket), peer, nowMs, config_.httpOnly);
    // When registration fails, the new connection is dropped and its tag is never reused.
    if (!poller_.add(connection->Socket(), plat::Poller::Readable, tag)) continue;
    serverlog::Debug("%s: connected", peer.c_str());
    connections_.emplace(tag, Entry{std::move(connection)});
    connectionCount_.store(connections_.size());
  }
}

void GameServer::Close(uint64_t tag, uint64_t nowMs) {
  auto found = connections_.find(tag);
  if (found == connections_.end()) return;
  Connection& connection = *found->second.connection;
  // The session is saved while the connection still exists; erasing it below destroys it.
  connection.Detach(nowMs);
  serverlog::Debug("%s: disconnected", connection.Peer().c_str());
  connections_.erase(found);  // closing the socket takes it out of the poller
  connectionCount_.store(connections_.size());
}

int GameServer::Run(bool handleSignals) {
  if (handleSignals) poller_.stopOnTermination();
  std::vector<plat::Poller::Ready> ready;
  // The resend tick follows the process clock, on which the packet layer
  // stamps what it sends (virtual under the headless backend); session times
  // stay on the machine's steady clock, which other instances share.
  uint64_t nextTimer = plat::nowMs() + kTimerMs;
  uint64_t nextSweep = steadyMs() + 1000;
  while (!stopping_.load() && !(handleSignals && plat::Poller::terminationRequested())) {
    // The 1 second timeout lets sweeps and ticks run even when nothing arrives.
    poller_.wait(1000, &ready);
    uint64_t now = steadyMs();
    for (const auto& event : ready) {
      if (event.tag == kPlainTag || event.tag == kTunnelTag) {
        Accept(event.tag == kPlainTag ? plain_ : tunnel_, now);
        continue;
      }
      auto found = connections_.find(event.tag);
      if (found == connections_.end()) continue;
      Connection& connection = *found->second.connection;
      bool alive = true;
      if (event.events & plat::Poller::Writable) alive = connection.OnWritable();
      // A hangup also goes through OnReadable, which sees the closed socket and returns false.
      if (alive && (event.events & (plat::Poller::Readable | plat::Poller::Hangup))) alive = connection.OnReadable(now);
      // A Closing connection stays open until WantsWrite() reports its output fully written.
      if (!alive || (connection.Closing() && !connection.WantsWrite())) Close(event.tag, now);
      else Watch(event.tag, found->second);
    }
    if (now >= nextSweep) {
      nextSweep = now + 1000;
      std::vector<uint64_t> idle;
      // For example, an idle_timeout of 120 allows 120000 ms of silence, while a connection that
      // never logged in gets only kUnattachedMs.
      uint64_t silentMs = uint64_t{config_.idleTimeout} * 1000;
      for (auto& [tag, entry] : connections_) {
        const Connection& connection = *entry.connection;
        if (now - connection.LastActivityMs() > (connection.Attached() ? silentMs : kUnattachedMs))
          idle.push_back(tag);
      }
      for (uint64_t tag : idle) Close(tag, now);
      // A store that went away is tried again here too (after its back-off),
      // not only when a player needs it.
      sessions_.Problem();
      // A new package is found here, not looked for at every login.
      releases_.Refresh();
      uint64_t keep = uint64_t{config_.sessionTimeout} * 1000;
      // Avoids unsigned wrap-around. With now at 5000 and keep at 3600000, subtracting would give
      // a huge cutoff and expire every session.
      if (now > keep) {
        size_t expired = sessions_.Expire(now - keep);
        if (expired) serverlog::Debug("%zu detached sessions expired", expired);
      }
    }
    // Read on the process clock, the same one on which the packet layer stamps its sends.
    if (plat::nowMs() >= nextTimer) {
      nextTimer = plat::nowMs() + kTimerMs;
      for (auto& [tag, entry] : connections_) {
        entry.connection->OnTimer(now);
        Watch(tag, entry);
      }
    }
  }
  serverlog::Info("stopping: %zu players connected", connections_.size());
  uint64_t now = steadyMs();
  for (auto& [tag, entry] : connections_) {
    // A halt sends no goodbye and saves nothing, so the store keeps only what it was last told.
    if (halting_.load()) continue;
    entry.connection->SayGoodbye();
    entry.connection->Detach(now);
  }
  connections_.clear();
  connectionCount_.store(0);
  serverlog::Info("stopped");
  return 0;
}
