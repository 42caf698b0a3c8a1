/*
 * Tests the launcher by copying the built runner into a temporary "Program Files/Game" folder and
 * spawning it from a separate working folder, with PATH pointing at that separate folder. A probe
 * program stands in for the game. The probe reports through the file named by
 * SALTRUN_PROBE_OUTPUT, which SetUp exports so every spawned child inherits it. Each test places
 * probes with placeGame before calling runLauncher. It then reads gameReport or checks stderr; the
 * report file's presence tells whether any probe ran.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn, so the child sees the PATH and SALTRUN_PROBE_OUTPUT values this process
// has at the moment of spawning.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A temporary "Game" folder holding a copy of the launcher, and a second
// folder "Elsewhere" that the launcher is started from.
class Runner : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing six X characters in place, so it needs a writable buffer that
    // ends with them; pattern.data() provides that.
    std::string pattern = (fs::temp_directory_path() / "saltrun-runner-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root = pattern;
    // The space in "Program Files" means the launcher has to cope with a game path that contains a
    // space.
    game = root / "Program Files" / "Game";
    elsewhere = root / "Elsewhere";
    fs::create_directories(game);
    fs::create_directories(elsewhere);
    fs::copy_file(SALTRUN_RUNNER_PATH, game / "runner");
    // The report file lives under root, so TearDown's remove_all deletes it with everything else.
    output = root / "ran.txt";
    ::setenv("SALTRUN_PROBE_OUTPUT", output.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SALTRUN_PROBE_OUTPUT");
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  void placeGame(const fs::path& folder) { fs::copy_file(SALTRUN_PROBE_PATH, folder / "saltrun"); }

  // Runs the launcher with `arguments` from the folder Elsewhere, with a PATH
  // that leads there too; its exit status and what it wrote to stderr.
  int runLauncher(const std::vector<std::string>& arguments, std::string* errors) {
    fs::path errorFile = root / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the error file on every run, so errors holds only the current launch's
    // stderr.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, elsewhere.c_str());
    std::string program = (game / "runner").string();
    // argv[0] is the launcher's full path, followed by the caller's arguments and a terminating
    // null entry.
    std::vector<std::string> copies{program};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // PATH is swapped only around the posix_spawn call, because environ is read at spawn time.
    // Restoring it right after keeps the test process's own PATH unchanged.
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", elsewhere.c_str(), 1);
    pid_t pid = 0;
    int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::setenv("PATH", savedPath.c_str(), 1);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("cannot start the launcher");
    int status = 0;
    // waitpid returns -1 when a signal interrupts it, so the loop repeats until the child is
    // reaped.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    std::ifstream in(errorFile);
    std::stringstream text;
    text << in.rdbuf();
    *errors = text.str();
    // A child killed by a signal is reported as 128 plus the signal number, e.g. 139 for SIGSEGV
    // (11), so it never looks like a clean exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The line the started game wrote; the launcher does not wait for it.
  std::string gameReport() {
    // Polls up to 1000 times every 10 ms, about ten seconds in all, for the probe to create its
    // report.
    for (int i = 0; i < 1000 && !fs::exists(output); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The extra pause gives the probe time to finish writing its line after the file first
    // appears.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(output);
    std::string line;
    std::getline(in, line);
    return line;
  }

  fs::path root, game, elsewhere, output;
};

TEST_F(Runner, StartsTheGameInItsOwnFolderWithoutACommandLine) {
  placeGame(game);
  placeGame(elsewhere);  // a decoy in the working folder and on PATH
  std::string errors;
  EXPECT_EQ(runLauncher({"--ignored", "argument"}, &errors), 0);
  // Only the copy in the game folder may run. The decoy copy, present both in the working folder
  // and on PATH, must not be the one reported.
  EXPECT_EQ(gameReport(), (game / "saltrun").string() + "|1");
  EXPECT_EQ(errors, "");
}

// Each case leaves nothing startable at game/saltrun, while a runnable decoy sits in Elsewhere.
// The launcher must still exit with 0, name the full game path on stderr, and start nothing.
TEST_F(Runner, AGameThatCannotStartIsReportedWithItsFullPath) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& game);
  } cases[] = {
      {"missing", [](const fs::path&) {}},
      {"not executable",
       [](const fs::path& game) {
         std::ofstream(game / "saltrun") << "not a program\n";
         fs::permissions(game / "saltrun", fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"a folder", [](const fs::path& game) { fs::create_directory(game / "saltrun"); }},
  };
  placeGame(elsewhere);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Clears whatever the previous case left at that path, whether a file or a folder, before the
    // next case prepares its own.
    fs::remove_all(game / "saltrun", ignored);
    c.prepare(game);
    std::string errors;
    EXPECT_EQ(runLauncher({}, &errors), 0);
    EXPECT_EQ(errors, "File not found: " + (game / "saltrun").string() + "\n");
    // No report file shows that the decoy was not started as a fallback either.
    EXPECT_FALSE(fs::exists(output));
  }
}

}  // namespace
