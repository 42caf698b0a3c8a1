#include "tests/support/LoopbackServer.h"

#include <fstream>
#include <random>

#include "platform/net.h"
#include "server/SessionStore.h"

LoopbackServer::LoopbackServer(const Options& options) : options_(options), sessions_(MakeMemorySessionStore()) {
  std::random_device seed;
  // Two random_device draws go into the name so that test runs side by side get different folders.
  folder_ = std::filesystem::temp_directory_path() /
            ("saltrun-releases-" + std::to_string(seed()) + "-" + std::to_string(seed()));
  std::filesystem::create_directories(folder_);
  // The fixed seed makes the package bytes the same on every run, and Package() returns exactly
  // what was written to the file.
  std::mt19937 random(7);
  package_.resize(options.packageSize);
  for (char& byte : package_) byte = static_cast<char>(random());
  std::ofstream(folder_ / packageName_, std::ios::binary).write(package_.data(), static_cast<std::streamsize>(package_.size()));
  std::ofstream(folder_ / "saltrun-31.cab", std::ios::binary) << "an older build";
}

LoopbackServer::~LoopbackServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool LoopbackServer::Start() {
  ServerConfig config;
  config.listenAddress = "127.0.0.1";
  // Once a start has set port_, later starts ask for that same port instead of the option.
  config.port = port_ ? port_ : options_.port;
  config.tunnelPort = tunnelPort_ ? tunnelPort_ : options_.tunnelPort;
  config.releaseFolder = folder_.string();
  config.serverText = options_.serverText;
  config.httpOnly = options_.httpOnly;
  config.bareBodies = options_.bareBodies;
  config.idleTimeout = options_.idleTimeout;
  // The old server is dropped first so the ports it holds are released before the new server binds
  // the same numbers.
  server_.reset();  // its ports are taken again below
  server_ = std::make_unique<GameServer>(config, *sessions_);
  if (!server_->Start()) return false;
  port_ = server_->Port();
  tunnelPort_ = server_->TunnelPort();
  loop_ = std::thread([this] { server_->Run(false); });
  return true;
}

void LoopbackServer::Stop() {
  // Without a running loop this does nothing, so calling it twice, after Kill or before any Start
  // is harmless.
  if (!loop_.joinable()) return;
  server_->Stop();
  loop_.join();
}

void LoopbackServer::Kill() {
  if (!loop_.joinable()) return;
  server_->Halt();
  loop_.join();
}

void LoopbackServer::ForgetSessions() {
  // The server is dropped before the store it was built on is replaced.
  server_.reset();
  sessions_ = MakeMemorySessionStore();
}

uint16_t refusedPort() {
  plat::TcpSocket probe;
  // When even a probe socket cannot listen, a fixed fallback port is returned.
  if (!probe.listen("127.0.0.1", 0)) return 9;
  // The port was free while the probe held it, and nothing listens on it once the probe is gone.
  return probe.localPort();  // closed again when probe goes
}
