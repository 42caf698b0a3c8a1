/*
 * Test rig for the update flow. It builds a temporary home with a program folder, holding copies
 * of the game driver and a chosen installer, and a releases folder that a child saltrun-server
 * serves on free loopback ports. Tests place release files, start or kill the server, then run the
 * game with the port and an answer and collect its output lines into a Run. Afterwards the rig
 * reads the download record left under UpdateSession::kFolder and the arguments the installer
 * wrote to its ".record" file. SilentServer listens on a port but never accepts, for cases where
 * the server never answers.
 */
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "online/UpdateDownload.h"
#include "online/UpdateSession.h"
#include "platform/files.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SiblingProgram.h"

namespace fs = std::filesystem;
using saltrun_testing::ChildProcess;

UpdateRig::UpdateRig(const std::string& installer) {
  program_ = home_.path() / "program";
  releases_ = home_.path() / "releases";
  fs::create_directories(program_);
  fs::create_directories(releases_);
  // The game finds its installer beside its own file: a copy of the driver
  // beside the chosen installer, so that the game never starts whatever else
  // the build folder holds.
  fs::copy_file(saltrun_testing::siblingProgram("online_update_game"), program_ / "online_update_game");
  fs::copy_file(saltrun_testing::siblingProgram(installer), program_ / UpdateSession::kInstallerName);
  // Two ports are taken, one to listen on and one for the tunnel, and both are passed to the
  // server.
  port_ = saltrun_testing::freeLoopbackPort();
  tunnelPort_ = saltrun_testing::freeLoopbackPort();
}

UpdateRig::~UpdateRig() = default;

void UpdateRig::release(const std::string& name, const std::string& bytes) {
  std::ofstream out(releases_ / name, std::ios::binary);
  out << bytes;
}

void UpdateRig::releaseSparse(const std::string& name, uint64_t size) {
  { std::ofstream out(releases_ / name, std::ios::binary); }
  // Resizing an empty file gives it its size without writing the bytes.
  fs::resize_file(releases_ / name, size);
}

void UpdateRig::startServer(uint32_t partSize) {
  // Any earlier server object is dropped before the new one starts.
  server_.reset();
  saltrun_testing::ChildOptions options;
  options.connectStdio = false;
  server_ = std::make_unique<ChildProcess>(
      saltrun_testing::siblingProgram("saltrun-server"),
      std::vector<std::string>{"--listen", "127.0.0.1", "--port", std::to_string(port_), "--tunnel-port",
                               std::to_string(tunnelPort_), "--releases", releases_.string(), "--part-size",
                               std::to_string(partSize), "--server-text", "Welcome to the tables"},
      options);
  // Polls up to 200 times, 25ms apart, which is about five seconds. A server that has already
  // ended is reported at once instead of waiting out the attempts.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (saltrun_testing::acceptingOnLoopback(port_)) return;
    if (server_->waitFor(std::chrono::milliseconds(0)) >= 0) throw std::runtime_error("saltrun-server ended");
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("saltrun-server does not take connections");
}

void UpdateRig::killServer() {
  if (!server_) return;
  // Waiting after the kill reaps the child before its object is dropped.
  server_->kill(SIGKILL);
  server_->wait();
  server_.reset();
}

std::vector<std::string> UpdateRig::Run::boxes() const {
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    // Takes the text from the seventh character on, and only from lines that begin with "box " and
    // are longer than six characters.
    if (line.rfind("box ", 0) == 0 && line.size() > 6) texts.push_back(line.substr(6));
  }
  return texts;
}

bool UpdateRig::Run::saw(const std::string& line) const {
  for (const std::string& seen : lines) {
    if (seen == line) return true;
  }
  return false;
}

UpdateRig::Run UpdateRig::runGame(const std::string& answer,
                                  const std::function<bool(ChildProcess&)>& watch) {
  std::vector<std::string> arguments{std::to_string(port_), answer};
  // The builtin-key argument is added only when builtInKey_ is set.
  if (builtInKey_) arguments.push_back("builtin-key");
  ChildProcess game((program_ / "online_update_game").string(), arguments);
  std::atomic<bool> ended{false};
  // The game stays unreaped until after the join, so its id cannot go to
  // another process while the watcher may still kill it.
  std::thread watcher;
  if (watch) {
    watcher = std::thread([&] {
      // Calls watch every 200 microseconds until it returns true or the game's output has ended.
      while (!ended.load() && !watch(game)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  Run run;
  // An empty line is taken as the end of the game's output.
  for (std::string line = game.readLine(); !line.empty(); line = game.readLine()) {
    run.lines.push_back(line);
    if (line == "end closed-by-game") run.closedByGame = true;
    if (line == "end conversation-over") run.conversationOver = true;
  }
  // The flag is set before the join so that the watcher's loop can stop.
  ended.store(true);
  if (watcher.joinable()) watcher.join();
  int status = game.wait();
  // A status of 128 + SIGKILL is taken as a kill made on purpose, not as a failure.
  run.killed = status == 128 + SIGKILL;
  // A sanitizer's finding in the game ends it with a failing status.
  if (status != 0 && !run.killed) ADD_FAILURE() << "the game ended with status " << status;
  return run;
}

// Loads the record from UpdateSession::kFolder through UpdateDownload, as the game's download
// does. Its build, parts written, total parts and host file path are copied out.
UpdateRig::Record UpdateRig::record() const {
  UpdateDownload download;
  download.setFolder(UpdateSession::kFolder);
  download.loadRecord();
  Record record;
  record.build = download.record().build;
  record.parts = download.record().partsWritten;
  record.total = download.record().totalParts;
  record.file = download.hostFilePath();
  return record;
}

std::string UpdateRig::downloadPath(const std::string& name) {
  // Gives an empty string when the folder path cannot be mapped.
  return plat::mapDevicePath(std::string(UpdateSession::kFolder) + "\\" + name).value_or(std::string());
}

std::optional<std::vector<std::string>> UpdateRig::installerArguments() const {
  fs::path recordPath = program_ / (std::string(UpdateSession::kInstallerName) + ".record");
  // No record file means the installer never ran. Otherwise each line of the file is one argument.
  if (!fs::exists(recordPath)) return std::nullopt;
  std::vector<std::string> arguments;
  std::ifstream in(recordPath);
  for (std::string line; std::getline(in, line);) arguments.push_back(line);
  return arguments;
}

void UpdateRig::forgetInstaller() const {
  // Removing the record lets a later run be checked afresh.
  fs::remove(program_ / (std::string(UpdateSession::kInstallerName) + ".record"));
}

SilentServer::SilentServer(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // The kernel completes the handshakes; nobody ever accepts or answers.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0)
    throw std::runtime_error("cannot listen on the loopback port");
}

SilentServer::~SilentServer() {
  // Only a socket that was opened is closed.
  if (fd_ >= 0) ::close(fd_);
}
