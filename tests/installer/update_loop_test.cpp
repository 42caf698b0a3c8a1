// The whole update loop in a temporary prefix: build 31 installed as the
// package manager installs it, saltrun-server offering a signed build 32 on
// loopback, the game (headless, tapping as its user) checking for updates,
// downloading and starting saltrun-install beside itself, the installer
// asking the closing game to go and switching to build 32, and the launcher
// then starting build 32, whose help page names build 32.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TarBuilder.h"
#include "tests/support/UpdateFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileText.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TemporaryHome.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using saltrun_testing::ChildProcess;
using saltrun_testing::readFile;

// Waits up to `limit` for `done`, looking every 50 ms.
bool waitUntil(std::chrono::seconds limit, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class UpdateLoop : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "saltrun-loop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    prefix = pattern;
    root = prefix / "lib" / "saltrun";
    releases = prefix / "releases";
    log = prefix / "log.txt";
    fs::create_directories(prefix / "bin");
    fs::create_directories(root);
    fs::create_directories(releases);
    // Build 31 as the package manager installs it.
    for (const auto& [name, file] : files(SALTRUN_LOOP_GAME_31)) fs::copy_file(file, root / name);
    std::ofstream(root / "build") << "31\n";
    fs::create_symlink("../lib/saltrun/runner", prefix / "bin" / "saltrun");
  }
  void TearDown() override {
    if (server) {
      server->kill(SIGTERM);
      server->wait();
    }
    std::error_code ignored;
    fs::remove_all(prefix, ignored);
  }

  // The files of one build: the game of that build and everything around it.
  static std::map<std::string, std::string> files(const char* game) {
    return {{"saltrun", game},
            {"runner", SALTRUN_RUNNER_PATH},
            {"libTransport.so", SALTRUN_TRANSPORT_PATH},
            {"libKVSetup.so", SALTRUN_KVSETUP_PATH},
            {"saltrun-install", SALTRUN_INSTALL_PATH}};
  }

  // Build 32's package; `whole`: with all its files, else a small stand-in
  // payload (for packages the game must refuse before anything is unpacked).
  static std::string package32(const TestKeys& keys, bool whole = true) {
    TarBuilder tar;
    if (whole) {
      for (const auto& [name, file] : files(SALTRUN_LOOP_GAME_32)) tar.file(name, readFile(file), 0755);
    } else {
      tar.file("saltrun", "#!/bin/sh\n", 0755);
    }
    PackageRecipe recipe;
    recipe.payload = tar.gzip();
    recipe.trustedComment = "app=saltrun build=32";
    return makePackage(recipe, keys);
  }

  // Parts as large as the game takes them, to keep the download short.
  void startServer(const std::string& package) {
    std::ofstream(releases / "saltrun-32.pkg", std::ios::binary) << package;
    port = saltrun_testing::freeLoopbackPort();
    tunnelPort = saltrun_testing::freeLoopbackPort();
    saltrun_testing::ChildOptions options;
    options.connectStdio = false;
    server = std::make_unique<ChildProcess>(
        SALTRUN_SERVER_PATH,
        std::vector<std::string>{"--listen", "127.0.0.1", "--port", std::to_string(port), "--tunnel-port",
                                 std::to_string(tunnelPort), "--releases", releases.string(), "--part-size", "1700"},
        options);
    ASSERT_TRUE(waitUntil(std::chrono::seconds(10), [&] { return saltrun_testing::acceptingOnLoopback(port); }));
  }

  // Starts the command users start, as the menu does: no arguments, every
  // output into the log. The launcher returns at once; the game reports.
  void startGame(const std::string& mode) {
    fs::remove(report);
    report = prefix / (mode + "-report.txt");
    std::vector<std::string> environment = {
        "SALTRUN_LOOP_MODE=" + mode, "SALTRUN_LOOP_REPORT=" + report.string(),
        "SALTRUN_SERVER=127.0.0.1:" + std::to_string(port) + ":" + std::to_string(tunnelPort)};
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string command = (prefix / "bin" / "saltrun").string();
    char* argv[] = {command.data(), nullptr};
    pid_t pid = 0;
    int result = posix_spawn(&pid, command.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(result, 0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // The line of the report that starts with "end ", once the game wrote it.
  std::string gameEnd(std::chrono::seconds limit) {
    std::string end;
    waitUntil(limit, [&] {
      std::istringstream lines(readFile(report));
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("end ", 0) == 0) end = line;
      }
      return !end.empty();
    });
    return end;
  }

  bool reportHas(const std::string& text) const { return readFile(report).find(text) != std::string::npos; }

  // What the help page of the build the command starts now says.
  std::string helpBuild() {
    startGame("help");
    EXPECT_EQ(gameEnd(std::chrono::seconds(60)), "end help") << readFile(report) << readFile(log);
    std::istringstream lines(readFile(report));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("help ", 0) == 0) return line.substr(5);
    }
    return "";
  }

  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      fs::file_status status = it->symlink_status();
      entries[it->path().lexically_relative(root)] =
          fs::is_symlink(status) ? "link " + fs::read_symlink(it->path()).string()
                                 : std::to_string(std::hash<std::string>()(readFile(it->path())));
    }
    return entries;
  }

  saltrun_testing::TemporaryHome home;
  fs::path prefix;
  fs::path root;
  fs::path releases;
  fs::path log;
  fs::path report;
  uint16_t port = 0;
  uint16_t tunnelPort = 0;
  std::unique_ptr<ChildProcess> server;
};

TEST_F(UpdateLoop, Build31UpdatesItselfToBuild32) {
  ASSERT_EQ(helpBuild(), "31");
  startServer(package32(treeTestKeys()));
  startGame("update");
  EXPECT_EQ(gameEnd(std::chrono::seconds(180)), "end closed-by-game") << readFile(report) << readFile(log);
  EXPECT_TRUE(reportHas("box 0 A new version of Saltrun is available. Download Now?")) << readFile(report);
  // The installer's last word, after its hook and the switch.
  ASSERT_TRUE(waitUntil(std::chrono::seconds(60), [&] {
    return readFile(log).find("saltrun-install: Installed build 32") != std::string::npos;
  })) << readFile(log);
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/32");
  EXPECT_EQ(fs::read_symlink(root / "saltrun"), "current/saltrun");
  EXPECT_FALSE(fs::exists(root / "build"));
  EXPECT_EQ(helpBuild(), "32");
}

TEST_F(UpdateLoop, ABadSignatureChangesNothing) {
  auto before = snapshot();
  startServer(package32(freshKeys(), false));
  startGame("update");
  EXPECT_EQ(gameEnd(std::chrono::seconds(180)), "end conversation-over") << readFile(report) << readFile(log);
  EXPECT_TRUE(reportHas("does not trust")) << readFile(report);
  EXPECT_EQ(readFile(log).find("saltrun-install"), std::string::npos) << readFile(log);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(helpBuild(), "31");
}

}  // namespace
