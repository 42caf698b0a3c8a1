// Finding and steering a top-level window of another process. Each top-level
// window listens on a local socket in the user's runtime folder, named by its
// class; a peer connects, sends one request line and reads one reply line.
// Requests: "query" (reply "ok <title>"), "show <command>", "foreground",
// "destroy" (reply "ok" once queued). The listener thread only queues the
// request; the window thread carries it out, as the system would.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/window_internal.h"

namespace plat::detail {
namespace {

// Each wait in readLine gets this full time-out again for every byte. A peer that trickles bytes
// can therefore keep an exchange open longer than two seconds in total.
constexpr int kRequestTimeoutMs = 2000;
// A request or reply longer than this is refused, not cut short. A line of exactly 512 characters
// plus its newline is accepted; a 513th character before the newline fails.
constexpr size_t kMaximumLine = 512;

// Characters other than letters, digits, '-' and '.' become '_'. So "My App" and "My_App" share
// the readable part "My_App" and differ only in the hash suffix.
std::string socketPathFor(const std::string& className) {
  std::string name;
  for (char c : className) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    name += plain ? c : '_';
  }
  // FNV-1a keeps names that differ only in replaced characters apart, and
  // stands in for the name when the path would be too long for a socket.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : className) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  // The suffix is '-' plus 16 hex digits: 17 characters and the terminating NUL fit easily in 24.
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
  std::string folder = runtimeDirectory();
  std::string path = folder + "/window-" + name + suffix;
  // The fallback keeps only the hash. With a very long runtime folder even this path may not fit,
  // and fillAddress then refuses it.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    path = folder + "/window" + suffix;
  }
  return path;
}

bool fillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The check leaves room for the terminating NUL copied below.
  if (path.size() >= sizeof address->sun_path) {
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int connectTo(const std::string& path) {
  sockaddr_un address;
  if (!fillAddress(path, &address)) {
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  // If the socket file has no listener, connect fails and the window counts as absent.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads one line (without its newline) within the time-out.
bool readLine(int fd, std::string* line) {
  line->clear();
  for (;;) {
    // Reading one byte per poll never consumes anything past the newline.
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, kRequestTimeoutMs);
    if (ready <= 0) {
      return false;
    }
    char c;
    ssize_t got = ::read(fd, &c, 1);
    if (got <= 0) {
      return false;
    }
    if (c == '\n') {
      return true;
    }
    if (line->size() >= kMaximumLine) {
      return false;
    }
    *line += c;
  }
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
    // process.
    ssize_t wrote = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Makes one connection per request. It yields nothing when there is no listener, a write fails, a
// read fails or times out, or the reply is too long. The reply comes back without its newline.
std::optional<std::string> exchange(const std::string& path, const std::string& request) {
  int fd = connectTo(path);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string reply;
  bool ok = writeAll(fd, request + "\n") && readLine(fd, &reply);
  ::close(fd);
  if (!ok) {
    return std::nullopt;
  }
  return reply;
}

// Owns the listening socket, its file path and one thread that answers clients one at a time.
class Listener {
public:
  Listener(HWND window, std::string title, std::string path, int listenFd)
      : window_(window), title_(std::move(title)), path_(std::move(path)), listenFd_(listenFd) {
    // Without a way to stop it the thread is not started: the window simply
    // cannot be found by other processes.
    if (::pipe2(stopPipe_, O_CLOEXEC) == 0) {
      thread_ = std::thread([this] { serve(); });
    }
  }

  // The byte on the stop pipe wakes the thread's poll. Joining before closing listenFd_ means the
  // thread never polls a closed descriptor.
  ~Listener() {
    if (thread_.joinable()) {
      char byte = 1;
      [[maybe_unused]] ssize_t wrote = ::write(stopPipe_[1], &byte, 1);
      thread_.join();
    }
    ::close(listenFd_);
    for (int fd : stopPipe_) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    ::unlink(path_.c_str());
  }

private:
  void serve() {
    for (;;) {
      pollfd entries[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      int ready = ::poll(entries, 2, -1);
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      // Stop is checked before new clients, so clients still waiting at shutdown get no answer.
      if (ready < 0 || (entries[1].revents & POLLIN)) {
        return;
      }
      if (!(entries[0].revents & POLLIN)) {
        continue;
      }
      int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        continue;
      }
      // Clients are served in turn: one that never sends its line holds the others up for the
      // time-out.
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    std::string request;
    if (!readLine(client, &request)) {
      return;
    }
    if (request == "query") {
      // title_ is the copy taken when the listener was built.
      writeAll(client, "ok " + title_ + "\n");
      return;
    }
    bool known = request == "foreground" || request == "destroy" || request.rfind("show ", 0) == 0;
    if (!known) {
      writeAll(client, "error unknown request\n");
      return;
    }
    // The heap string travels with the message, and handleRemoteRequest takes ownership of it. It
    // is deleted here only if posting fails.
    auto* text = new std::string(request);
    if (!postMessage(window_, kRemoteRequestMessage, reinterpret_cast<WPARAM>(text), 0)) {
      delete text;
      writeAll(client, "error no window\n");
      return;
    }
    // "ok" reports that the request was queued, not that it was carried out.
    writeAll(client, "ok\n");
  }

  HWND window_;
  std::string title_;
  std::string path_;
  int listenFd_;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

std::mutex& listenersMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HWND, std::unique_ptr<Listener>>& listeners() {
  static std::map<HWND, std::unique_ptr<Listener>> map;
  return map;
}

}  // namespace

// If a window of this class already answers a query, this window gets no listener and cannot be
// found. The unlink happens only after that probe.
void startWindowListener(HWND window, const std::string& className) {
  std::string path = socketPathFor(className);
  if (exchange(path, "query")) {
    return;  // another live window of this class answers already
  }
  sockaddr_un address;
  if (!fillAddress(path, &address)) {
    return;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return;
  }
  ::unlink(path.c_str());  // left behind by a process that ended abruptly
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return;
  }
  std::lock_guard lock(listenersMutex());
  // Assigning over an existing entry for the same window destroys the old Listener, joining its
  // thread while the lock is held.
  listeners()[window] = std::make_unique<Listener>(window, window->title, path, fd);
}

// The listener is moved out so its destructor, with its thread join, runs at the end of the
// function after the lock is released.
void stopWindowListener(HWND window) {
  std::unique_ptr<Listener> listener;
  {
    std::lock_guard lock(listenersMutex());
    auto found = listeners().find(window);
    if (found == listeners().end()) {
      return;
    }
    listener = std::move(found->second);
    listeners().erase(found);
  }
}

// Only one window per class can be found. An empty title matches any remote title.
HWND findRemoteWindow(const std::string& className, const std::string& title) {
  std::string path = socketPathFor(className);
  std::optional<std::string> reply = exchange(path, "query");
  if (!reply || reply->rfind("ok ", 0) != 0) {
    return nullptr;
  }
  // Drops the leading "ok ".
  std::string remoteTitle = reply->substr(3);
  if (!title.empty() && remoteTitle != title) {
    return nullptr;
  }
  // The returned handle is a local record marked remote; its socketPath is what sendRemoteRequest
  // connects to.
  auto record = std::make_unique<PlatWindow>();
  record->className = className;
  record->title = remoteTitle;
  record->remote = true;
  record->socketPath = path;
  return adoptWindowRecord(std::move(record));
}

bool sendRemoteRequest(HWND remote, const std::string& request) {
  recordSystemCall("remote " + request);
  std::optional<std::string> reply = exchange(remote->socketPath, request);
  // True only for the bare reply "ok". A query, answered "ok <title>", returns false here.
  return reply && *reply == "ok";
}

void handleRemoteRequest(HWND window, std::string* request) {
  // Taking ownership first frees the string on every path.
  std::unique_ptr<std::string> owned(request);
  if (!owned) {
    return;
  }
  if (*owned == "foreground") {
    setForegroundWindow(window);
  } else if (*owned == "destroy") {
    destroyWindow(window);
  } else if (owned->rfind("show ", 0) == 0) {
    // atoi yields 0 for text that is not a number, so "show x" becomes SW_HIDE.
    showWindow(window, std::atoi(owned->c_str() + 5));
  }
}

}  // namespace plat::detail
