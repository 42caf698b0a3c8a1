// The reference game server: one epoll loop that accepts players on the game
// port and the tunnel port, runs a Connection for each, expires detached
// sessions and stops cleanly on SIGTERM or Stop().
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/net.h"
#include "server/Connection.h"
#include "server/ReleaseFolder.h"
#include "server/ServerConfig.h"
#include "server/SessionStore.h"

class GameServer {
public:
  // `sessions` outlives the server; a restarted server given the same store
  // takes its players back where they were.
  GameServer(ServerConfig config, SessionStore& sessions);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds both ports (port 0 picks a free one). False, with a log line, when
  // a port cannot be had.
  bool Start();
  // Runs until Stop() or, with `handleSignals`, SIGTERM/SIGINT. Returns 0.
  int Run(bool handleSignals);
  // From any thread: the loop tells every player goodbye and returns.
  void Stop();
  // From any thread: the loop drops every connection at once, as a killed
  // process would (the session store keeps what it was last told).
  void Halt();

  uint16_t Port() const { return plain_.localPort(); }
  uint16_t TunnelPort() const { return tunnel_.localPort(); }
  size_t ConnectionCount() const { return connectionCount_.load(); }

private:
  struct Entry {
    std::unique_ptr<Connection> connection;
    bool writing = false;  // whether the poller watches for room to write
  };
  void Accept(plat::TcpSocket& listener, uint64_t nowMs);
  void Close(uint64_t tag, uint64_t nowMs);
  void Watch(uint64_t tag, Entry& entry);

  ServerConfig config_;
  SessionStore& sessions_;
  ReleaseFolder releases_;
  ServerContext context_;
  plat::Poller poller_;
  plat::TcpSocket plain_;
  plat::TcpSocket tunnel_;
  std::unordered_map<uint64_t, Entry> connections_;
  uint64_t nextTag_ = 16;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> halting_{false};
  std::atomic<size_t> connectionCount_{0};
};
