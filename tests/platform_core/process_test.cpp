/*
 * Tests starting and waiting for programs through createProcess and waitProcess. The probe program
 * is run as-is and as a renamed copy; it reports its path, argument count and arguments into a
 * file set by the fixture. The tests check that arguments pass through unchanged, that exit codes
 * arrive, and that failures set a specific lastError. They also check that a zero timeout reports
 * a running child and that a child can be collected only once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// A private folder with the probe program and the file it reports into.
class Process : public ::testing::Test {
protected:
  // Each test gets its own report file inside the temporary home. The exit variable is cleared so
  // a code set by an earlier test cannot leak into this one.
  void SetUp() override {
    output = home.path() / "probe.txt";
    ::setenv("SALTRUN_PROBE_OUTPUT", output.c_str(), 1);
    ::unsetenv("SALTRUN_PROBE_EXIT");
  }
  void TearDown() override {
    ::unsetenv("SALTRUN_PROBE_OUTPUT");
    ::unsetenv("SALTRUN_PROBE_EXIT");
  }

  // Only the first line is read. If the probe never ran and the file is missing, the result is
  // empty.
  std::string reported() {
    std::ifstream in(output);
    std::string line;
    std::getline(in, line);
    return line;
  }

  // Runs `path` and waits for it; its exit code.
  DWORD run(const std::string& path, const std::vector<std::string>& arguments = {}) {
    DWORD id = createProcess(path, arguments);
    EXPECT_NE(id, 0u) << path << " error " << lastError();
    // 0xDEAD marks the code as never written, so a wait that fails to fill it cannot pass for a
    // real exit code.
    DWORD code = 0xDEAD;
    EXPECT_EQ(waitProcess(id, INFINITE, &code), WAIT_OBJECT_0);
    return code;
  }

  saltrun_testing::TemporaryHome home;
  fs::path output;
  const std::string probe = SALTRUN_PROBE_PATH;
};

TEST_F(Process, StartsTheProgramWithoutACommandLine) {
  EXPECT_EQ(run(probe), 0u);
  // "|1" means the probe saw only its own name in argv. The probe reports the canonical path the
  // platform resolves, so the expectation canonicalizes too.
  EXPECT_EQ(reported(), fs::canonical(probe).string() + "|1");
}

TEST_F(Process, ArgumentsArriveUninterpreted) {
  EXPECT_EQ(run(probe, {"a b", "$HOME", "; rm -rf x", ""}), 0u);
  // Count 5 is the program name plus four arguments. The empty last argument shows up as a
  // trailing "|". "$HOME" and the semicolon arrive literally, so no shell rewrites them.
  EXPECT_EQ(reported(), fs::canonical(probe).string() + "|5|a b|$HOME|; rm -rf x|");
}

TEST_F(Process, ACopyReportsItsOwnFileAndItsExitCodeArrives) {
  fs::path folder = home.path() / "Game folder";
  fs::create_directories(folder);
  // The copy sits in a folder whose name has a space, and the probe reports the copy's path, not
  // the original's.
  fs::copy_file(probe, folder / "saltrun");
  ::setenv("SALTRUN_PROBE_EXIT", "7", 1);
  EXPECT_EQ(run((folder / "saltrun").string()), 7u);
  EXPECT_EQ(reported(), (folder / "saltrun").string() + "|1");
}

TEST_F(Process, FailuresNameTheirCause) {
  fs::path plain = home.path() / "plain.txt";
  // A script with a shebang but no execute permission exists but cannot be run, so it must fail
  // with access denied rather than not found.
  std::ofstream(plain) << "#!/bin/sh\necho not run\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {(home.path() / "missing").string(), ERROR_FILE_NOT_FOUND},
      {(home.path() / "no-folder" / "saltrun").string(), ERROR_FILE_NOT_FOUND},
      {plain.string() + "/saltrun", ERROR_FILE_NOT_FOUND},
      {"", ERROR_FILE_NOT_FOUND},
      {plain.string(), ERROR_ACCESS_DENIED},
      {home.path().string(), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    // Clearing the error first means a stale value from an earlier case cannot satisfy the check.
    setLastError(0);
    EXPECT_EQ(createProcess(c.path), 0u) << c.path;
    EXPECT_EQ(lastError(), c.error) << c.path;
  }
  // None of the cases started the probe, so its report file must not exist.
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(Process, WaitingTimesOutThenCollectsOnce) {
  // A one-second sleep is still running when the zero-timeout wait below happens.
  DWORD id = createProcess("/bin/sleep", {"1"});
  ASSERT_NE(id, 0u);
  EXPECT_EQ(waitProcess(id, 0), WAIT_TIMEOUT);
  DWORD code = 0xDEAD;
  EXPECT_EQ(waitProcess(id, INFINITE, &code), WAIT_OBJECT_0);
  EXPECT_EQ(code, 0u);
  // After a successful wait the id is used up, so a second wait fails, the same as for id 0.
  EXPECT_EQ(waitProcess(id, 0), WAIT_FAILED);
  EXPECT_EQ(waitProcess(0, 0), WAIT_FAILED);
}

}  // namespace
