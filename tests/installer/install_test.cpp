#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "TarBuilder.h"
#include "tests/support/UpdateFixture.h"
#include "online/UpdateVerifier.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileText.h"
#include "tests/support/TemporaryHome.h"

namespace {

namespace fs = std::filesystem;
using saltrun_testing::ChildProcess;
using saltrun_testing::readFile;

struct Outcome {
  int status = -1;
  std::string output;
};

// A program's exit status and everything it wrote.
Outcome run(const std::string& program, const std::string& argument) {
  std::string command = "'" + program + "' '" + argument + "' 2>&1";
  Outcome result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// What a build's payload holds: the real launcher and install hook, and a
// stand-in game that tells which build it is.
struct Build {
  Build(int number, size_t filler = 0, std::function<void(TarBuilder&)> extra = {}, bool hook = true)
      : number(number), filler(filler), extra(std::move(extra)), hook(hook) {}
  int number;
  size_t filler;  // bytes of an extra data file, 0 for none
  std::function<void(TarBuilder&)> extra;
  bool hook;
};

std::string payloadOf(const Build& build) {
  TarBuilder tar;
  tar.file("runner", readFile(SALTRUN_RUNNER_PATH), 0755);
  tar.file("saltrun-install", readFile(SALTRUN_INSTALL_PATH), 0755);
  if (build.hook) tar.file("libKVSetup.so", readFile(SALTRUN_KVSETUP_PATH), 0755);
  tar.file("saltrun", "#!/bin/sh\necho " + std::to_string(build.number) + " > \"$SALTRUN_PROBE_OUTPUT\"\n", 0755);
  if (build.filler) {
    std::string data(build.filler, '\0');
    std::mt19937 random(7);
    for (char& c : data) c = static_cast<char>(random());
    tar.file("data.bin", data);
  }
  if (build.extra) build.extra(tar);
  return tar.gzip();
}

std::string packageOf(const Build& build, const std::string& comment = {}, const TestKeys& keys = treeTestKeys()) {
  PackageRecipe recipe;
  recipe.payload = payloadOf(build);
  recipe.trustedComment = comment.empty() ? "app=saltrun build=" + std::to_string(build.number) : comment;
  return makePackage(recipe, keys);
}

// A temporary prefix laid out as an installation: the commands bin/saltrun
// and bin/saltrun-install linking to the launcher and the installer in the
// program root, and build 31 installed there by the installer itself.
class Installer : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "saltrun-installer-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    prefix = pattern;
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "packages");
    root = prefix / "lib" / "saltrun";
    fs::create_directories(root);
    fs::copy_file(SALTRUN_INSTALL_PATH, root / "saltrun-install");
    fs::create_symlink("../lib/saltrun/runner", prefix / "bin" / "saltrun");
    fs::create_symlink("../lib/saltrun/saltrun-install", prefix / "bin" / "saltrun-install");
    probe = prefix / "game-said.txt";
    ::setenv("SALTRUN_PROBE_OUTPUT", probe.c_str(), 1);
    Outcome first = install(packageOf({31}));
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(startGame(), "31");
  }
  void TearDown() override {
    ::unsetenv("SALTRUN_PROBE_OUTPUT");
    std::error_code ignored;
    fs::remove_all(prefix, ignored);
  }

  fs::path writePackage(const std::string& bytes) {
    fs::path path = prefix / "packages" / ("package-" + std::to_string(++packages) + ".pkg");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  Outcome install(const std::string& bytes) { return run(installer(), writePackage(bytes).string()); }
  std::string installer() const { return (prefix / "bin" / "saltrun-install").string(); }

  // Starts the command users start and returns what the game it reached
  // said: its build, or empty when none started.
  std::string startGame() {
    fs::remove(probe);
    Outcome launcher = run((prefix / "bin" / "saltrun").string(), "");
    EXPECT_EQ(launcher.status, 0);
    for (int i = 0; i < 500 && !fs::exists(probe); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string said = readFile(probe);
    while (!said.empty() && said.back() == '\n') said.pop_back();
    if (said.empty()) ADD_FAILURE() << "no game started: " << launcher.output;
    return said;
  }

  // Everything under the prefix but the packages: kind, link target or
  // content and mode of each entry.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(prefix); it != fs::recursive_directory_iterator(); ++it) {
      fs::path relative = it->path().lexically_relative(prefix);
      if (*relative.begin() == "packages" || relative == "game-said.txt") continue;
      fs::file_status status = it->symlink_status();
      if (fs::is_symlink(status)) {
        entries[relative] = "link " + fs::read_symlink(it->path()).string();
      } else if (fs::is_directory(status)) {
        entries[relative] = "folder";
      } else {
        entries[relative] = "file " + std::to_string(static_cast<unsigned>(status.permissions())) + " " +
                            std::to_string(std::hash<std::string>()(readFile(it->path())));
      }
    }
    return entries;
  }

  std::unique_ptr<ChildProcess> startStuckGame() {
    auto game = std::make_unique<ChildProcess>(SALTRUN_GAME_WINDOW_PATH, std::vector<std::string>{"stuck"});
    EXPECT_EQ(game->readLine(), "ready");
    return game;
  }

  saltrun_testing::TemporaryHome home;
  fs::path prefix;
  fs::path root;
  fs::path probe;
  int packages = 0;
};

TEST_F(Installer, RefusedPackagesLeaveTheDiskUnchanged) {
  std::string tampered = packageOf({32});
  tampered[tampered.size() / 2] ^= 0x01;  // inside the payload
  auto hostile = [](std::function<void(TarBuilder&)> add) { return packageOf({32, 0, std::move(add)}); };
  const struct {
    const char* what;
    std::string package;
    const char* reason;
  } cases[] = {
      {"signed with another key", packageOf({32}, "", freshKeys()), "key this game does not trust"},
      {"payload changed after signing", tampered, "signature is not valid"},
      {"for another application", packageOf({32}, "app=othergame build=32"), "another application"},
      {"an older build", packageOf({30}), "not newer"},
      {"the installed build again", packageOf({31}), "not newer"},
      {"not a package", std::string(3000, 'x'), "damaged"},
      {"entry leaving the folder", hostile([](TarBuilder& t) { t.file("../../escaped", "x"); }), "refused entry"},
      {"absolute entry", hostile([](TarBuilder& t) { t.file("/tmp/saltrun-escaped", "x"); }), "refused entry"},
      {"link pointing outside", hostile([](TarBuilder& t) { t.symlink("etc", "/etc"); }), "link pointing outside"},
      {"device file", hostile([](TarBuilder& t) { t.device("tty"); }), "special file"},
      {"no install hook", packageOf({32, 0, {}, false}), "lacks libKVSetup.so"},
      {"the installer's own name", hostile([](TarBuilder& t) { t.symlink("current", "runner"); }), "own name"},
  };
  auto before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome result = install(c.package);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists("/tmp/saltrun-escaped"));
  }
  EXPECT_EQ(startGame(), "31");
  Outcome missing = run(installer(), (prefix / "packages" / "none.pkg").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Installer, AGameThatCannotBeClosedCancelsTheUpdate) {
  auto game = startStuckGame();
  auto before = snapshot();
  Outcome result = install(packageOf({32}));
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("Warning: The previous version is running"), std::string::npos) << result.output;
  EXPECT_EQ(snapshot(), before);
  game->closeInput();
  game->wait();
  EXPECT_EQ(startGame(), "31");
}

TEST_F(Installer, AnUpdateSwitchesToTheNewBuildAndDropsTheOld) {
  Outcome result = install(packageOf({32, 0, [](TarBuilder& t) { t.file("notes.txt", "only in 32"); }}));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/32");
  EXPECT_EQ(fs::read_symlink(root / "runner"), "current/runner");
  EXPECT_EQ(fs::read_symlink(root / "saltrun-install"), "current/saltrun-install");
  EXPECT_TRUE(fs::exists(root / "notes.txt"));
  EXPECT_FALSE(fs::exists(root / "versions" / "31"));
  EXPECT_EQ(startGame(), "32");

  // A name the next build no longer has goes with it.
  result = install(packageOf({33}));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(startGame(), "33");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "notes.txt")));
  std::set<std::string> versions;
  for (const auto& entry : fs::directory_iterator(root / "versions")) versions.insert(entry.path().filename());
  EXPECT_EQ(versions, std::set<std::string>{"33"});
}

// The layout the package manager installs: the files of one build in the
// root itself, and the file "build" naming it.
TEST_F(Installer, AnUpdateTakesOverAPackageManagerInstallation) {
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy_file(SALTRUN_RUNNER_PATH, root / "runner");
  fs::copy_file(SALTRUN_INSTALL_PATH, root / "saltrun-install");
  fs::copy_file(SALTRUN_KVSETUP_PATH, root / "libKVSetup.so");
  std::ofstream(root / "saltrun") << "#!/bin/sh\necho 31 > \"$SALTRUN_PROBE_OUTPUT\"\n";
  fs::permissions(root / "saltrun", static_cast<fs::perms>(0755));
  std::ofstream(root / "build") << "31\n";
  ASSERT_EQ(startGame(), "31");

  auto before = snapshot();
  Outcome older = install(packageOf({31}));
  EXPECT_EQ(older.status, 1) << older.output;
  EXPECT_EQ(snapshot(), before);

  Outcome result = install(packageOf({32}));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(startGame(), "32");
  EXPECT_FALSE(fs::exists(root / "build"));
  EXPECT_EQ(fs::read_symlink(root / "saltrun"), "current/saltrun");
}

// An installed game whose build cannot be read gives the rollback check
// nothing to compare with: every package is refused, with the reason, and the
// disk stays as it was.
TEST_F(Installer, AnInstalledBuildThatCannotBeReadRefusesEveryPackage) {
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"current names no build", [&] {
         fs::remove(root / "current");
         fs::create_symlink("versions/latest", root / "current");
       }},
      {"package manager layout without its build file", [&] {
         fs::remove(root / "current");
         fs::copy_file(SALTRUN_RUNNER_PATH, root / "runner", fs::copy_options::overwrite_existing);
       }},
      {"build file that names no build", [&] {
         fs::remove(root / "current");
         fs::copy_file(SALTRUN_RUNNER_PATH, root / "runner", fs::copy_options::overwrite_existing);
         std::ofstream(root / "build") << "thirty-one\n";
       }},
  };
  // The installer itself stays whole whatever happens to the build it came with.
  fs::remove(root / "saltrun-install");
  fs::copy_file(SALTRUN_INSTALL_PATH, root / "saltrun-install");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "runner");
    fs::remove(root / "build");
    c.damage();
    auto before = snapshot();
    Outcome result = install(packageOf({32}));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("installed build cannot be read"), std::string::npos) << result.output;
    EXPECT_EQ(snapshot(), before);
  }
}

// The installer killed at spread-out moments of an update: each time the
// command still starts a whole build, old or new, and a second run completes.
TEST_F(Installer, AKilledUpdateLeavesARunnableGame) {
  std::string package = packageOf({32, 4 << 20});
  fs::path saved = prefix / "saved-root";
  fs::copy(root, saved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  auto restore = [&] {
    fs::remove_all(root);
    fs::copy(saved, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  };
  fs::path packageFile = writePackage(package);

  auto started = std::chrono::steady_clock::now();
  Outcome whole = run(installer(), packageFile.string());
  ASSERT_EQ(whole.status, 0) << whole.output;
  auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  restore();

  constexpr int kRounds = 16;
  std::map<std::string, int> outcomes;
  for (int round = 0; round < kRounds; ++round) {
    // Spread over the run, a little past its end.
    auto delay = duration * (round + 1) / (kRounds - 2);
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us of " + std::to_string(duration.count()));
    {
      ChildProcess child(installer(), {packageFile.string()});
      std::this_thread::sleep_for(delay);
      child.kill(SIGKILL);
      child.wait();
    }
    std::string said = startGame();
    EXPECT_TRUE(said == "31" || said == "32") << said;
    ++outcomes[said];
    Outcome again = run(installer(), packageFile.string());
    EXPECT_TRUE(again.status == 0 || again.output.find("not newer") != std::string::npos) << again.output;
    EXPECT_EQ(startGame(), "32");
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/32");
    restore();
  }
  std::printf("after a kill: %d times build 31, %d times build 32\n", outcomes["31"], outcomes["32"]);
}

TEST_F(Installer, RemovalDeletesTheProgramAndItsDataUnlessTheGameRuns) {
  fs::path data = home.path() / "data";
  fs::create_directories(data);
  std::ofstream(data / "TransportDbg.txt") << "trace";

  {
    auto game = startStuckGame();
    auto before = snapshot();
    Outcome refused = run(installer(), "--remove");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("Warning: Please exit Game and try again"), std::string::npos) << refused.output;
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(fs::exists(data / "TransportDbg.txt"));
    game->closeInput();
    game->wait();
  }

  Outcome removed = run(installer(), "--remove");
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_FALSE(fs::exists(root));
  EXPECT_FALSE(fs::exists(data));

  // An installer in a folder where nothing is installed.
  fs::create_directories(root);
  fs::copy_file(SALTRUN_INSTALL_PATH, root / "saltrun-install");
  Outcome again = run(installer(), "--remove");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.output.find("not installed"), std::string::npos) << again.output;
  EXPECT_TRUE(fs::exists(root / "saltrun-install"));
}

// The installer as built for users trusts only the key the build names; a
// build that names none installs nothing.
TEST_F(Installer, TheReleaseInstallerTrustsOnlyTheBuildsKey) {
  if (hasBuiltInUpdateKey()) GTEST_SKIP() << "this build names its own update key";
  fs::remove(root / "saltrun-install");
  fs::copy_file(SALTRUN_RELEASE_INSTALL_PATH, root / "saltrun-install");
  auto before = snapshot();
  Outcome result = install(packageOf({32}));
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("trusts no update key"), std::string::npos) << result.output;
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Installer, UsageErrors) {
  for (const char* argument : {"", "--frobnicate", "-"}) {
    Outcome result = run(installer(), argument);
    EXPECT_EQ(result.status, 2) << argument;
    EXPECT_NE(result.output.find("usage:"), std::string::npos);
  }
}

}  // namespace
