/*
 * Starts a helper program with posix_spawn and points its standard output at a pipe, which the
 * parent reads one byte at a time. It reaps the child with waitpid and keeps the exit status so
 * that wait can be called more than once. The constructor must succeed before readLine or wait is
 * used. The destructor closes the pipe, then kills and reaps a child that was never waited for.
 * siblingProgram resolves a name against the directory of the running executable.
 */
#include "tests/shell_app/shell_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace shell_testing {

std::string siblingProgram(const std::string& name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

Child::Child(const std::string& program, const std::vector<std::string>& arguments) {
  int pipe[2];
  // O_CLOEXEC keeps both pipe ends out of the child, except where dup2 copies the write end onto
  // descriptor 1.
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  std::vector<std::string> copies(arguments);
  std::string path = program;
  std::vector<char*> argv{path.data()};
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int result = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  // Once the parent's write end is closed, read returns 0 after the child exits, so readLine ends
  // with an empty line instead of blocking.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  output_ = pipe[0];
  if (result != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program);
  }
}

Child::~Child() {
  if (output_ >= 0) {
    ::close(output_);
  }
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

std::string Child::readLine() {
  std::string line;
  char c;
  while (::read(output_, &c, 1) == 1 && c != '\n') {
    line += c;
  }
  return line;
}

int Child::wait() {
  if (!waited_ && pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    waited_ = true;
  }
  return status_;
}

}  // namespace shell_testing
