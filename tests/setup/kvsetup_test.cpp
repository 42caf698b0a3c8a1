/*
 * Tests the installer hook library by loading it with dlopen, as an installer does, and calling
 * its four entry points. The tests check return codes, stderr text, and which files under a
 * temporary home remain. A helper program plays a running game in "closes" or "stuck" mode. It
 * must print "ready" before the hook is called, so the game is running before the hook looks for
 * it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "setup/KVSetup.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryHome.h"

namespace {

namespace fs = std::filesystem;
using saltrun_testing::ChildProcess;

// The hook as an installer sees it: loaded by path, functions found by name.
class Hook {
public:
  Hook() {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here in the
    // constructor. RTLD_LOCAL keeps the library's symbols out of the global lookup.
    library_ = ::dlopen(SALTRUN_KVSETUP_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library_) throw std::runtime_error(::dlerror());
    installInit = find<InstallInitFunction>("Install_Init");
    installExit = find<InstallExitFunction>("Install_Exit");
    uninstallInit = find<UninstallInitFunction>("Uninstall_Init");
    uninstallExit = find<UninstallExitFunction>("Uninstall_Exit");
  }
  // Copying is deleted, so each successful dlopen is paired with exactly one dlclose.
  ~Hook() { ::dlclose(library_); }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  InstallInitFunction installInit;
  InstallExitFunction installExit;
  UninstallInitFunction uninstallInit;
  UninstallExitFunction uninstallExit;

private:
  template <typename F>
  F find(const char* name) {
    void* address = ::dlsym(library_, name);
    if (!address) throw std::runtime_error(std::string("missing ") + name);
    return reinterpret_cast<F>(address);
  }

  void* library_;
};

class KVSetup : public ::testing::Test {
protected:
  // A game that runs while the hook is called. Its window lives in the same
  // SALTRUN_HOME, so the hook finds it.
  std::unique_ptr<ChildProcess> startGame(const char* mode) {
    auto game = std::make_unique<ChildProcess>(SALTRUN_GAME_WINDOW_PATH, std::vector<std::string>{mode});
    // Waiting for "ready" means the game's instance name and window exist before the hook is
    // called.
    EXPECT_EQ(game->readLine(), "ready");
    return game;
  }

  // The game's application data with files the hook must keep and delete.
  fs::path fillApplicationData() {
    fs::path data = home.path() / "data";
    fs::create_directories(data / "saved games");
    std::ofstream(data / "TransportDbg.txt") << "trace";
    std::ofstream(data / "download.cab") << "package";
    std::ofstream(data / "saved games" / "one") << "kept with its folder";
    // The link's target is outside the data folder; removal may delete the link but must leave
    // outside.txt in place.
    fs::create_symlink(home.path() / "outside.txt", data / "link");
    std::ofstream(home.path() / "outside.txt") << "not ours";
    return data;
  }

  std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  // Declared before hook, so the home is set up before the library loads and is torn down after it
  // is closed.
  saltrun_testing::TemporaryHome home;
  Hook hook;
};

// What the library defines in its dynamic symbol table, as nm lists it.
std::set<std::string> exportedSymbols(const std::string& library) {
  std::set<std::string> names;
  // POSIX format puts the symbol name first, followed by a space. Discarding stderr means a
  // missing nm simply yields an empty set.
  std::string command = "nm -D --defined-only --format=posix '" + library + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    // Keeps the text up to the first space, which is the symbol name.
    names.insert(text.substr(0, text.find(' ')));
  }
  ::pclose(pipe);
  return names;
}

TEST_F(KVSetup, ExportsOnlyTheInstallerFunctions) {
  std::set<std::string> exported = exportedSymbols(SALTRUN_KVSETUP_PATH);
  // An empty set is taken to mean nm is unavailable, so the test is skipped rather than failed.
  if (exported.empty()) GTEST_SKIP() << "nm cannot list the library's symbols";
  EXPECT_EQ(exported, (std::set<std::string>{"Install_Exit", "Install_Init", "Uninstall_Exit", "Uninstall_Init"}));
  EXPECT_EQ(hook.installExit(nullptr, "/opt/saltrun", 0, 0, 0, 0, 0), kSetupContinue);
  EXPECT_EQ(hook.uninstallExit(nullptr), kSetupContinue);
}

TEST_F(KVSetup, InstallGoesAheadWithoutAMessageWhenNoGameRuns) {
  struct Case {
    BOOL firstCall;
    BOOL previouslyInstalled;
  } cases[] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(hook.installInit(nullptr, c.firstCall, c.previouslyInstalled, "/opt/saltrun"), kSetupContinue);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.firstCall << c.previouslyInstalled;
  }
}

// With previouslyInstalled 0, even a game that cannot be closed causes no warning and no cancel.
TEST_F(KVSetup, FirstInstallDoesNotLookForTheGame) {
  auto game = startGame("stuck");
  testing::internal::CaptureStderr();
  EXPECT_EQ(hook.installInit(nullptr, 1, 0, "/opt/saltrun"), kSetupContinue);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(KVSetup, UpdateClosesARunningGameAndGoesAhead) {
  auto game = startGame("closes");
  testing::internal::CaptureStderr();
  EXPECT_EQ(hook.installInit(nullptr, 1, 1, "/opt/saltrun"), kSetupContinue);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The game prints "closed" only after its window is destroyed, which shows the hook closed it.
  EXPECT_EQ(game->readLine(), "closed");
  EXPECT_EQ(game->wait(), 0);
}

TEST_F(KVSetup, UpdateIsRefusedWhileTheGameCannotBeClosedEvenOnOk) {
  auto game = startGame("stuck");
  testing::internal::CaptureStderr();
  // Headless, the box takes its default button: OK.
  EXPECT_EQ(hook.installInit(nullptr, 1, 1, "/opt/saltrun"), kSetupCancel);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: The previous version is running. Please close it and try again\n");
}

// Removal deletes the data files and then the data folder left empty, but leaves the separate
// config folder untouched.
TEST_F(KVSetup, RemovalDeletesTheDataFilesAndTheEmptiedFolder) {
  fs::path data = home.path() / "data";
  fs::create_directories(data);
  std::ofstream(data / "TransportDbg.txt") << "trace";
  std::ofstream(data / "download.cab") << "package";
  fs::create_directories(home.path() / "config");
  std::ofstream(home.path() / "config" / "registry.txt") << "settings";
  testing::internal::CaptureStderr();
  EXPECT_EQ(hook.uninstallInit(nullptr, "/opt/saltrun"), kSetupContinue);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(data));
  EXPECT_TRUE(fs::exists(home.path() / "config" / "registry.txt"));
}

TEST_F(KVSetup, RemovalKeepsHiddenAndTemporaryFilesFoldersAndWhatLinksPointAt) {
  fs::path data = fillApplicationData();
  for (const char* name : {".hidden", "registry.txt.new", "part.tmp"}) std::ofstream(data / name) << "kept";
  EXPECT_EQ(hook.uninstallInit(nullptr, "/opt/saltrun"), kSetupContinue);
  // Only TransportDbg.txt, download.cab and the link are deleted. The remaining entries keep the
  // data folder itself in place.
  EXPECT_EQ(namesIn(data), (std::set<std::string>{".hidden", "part.tmp", "registry.txt.new", "saved games"}));
  EXPECT_TRUE(fs::exists(data / "saved games" / "one"));
  EXPECT_TRUE(fs::exists(home.path() / "outside.txt"));
}

TEST_F(KVSetup, RemovalClosesARunningGameBeforeDeleting) {
  fs::path data = fillApplicationData();
  auto game = startGame("closes");
  EXPECT_EQ(hook.uninstallInit(nullptr, "/opt/saltrun"), kSetupContinue);
  EXPECT_EQ(game->readLine(), "closed");
  EXPECT_EQ(namesIn(data), (std::set<std::string>{"saved games"}));
}

TEST_F(KVSetup, RemovalWhileTheGameCannotBeClosedDeletesNothing) {
  fs::path data = fillApplicationData();
  std::set<std::string> before = namesIn(data);
  auto game = startGame("stuck");
  testing::internal::CaptureStderr();
  EXPECT_EQ(hook.uninstallInit(nullptr, "/opt/saltrun"), kSetupCancel);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Please exit Game and try again\n");
  // When the hook cancels, every entry in the data folder is still there.
  EXPECT_EQ(namesIn(data), before);
}

}  // namespace
