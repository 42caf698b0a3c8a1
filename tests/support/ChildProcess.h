// A program running beside the test, by default with its standard input and
// output connected to the test; killed and reaped when the object goes.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace saltrun_testing {

struct ChildOptions {
  // Set in the child on top of the test's own environment.
  std::map<std::string, std::string> environment;
  // Handed to the child as its descriptor 3 (-1: none).
  int descriptor3 = -1;
  // Standard input and output connected to the test; otherwise inherited.
  bool connectStdio = true;
};

class ChildProcess {
public:
  // Starts `program` (a path, or a name looked up on PATH) with `arguments`;
  // throws when it cannot start.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the child wrote, without its newline; empty at the end.
  std::string readLine();
  // Closes the child's standard input, which tells helpers to finish.
  void closeInput();
  // Waits for the child; its exit status, or 128 + signal.
  int wait();
  // The same, or -1 when the child does not end within `limit`.
  int waitFor(std::chrono::milliseconds limit);
  void kill(int signal);
  int pid() const { return pid_; }

private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace saltrun_testing
