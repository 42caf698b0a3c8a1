// A reference server on loopback for the client tests: its own release
// folder with one package, both ports picked free, its loop on a thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "server/GameServer.h"
#include "server/SessionStore.h"

class LoopbackServer {
public:
  struct Options {
    size_t packageSize = 4096;
    std::string serverText = "Welcome to the tables";
    bool httpOnly = false;
    bool bareBodies = false;
    uint16_t port = 0;        // 0: any free port
    uint16_t tunnelPort = 0;
    uint32_t idleTimeout = 180;  // seconds a logged-in connection may stay silent
  };
  explicit LoopbackServer(const Options& options);
  LoopbackServer() : LoopbackServer(Options{}) {}
  ~LoopbackServer();

  // Starts listening and serving; false when a port cannot be had. A
  // restart keeps the ports of the first start.
  bool Start();
  void Stop();
  // Drops every connection at once, as a killed server process would.
  void Kill();
  // Forgets every session, as a restarted process with its own memory would.
  void ForgetSessions();
  uint16_t Port() const { return port_; }
  uint16_t TunnelPort() const { return tunnelPort_; }
  const std::string& Package() const { return package_; }
  const std::string& PackageName() const { return packageName_; }
  GameServer& Server() { return *server_; }

private:
  Options options_;
  std::filesystem::path folder_;
  std::string package_;
  std::string packageName_ = "saltrun-32.cab";
  std::unique_ptr<SessionStore> sessions_;
  std::unique_ptr<GameServer> server_;
  std::thread loop_;
  uint16_t port_ = 0;
  uint16_t tunnelPort_ = 0;
};

// A port on loopback where nobody listens (connections are refused).
uint16_t refusedPort();
