// The demo, the gallery and the game on the real backend without a usable
// display: they end at once with a failing status and say why, naming the
// desktop session only when there is none.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string errors;
};

// Runs a sibling program with `environment` prefixed (an env(1) argument list).
Outcome run(const std::string& program, const std::string& environment, const std::string& home) {
  std::string path = (fs::read_symlink("/proc/self/exe").parent_path() / program).string();
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SALTRUN_BACKEND=real SALTRUN_HOME='" + home + "' " +
                        environment + " timeout -s KILL 30 '" + path + "' 2>&1 >/dev/null";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[1024];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.errors.append(buffer, count);
  int result = ::pclose(pipe);
  outcome.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return outcome;
}

TEST(NoDisplay, ProgramsEndWithAFailureAndTheReason) {
  std::string home = (fs::temp_directory_path() / ("saltrun-no-display-" + std::to_string(::getpid()))).string();
  fs::create_directories(home);
  const struct {
    const char* environment;
    bool noSession;
  } cases[] = {
      {"", true},
      {"DISPLAY=", true},
      {"DISPLAY=:12345", false},  // set, but nothing answers there
  };
  for (const char* program : {"saltrun-demo", "saltrun-gallery", "saltrun"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.environment);
      Outcome outcome = run(program, c.environment, home);
      EXPECT_NE(outcome.status, 0) << outcome.errors;
      EXPECT_NE(outcome.status, -1) << "ended by a signal or the time limit: " << outcome.errors;
      EXPECT_NE(outcome.errors.find("cannot open the display"), std::string::npos) << outcome.errors;
      EXPECT_EQ(outcome.errors.find("no desktop session") != std::string::npos, c.noSession) << outcome.errors;
      if (!c.noSession) {
        EXPECT_NE(outcome.errors.find(":12345"), std::string::npos) << outcome.errors;
      }
    }
  }
  fs::remove_all(home);
}

}  // namespace
