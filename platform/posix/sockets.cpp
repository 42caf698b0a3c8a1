// Sockets, socket events and the epoll loop on POSIX.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/net.h"

namespace plat {
namespace {

// Each thread keeps its own last socket error, held as a WSA code.
thread_local int tlsSocketError = 0;

// EINPROGRESS and EAGAIN both become WSAEWOULDBLOCK, so a pending non-blocking connect looks like
// any other would-block. Any errno not listed becomes WSAEINVAL.
int winsockCode(int error) {
  switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAESHUTDOWN;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

void failWith(int error) { tlsSocketError = winsockCode(error); }

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setFlag(int fd, int level, int option, int value) {
  // A failed setsockopt is ignored.
  setsockopt(fd, level, option, &value, sizeof value);
}

// Empties an eventfd counter.
void drain(int fd) {
  uint64_t value;
  // Stops at the first short read; the eventfds here are non-blocking, and one read normally takes
  // the whole counter.
  while (read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
  }
}

void raise(int fd) {
  uint64_t one = 1;
  // A full counter already means "raised".
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
}

}  // namespace

int lastSocketError() { return tlsSocketError; }
void setLastSocketError(int code) { tlsSocketError = code; }

std::string SocketAddress::text() const {
  char host[INET6_ADDRSTRLEN] = {};
  auto* generic = reinterpret_cast<const sockaddr*>(storage);
  if (length == 0) return {};
  if (generic->sa_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(storage);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  auto* v6 = reinterpret_cast<const sockaddr_in6*>(storage);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

bool isDottedAddress(const std::string& text) {
  in_addr address;
  return !text.empty() && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool resolveHost(const std::string& host, uint16_t port, SocketAddress* address) {
  // 255 characters is the longest host name accepted; longer or empty names fail without a lookup.
  if (host.empty() || host.size() > 255) {
    tlsSocketError = WSAHOST_NOT_FOUND;
    return false;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (result != 0 || !found) {
    tlsSocketError = result == EAI_AGAIN ? WSATRY_AGAIN : WSAHOST_NOT_FOUND;
    return false;
  }
  const addrinfo* pick = found;
  // Prefers the first IPv4 result and otherwise keeps the first one returned.
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      pick = entry;
      break;
    }
  }
  *address = SocketAddress{};
  std::memcpy(address->storage, pick->ai_addr, pick->ai_addrlen);
  address->length = static_cast<uint32_t>(pick->ai_addrlen);
  freeaddrinfo(found);
  return true;
}

TcpSocket::~TcpSocket() { close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool TcpSocket::open(const SocketAddress& forAddress, bool keepAlive) {
  close();
  auto* generic = reinterpret_cast<const sockaddr*>(forAddress.storage);
  // An empty address defaults the family to IPv4. Every socket is non-blocking and has Nagle
  // turned off.
  int family = forAddress.length ? generic->sa_family : AF_INET;
  fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    failWith(errno);
    return false;
  }
  if (keepAlive) setFlag(fd_, SOL_SOCKET, SO_KEEPALIVE, 1);
  setFlag(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
  return true;
}

bool TcpSocket::connect(const SocketAddress& address) {
  if (fd_ < 0) {
    tlsSocketError = WSAENOTSOCK;
    return false;
  }
  // On the non-blocking socket this usually fails with WSAEWOULDBLOCK; completion is then learned
  // from pendingError or from an FD_CONNECT in SocketEvents.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(address.storage), address.length) == 0) return true;
  failWith(errno);
  return false;
}

int TcpSocket::pendingError() const {
  if (fd_ < 0) return WSAENOTSOCK;
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it, so a second call returns 0.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return winsockCode(errno);
  return winsockCode(error);
}

long TcpSocket::send(const void* data, size_t length) {
  if (fd_ < 0) {
    tlsSocketError = WSAENOTSOCK;
    return -1;
  }
  for (;;) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the error comes back as EPIPE and is
    // mapped to WSAESHUTDOWN.
    ssize_t written = ::send(fd_, data, length, MSG_NOSIGNAL);
    if (written >= 0) return static_cast<long>(written);
    if (errno == EINTR) continue;
    failWith(errno);
    return -1;
  }
}

bool TcpSocket::sendAll(const void* data, size_t length, int timeoutMs, size_t* written) {
  auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  // One deadline covers the whole call: with a 500 ms timeout and 300 ms already spent, the next
  // poll waits at most 200 ms.
  int64_t deadline = nowMs() + timeoutMs;
  bool ok = true;
  while (done < length) {
    long result = send(bytes + done, length - done);
    if (result > 0) {
      done += static_cast<size_t>(result);
      continue;
    }
    // Only would-block, or a zero-byte send, leads to waiting for the socket to become writable;
    // any other error stops at once.
    if (result < 0 && tlsSocketError != WSAEWOULDBLOCK) {
      ok = false;
      break;
    }
    int64_t left = deadline - nowMs();
    if (left <= 0) {
      tlsSocketError = WSAETIMEDOUT;
      ok = false;
      break;
    }
    pollfd entry{fd_, POLLOUT, 0};
    if (poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      failWith(errno);
      ok = false;
      break;
    }
  }
  // Set on failure too, so the caller knows how much was sent before the error or timeout.
  if (written) *written = done;
  return ok;
}

long TcpSocket::receive(void* buffer, size_t length) {
  if (fd_ < 0) {
    tlsSocketError = WSAENOTSOCK;
    return -1;
  }
  for (;;) {
    // Returns 0 at the end of the stream and WSAEWOULDBLOCK when nothing is waiting.
    ssize_t got = ::recv(fd_, buffer, length, 0);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    failWith(errno);
    return -1;
  }
}

void TcpSocket::shutdownSend() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpSocket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void TcpSocket::abort() {
  if (fd_ < 0) return;
  // Zero linger makes close drop any unsent data and reset the connection instead of closing it
  // gracefully.
  linger option{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  close();
}

bool TcpSocket::listen(const std::string& address, uint16_t port, int backlog) {
  close();
  SocketAddress where;
  if (!resolveHost(address, port, &where)) return false;
  if (!open(where)) return false;
  // Set before bind so the port can be bound again while old connections on it are still closing.
  setFlag(fd_, SOL_SOCKET, SO_REUSEADDR, 1);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(where.storage), where.length) != 0 ||
      ::listen(fd_, backlog) != 0) {
    failWith(errno);
    close();
    return false;
  }
  return true;
}

TcpSocket TcpSocket::accept(std::string* peer) {
  sockaddr_storage remote{};
  socklen_t length = sizeof remote;
  // The listener is non-blocking, so with no connection pending this fails with WSAEWOULDBLOCK and
  // returns an invalid socket.
  int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    failWith(errno);
    return TcpSocket();
  }
  // TCP_NODELAY comes from the listener, which open() gave it.
  if (peer) {
    SocketAddress address;
    std::memcpy(address.storage, &remote, length);
    address.length = length;
    *peer = address.text();
  }
  return TcpSocket(fd);
}

uint16_t TcpSocket::localPort() const {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  // 0 on any failure; after listening on port 0 this gives the port the system chose.
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
}

// --- socket events -------------------------------------------------------

struct SocketEvents::State {
  // Raised by kill() and left raised until clearKill(), so every wait returns Kill until then.
  int killFd = -1;
  int reselectFd = -1;  // wakes a waiter so it picks up a new selection
  std::mutex mutex;  // guards the selection against a concurrent select()
  int fd = -1;
  unsigned events = 0;
  bool connecting = false;
};

// If either eventfd cannot be created, valid() reports false.
SocketEvents::SocketEvents() : state_(std::make_unique<State>()) {
  state_->killFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state_->reselectFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SocketEvents::~SocketEvents() {
  if (state_->killFd >= 0) ::close(state_->killFd);
  if (state_->reselectFd >= 0) ::close(state_->reselectFd);
}

bool SocketEvents::valid() const { return state_->killFd >= 0 && state_->reselectFd >= 0; }

void SocketEvents::select(const TcpSocket* socket, unsigned events, bool connecting) {
  // The mutex lets select run while another thread waits; raising reselectFd makes that wait
  // return so it reads the new selection.
  std::lock_guard lock(state_->mutex);
  state_->fd = socket ? socket->id() : -1;
  state_->events = socket ? events : 0;
  state_->connecting = connecting;
  raise(state_->reselectFd);
}

void SocketEvents::kill() { raise(state_->killFd); }
void SocketEvents::clearKill() { drain(state_->killFd); }

SocketEvents::Result SocketEvents::wait(int timeoutMs, Fired* fired) {
  *fired = Fired{};
  int fd;
  unsigned events;
  bool connecting;
  {
    std::lock_guard lock(state_->mutex);
    // The selection is copied under the lock and poll runs without holding it, so select() is
    // never blocked by a waiter.
    fd = state_->fd;
    events = state_->events;
    connecting = state_->connecting;
  }
  // poll ignores an entry with a negative fd, so with no socket selected this waits only for kill
  // or reselect.
  pollfd entries[3] = {{state_->killFd, POLLIN, 0}, {fd, 0, 0}, {state_->reselectFd, POLLIN, 0}};
  if (fd >= 0) {
    // While connecting, only writability is watched, and reads are not watched until the connect
    // has completed.
    if (connecting && (events & FD_CONNECT)) entries[1].events |= POLLOUT;
    else if (events & (FD_READ | FD_CLOSE)) entries[1].events |= POLLIN;
  }
  int count = poll(entries, 3, timeoutMs);
  if (count < 0) {
    // An interrupted poll is reported as a timeout so the caller simply waits again.
    if (errno == EINTR) return Result::Timeout;
    failWith(errno);
    return Result::Failed;
  }
  // The checks run in a fixed order, kill then reselect then socket, and one call reports at most
  // one kind of event.
  if (entries[0].revents & POLLIN) return Result::Kill;
  if (entries[2].revents & POLLIN) {
    // The selection changed while we waited: the caller waits again.
    drain(state_->reselectFd);
    return Result::Timeout;
  }
  if (count == 0) return Result::Timeout;
  short revents = entries[1].revents;
  if (revents & POLLNVAL) {
    tlsSocketError = WSAENOTSOCK;
    return Result::Failed;
  }
  if (connecting && (events & FD_CONNECT) && (revents & (POLLOUT | POLLERR | POLLHUP))) {
    fired->events = FD_CONNECT;
    int error = 0;
    socklen_t length = sizeof error;
    // The socket's own connect result; 0 becomes 0 and a refusal becomes WSAECONNREFUSED.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    fired->connectError = winsockCode(error);
    std::lock_guard lock(state_->mutex);
    // Connecting is cleared only if the selection still names this socket, so a newer select is
    // not overwritten.
    if (state_->fd == fd) state_->connecting = false;
    return Result::Events;
  }
  if (revents & (POLLIN | POLLERR | POLLHUP)) {
    // Data waiting is a read; the end of the stream or an error with nothing
    // left to read is a close.
    char probe;
    ssize_t peeked = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) {
      fired->events = FD_READ & events;
    } else if (peeked == 0) {
      fired->events = FD_CLOSE & events;
    } else if (errno == EAGAIN || errno == EINTR) {
      return Result::Timeout;
    } else {
      fired->events = FD_CLOSE & events;
      fired->closeError = winsockCode(errno);
    }
    // Events the caller did not select are dropped and the call counts as a timeout.
    if (fired->events == 0) return Result::Timeout;
    return Result::Events;
  }
  return Result::Timeout;
}

// --- epoll loop ----------------------------------------------------------

namespace {
// Shared with the signal handler, hence atomics; it holds the wake eventfd of the poller that last
// called stopOnTermination.
std::atomic<int> terminationFd{-1};
std::atomic<bool> terminationSeen{false};

// Does only an atomic store and an eventfd write, both allowed inside a signal handler.
void onTermination(int) {
  terminationSeen.store(true);
  int fd = terminationFd.load();
  if (fd >= 0) raise(fd);
}

uint32_t epollMask(unsigned interest) {
  // EPOLLRDHUP is always requested, so a peer that half-closes shows up as Hangup even without
  // Readable interest.
  uint32_t mask = EPOLLRDHUP;
  if (interest & Poller::Readable) mask |= EPOLLIN;
  if (interest & Poller::Writable) mask |= EPOLLOUT;
  if (interest & Poller::EdgeTriggered) mask |= EPOLLET;
  return mask;
}
}  // namespace

struct Poller::State {
  int epollFd = -1;
  int wakeFd = -1;
  // Up to 256 events per wait; any more stay ready for the next wait.
  std::vector<epoll_event> events = std::vector<epoll_event>(256);
};

// This tag is reserved for the wake eventfd; a socket added with the all-ones tag would be taken
// for a wake and dropped.
static constexpr uint64_t kWakeTag = ~uint64_t{0};

Poller::Poller() : state_(std::make_unique<State>()) {
  state_->epollFd = epoll_create1(EPOLL_CLOEXEC);
  state_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state_->epollFd >= 0 && state_->wakeFd >= 0) {
    epoll_event entry{};
    entry.events = EPOLLIN;
    entry.data.u64 = kWakeTag;
    epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, state_->wakeFd, &entry);
  }
}

Poller::~Poller() {
  int expected = state_->wakeFd;
  // Clears the signal target only if it is still this poller's eventfd, so another poller that
  // took over keeps it.
  terminationFd.compare_exchange_strong(expected, -1);
  if (state_->epollFd >= 0) ::close(state_->epollFd);
  if (state_->wakeFd >= 0) ::close(state_->wakeFd);
}

bool Poller::valid() const { return state_->epollFd >= 0 && state_->wakeFd >= 0; }

bool Poller::add(const TcpSocket& socket, unsigned interest, uint64_t tag) {
  epoll_event entry{};
  entry.events = epollMask(interest);
  entry.data.u64 = tag;
  if (epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, socket.id(), &entry) != 0) {
    failWith(errno);
    return false;
  }
  return true;
}

bool Poller::modify(const TcpSocket& socket, unsigned interest, uint64_t tag) {
  epoll_event entry{};
  entry.events = epollMask(interest);
  entry.data.u64 = tag;
  if (epoll_ctl(state_->epollFd, EPOLL_CTL_MOD, socket.id(), &entry) != 0) {
    failWith(errno);
    return false;
  }
  return true;
}

void Poller::remove(const TcpSocket& socket) {
  if (socket.valid()) epoll_ctl(state_->epollFd, EPOLL_CTL_DEL, socket.id(), nullptr);
}

// Returns false on timeout, on error, or when only a wake arrived; an interrupt leaves the last
// socket error unchanged.
bool Poller::wait(int timeoutMs, std::vector<Ready>* ready) {
  ready->clear();
  int count = epoll_wait(state_->epollFd, state_->events.data(), static_cast<int>(state_->events.size()), timeoutMs);
  if (count < 0) {
    if (errno != EINTR) failWith(errno);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const epoll_event& entry = state_->events[static_cast<size_t>(i)];
    if (entry.data.u64 == kWakeTag) {
      drain(state_->wakeFd);
      continue;
    }
    unsigned events = 0;
    if (entry.events & EPOLLIN) events |= Readable;
    if (entry.events & EPOLLOUT) events |= Writable;
    if (entry.events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) events |= Hangup;
    ready->push_back({entry.data.u64, events});
  }
  return !ready->empty();
}

void Poller::wake() { raise(state_->wakeFd); }

void Poller::stopOnTermination() {
  // SIGTERM and SIGINT then wake this poller's wait. SIGPIPE is ignored process-wide, and a later
  // call on another poller moves the target to that one.
  terminationFd.store(state_->wakeFd);
  struct sigaction action{};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Stays true once either signal has arrived; nothing here resets it.
bool Poller::terminationRequested() { return terminationSeen.load(); }

}  // namespace plat
