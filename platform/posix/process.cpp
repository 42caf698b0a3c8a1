/*
 * Starts child programs with posix_spawn and waits for them by process id, translating errno
 * values and wait statuses into the DWORD codes of kernel.h. createProcess returns the child's pid
 * as its handle, or 0 with the last error set. waitProcess either blocks in waitpid or polls it
 * until a deadline, and once it has collected a child that pid cannot be waited on again.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/kernel.h"

// The child receives this process's whole environment.
extern char** environ;

namespace plat {
namespace {

// Any errno not listed is reported as access denied.
DWORD spawnErrorFromErrno(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return ERROR_FILE_NOT_FOUND;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

DWORD exitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  // A child killed by a signal reports 128 plus the signal number, so signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

// Owns the spawn attributes: the child starts with no blocked signals and
// every signal at its default, whatever this process ignores or blocks.
class SpawnAttributes {
public:
  // If any step fails, get() returns null and posix_spawn runs with default attributes instead.
  SpawnAttributes() {
    ok_ = posix_spawnattr_init(&attributes_) == 0;
    if (!ok_) return;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ok_ = posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
          posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
          posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return ok_ ? &attributes_ : nullptr; }

private:
  posix_spawnattr_t attributes_;
  bool ok_ = false;
};

}  // namespace

DWORD createProcess(const std::string& path, const std::vector<std::string>& arguments) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    setLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // argv needs non-const char pointers that stay valid through the spawn call, hence the owned
  // copies; the path also serves as argv[0].
  std::vector<std::string> copies;
  copies.reserve(arguments.size() + 1);
  copies.push_back(path);
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t pid = 0;
  // The C library reports a failed exec (missing file, no permission) as the
  // result here, so the caller learns it at once.
  int result = posix_spawn(&pid, path.c_str(), nullptr, attributes.get(), argv.data(), environ);
  if (result != 0) {
    setLastError(spawnErrorFromErrno(result));
    return 0;
  }
  return static_cast<DWORD>(pid);
}

DWORD waitProcess(DWORD processId, DWORD milliseconds, DWORD* exitCode) {
  if (processId == 0) return WAIT_FAILED;
  pid_t pid = static_cast<pid_t>(processId);
  int status = 0;
  if (milliseconds == INFINITE) {
    pid_t done;
    do {
      done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    // Fails when the pid is not an unreaped child of this process, for example after an earlier
    // wait has already collected it.
    if (done != pid) return WAIT_FAILED;
    if (exitCode) *exitCode = exitCodeOf(status);
    return WAIT_OBJECT_0;
  }
  // With 0 milliseconds, waitpid is checked once and the call then times out.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (exitCode) *exitCode = exitCodeOf(status);
      return WAIT_OBJECT_0;
    }
    if (done < 0 && errno != EINTR) return WAIT_FAILED;
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    // Checks every 2 ms, so a finite wait can finish a little after the child exits or after the
    // deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace plat
