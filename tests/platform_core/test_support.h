// Shared by the platform core tests: a private SALTRUN_HOME per test, and
// child processes of the helper program for what needs a second process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace testing_support {

std::string helperPath();

// Gives the test its own SALTRUN_HOME and removes it afterwards.
class TempHome {
public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// A running helper program (platform_core_helper, beside the test binary,
// unless another program is named) with its standard input and output
// connected to the test.
class Child {
public:
  explicit Child(const std::vector<std::string>& arguments, const std::string& program = helperPath());
  ~Child();
  // The next line the child wrote, without its newline; empty at the end.
  std::string readLine();
  // Closes the child's standard input, which tells helpers to finish.
  void closeInput();
  // Waits for the child; its exit status, or 128 + signal.
  int wait();
  void kill(int signal);
  int pid() const { return pid_; }

private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace testing_support
