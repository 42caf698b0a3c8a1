// What the whole-program update tests share: the reference server as a child
// process on loopback with a release folder of the test's packages, and the
// headless game (online_update_game) as a child process, copied beside a
// stand-in installer named saltrun-install so that the game starts the
// stand-in and nothing else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryHome.h"

class UpdateRig {
public:
  // `installer`: the program of the build folder copied beside the game as
  // saltrun-install (the stand-in, or the real installer for a whole update).
  explicit UpdateRig(const std::string& installer = "online_installer_stand_in");
  ~UpdateRig();

  // A package in the release folder.
  void release(const std::string& name, const std::string& bytes);
  // A file of `size` bytes that takes no room on the disk.
  void releaseSparse(const std::string& name, uint64_t size);

  // Starts (or restarts, on the same port) saltrun-server and waits until it
  // takes connections.
  void startServer(uint32_t partSize);
  void killServer();
  uint16_t port() const { return port_; }

  struct Record {
    uint32_t build = 0;
    uint32_t parts = 0;
    uint32_t total = 0;
    std::string file;  // host path of the download
  };
  struct Run {
    std::vector<std::string> lines;
    bool closedByGame = false;   // ended by the game itself (install)
    bool conversationOver = false;
    bool killed = false;
    // The texts of the boxes that came up, in order.
    std::vector<std::string> boxes() const;
    bool saw(const std::string& line) const;
  };
  // Runs the game through one update check. While it runs, `watch` is called
  // every fifth of a millisecond on a thread of its own until it returns
  // true; it may kill the game or the server.
  Run runGame(const std::string& answer = "yes", const std::function<bool(saltrun_testing::ChildProcess&)>& watch = {});
  // From now on the game keeps the key it was built with instead of the TEST key.
  void useBuiltInKey() { builtInKey_ = true; }
  // The resume record the game left in the registry and its file's path.
  Record record() const;
  // The host path of a file of that name in the download folder.
  static std::string downloadPath(const std::string& name);

  // The stand-in's command line, when the game started it.
  std::optional<std::vector<std::string>> installerArguments() const;
  void forgetInstaller() const;
  const std::filesystem::path& home() const { return home_.path(); }
  // The folder of the game's copy and its installer.
  const std::filesystem::path& programFolder() const { return program_; }

private:

  saltrun_testing::TemporaryHome home_;
  std::filesystem::path program_;
  std::filesystem::path releases_;
  std::unique_ptr<saltrun_testing::ChildProcess> server_;
  uint16_t port_ = 0;
  uint16_t tunnelPort_ = 0;
  bool builtInKey_ = false;
};

// A server that takes connections on a loopback port and never says a word.
class SilentServer {
public:
  explicit SilentServer(uint16_t port);
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

private:
  int fd_ = -1;
};
