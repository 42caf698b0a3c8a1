/*
 * Implements the test helpers. TempHome makes a fresh directory under the temp directory and
 * points SALTRUN_HOME at it for the object's lifetime. Child starts a program with pipes on its
 * standard input and output. A Child is driven by reading lines with readLine, then closeInput and
 * wait. The destructor closes both pipe ends and, if wait was never called, kills and reaps the
 * process.
 */
#include "tests/platform_core/test_support.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "saltrun-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable string.
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  ::setenv("SALTRUN_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  ::unsetenv("SALTRUN_HOME");
}

std::string helperPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "platform_core_helper").string();
}

Child::Child(const std::vector<std::string>& arguments, const std::string& program) {
  int toChild[2];
  int fromChild[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child its
  // own copies on descriptors 0 and 1.
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string name = program;
  std::vector<char*> argv;
  // argv[0] is the program path; copies holds writable strings that stay alive until posix_spawn
  // has returned.
  argv.push_back(name.data());
  std::vector<std::string> copies(arguments);
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int result = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // The parent keeps only the write end of the input pipe and the read end of the output pipe;
  // closing the other ends just above lets readLine reach end of file once the child exits.
  input_ = toChild[1];
  output_ = fromChild[0];
  if (result != 0) {
    // With pid_ at -1 the destructor neither kills nor waits.
    pid_ = -1;
    throw std::runtime_error("cannot start " + program);
  }
}

Child::~Child() {
  closeInput();
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

std::string Child::readLine() {
  std::string line;
  char c;
  // Reads one byte at a time so nothing past the newline is taken from the pipe; the rest stays
  // there for the next call.
  while (::read(output_, &c, 1) == 1) {
    if (c == '\n') break;
    line += c;
  }
  return line;
}

void Child::closeInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

int Child::wait() {
  if (waited_) return status_;
  int status = 0;
  // Retries only when a signal interrupted waitpid.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  // E.g. a child killed by SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

void Child::kill(int signal) {
  if (pid_ > 0 && !waited_) ::kill(pid_, signal);
}

}  // namespace testing_support
