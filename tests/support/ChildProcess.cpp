/*
 * Starts a program with posix_spawn and owns its process and, when stdio is connected, the write
 * end of a pipe to its standard input and the read end of one from its standard output. The
 * constructor builds the file actions and the argument and environment arrays, then spawns;
 * readLine, closeInput and wait work on the descriptors and pid it leaves. wait and waitFor store
 * the status once the child is reaped, so later calls return the stored value. The destructor
 * kills with SIGKILL and reaps any child not yet waited for.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace saltrun_testing {

namespace {

// The test's environment with `overrides` set on top.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
  // Drops every inherited entry whose name is overridden, then appends the overrides, so each
  // overridden name appears exactly once.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!overrides.count(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options) {
  int toChild[2] = {-1, -1};
  int fromChild[2] = {-1, -1};
  if (options.connectStdio) {
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies onto 0 and 1 do not
    // carry the flag, so only those survive the exec.
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      throw std::runtime_error("pipe");
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.connectStdio) {
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  }
  if (options.descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.descriptor3, 3);
  std::string path = program;
  // argv and envp need non-const char*, so they point into local copies that live until the spawn
  // returns.
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv{path.data()};
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = environmentWith(options.environment);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A name without a slash is looked up on PATH; anything with a slash is used as a path.
  const bool onPath = program.find('/') == std::string::npos;
  int result = onPath ? posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data())
                      : posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends so that reading sees end of file once the child exits, and
  // the child sees end of input once closeInput runs.
  if (options.connectStdio) {
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
  }
  if (result != 0) {
    pid_ = -1;
    closeInput();
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    throw std::runtime_error("cannot start " + program);
  }
}

ChildProcess::~ChildProcess() {
  closeInput();
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

// Reads one byte at a time so nothing past the newline is consumed; end of file, a read error and
// an empty line all give an empty string.
std::string ChildProcess::readLine() {
  std::string line;
  char c;
  while (output_ >= 0 && ::read(output_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void ChildProcess::closeInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

int ChildProcess::wait() {
  if (waited_ || pid_ <= 0) return status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  // Deaths by signal map above 128, e.g. SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

int ChildProcess::waitFor(std::chrono::milliseconds limit) {
  if (waited_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + limit;
  // Polls every 20 ms without blocking; on timeout the child is left running and unreaped, and -1
  // is returned.
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      waited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void ChildProcess::kill(int signal) {
  if (pid_ > 0 && !waited_) ::kill(pid_, signal);
}

}  // namespace saltrun_testing
