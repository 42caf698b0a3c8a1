// Networking: non-blocking TCP sockets with the event notifications the
// transport waits for (read, connect, close), an epoll readiness loop for
// servers, name resolution, the data link (is there a route to the outside,
// and over what kind of device), and HTTP GET for waking a cellular link.
//
// Sockets are real on both backends (tests talk to loopback peers). The data
// link is watched on rtnetlink by the real backend; the headless backend
// simulates it, and tests bring it up, take it down and pick its device type.
//
// Failures set a thread-local socket error with the Winsock code the system
// names (lastSocketError); nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace plat {

// Winsock error codes, as the transport reports and traces them.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The Winsock code of the calling thread's last failed socket call.
int lastSocketError();
void setLastSocketError(int code);

// Socket notifications, with the bit values of the system's event selection.
constexpr unsigned FD_READ = 0x01;
constexpr unsigned FD_WRITE = 0x02;
constexpr unsigned FD_CONNECT = 0x10;
constexpr unsigned FD_CLOSE = 0x20;

// A resolved IPv4 or IPv6 endpoint.
struct SocketAddress {
  alignas(8) unsigned char storage[128] = {};
  uint32_t length = 0;
  // "address:port" ("[address]:port" for IPv6).
  std::string text() const;
};

// True for dotted IPv4 text ("10.0.0.1").
bool isDottedAddress(const std::string& text);

// Resolves a host name or numeric address (IPv4 preferred). False with
// WSAHOST_NOT_FOUND (or WSATRY_AGAIN) when nothing is found.
bool resolveHost(const std::string& host, uint16_t port, SocketAddress* address);

// One TCP socket, non-blocking, closed with the object.
class TcpSocket {
public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // A fresh socket for the address family of `forAddress` with TCP_NODELAY on
  // (each acknowledgement and the request after it are two small writes:
  // Nagle's algorithm would hold the second for a delayed ACK) and TCP
  // keep-alive unless `keepAlive` is false (a short-lived loopback peer has
  // no use for it and saves the system call).
  bool open(const SocketAddress& forAddress, bool keepAlive = true);
  bool valid() const { return fd_ >= 0; }
  // The descriptor, as an identifier for SocketEvents and Poller.
  int id() const { return fd_; }

  // Starts connecting. True when connected at once; otherwise false with
  // WSAEWOULDBLOCK while the connection is under way (FD_CONNECT follows), or
  // another error when it failed.
  bool connect(const SocketAddress& address);
  // The pending error of the socket (SO_ERROR) as a Winsock code, 0 for none.
  int pendingError() const;

  // Bytes written (possibly fewer than asked), or -1 with the error set
  // (WSAEWOULDBLOCK when the send buffer is full). Never raises SIGPIPE.
  long send(const void* data, size_t length);
  // Writes everything, waiting up to `timeoutMs` in total for room. False with
  // the error set (WSAETIMEDOUT when the time ran out); `written` receives the
  // bytes handed to the system before that.
  bool sendAll(const void* data, size_t length, int timeoutMs, size_t* written = nullptr);
  // Bytes read; 0 at the end of the stream; -1 with the error set
  // (WSAEWOULDBLOCK when nothing is waiting).
  long receive(void* buffer, size_t length);

  void shutdownSend();
  void close();

  // Server side: a listening socket bound to `address` ("127.0.0.1", "::",
  // "0.0.0.0", ...) and `port` (0 picks a free one), address reuse on.
  bool listen(const std::string& address, uint16_t port, int backlog = 1024);
  // The next waiting connection, or an invalid socket (WSAEWOULDBLOCK when
  // none waits). `peer` receives the remote end's text. It has TCP_NODELAY on,
  // taken over from the listening socket.
  TcpSocket accept(std::string* peer = nullptr);
  uint16_t localPort() const;
  // Drops the connection with a reset instead of an orderly close.
  void abort();

private:
  explicit TcpSocket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The notifications of one selected socket and a kill signal another thread
// can raise: the socket event objects the transport's reader waits on.
// FD_CONNECT is reported once when a pending connect ends; FD_READ while data
// is waiting; FD_CLOSE (with its error) when the peer closed or reset.
class SocketEvents {
public:
  SocketEvents();
  ~SocketEvents();
  SocketEvents(const SocketEvents&) = delete;
  SocketEvents& operator=(const SocketEvents&) = delete;
  bool valid() const;

  // Watches `socket` (not owned) for the given FD_ bits; null stops watching.
  // `connecting` tells that a connect is under way (so writability means
  // FD_CONNECT).
  void select(const TcpSocket* socket, unsigned events, bool connecting);

  enum class Result { Events, Kill, Timeout, Failed };
  struct Fired {
    unsigned events = 0;
    int connectError = 0;  // Winsock code for FD_CONNECT
    int closeError = 0;    // Winsock code for FD_CLOSE (0: orderly)
  };
  // Waits for notifications or the kill signal; timeoutMs < 0 waits for ever.
  // The kill signal stays raised until clearKill. A select() from another
  // thread ends the wait early with Timeout, so the caller waits again on
  // the new selection.
  Result wait(int timeoutMs, Fired* fired);
  void kill();
  void clearKill();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// An epoll readiness loop over many sockets, for servers. Each socket carries
// a caller's tag. wake() (safe from any thread and from a signal handler
// installed by stopOnTermination) makes wait return.
class Poller {
public:
  Poller();
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;
  bool valid() const;

  static constexpr unsigned Readable = 1;
  static constexpr unsigned Writable = 2;
  static constexpr unsigned Hangup = 4;
  // With Readable and Writable: each is reported once when it begins (new
  // data, room to write again), not for as long as it lasts, so an owner
  // registers a socket once and never modifies it; it must then read until a
  // short read and write until the system takes less than it was given.
  static constexpr unsigned EdgeTriggered = 8;
  bool add(const TcpSocket& socket, unsigned interest, uint64_t tag);
  bool modify(const TcpSocket& socket, unsigned interest, uint64_t tag);
  // Closing a socket removes it too, unless a copy of its descriptor lives on
  // (a child between fork and exec): this is for a socket that stays open.
  void remove(const TcpSocket& socket);

  struct Ready {
    uint64_t tag;
    unsigned events;
  };
  // Ready sockets into `ready` (cleared first); false when woken or timed out
  // with nothing ready. timeoutMs < 0 waits for ever.
  bool wait(int timeoutMs, std::vector<Ready>* ready);
  void wake();
  // SIGTERM and SIGINT wake this poller and make terminationRequested true.
  // SIGPIPE is ignored. One poller per process may ask for this.
  void stopOnTermination();
  static bool terminationRequested();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Connection status values of the data link, with the system's numbers.
constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
constexpr DWORD CONNMGR_STATUS_DISCONNECTED = 0x20;
constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTION = 0x40;

// Network types, with the transport's numbers.
constexpr int NET_TYPE_OTHER = 1;
constexpr int NET_TYPE_USB = 2;
constexpr int NET_TYPE_CELLULAR = 3;

// The data link in place of a dial-up connection: "connected" while a default
// route exists. status() is read at any time; statusEvent() (a manual-reset
// kernel event, owned by the link) is set at every change of status and once
// when connect() is called, so a thread can wait for it among its others.
class DataLink {
public:
  DataLink();
  ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  // Starts watching. False when the watch cannot be set up.
  bool connect();
  // Stops watching; status() is then CONNMGR_STATUS_DISCONNECTED.
  void release();
  DWORD status() const;
  HANDLE statusEvent() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// The type of the device carrying the default route: a wwan device is
// cellular, a USB network gadget is NET_TYPE_USB, anything else (or no route)
// NET_TYPE_OTHER. `device` receives the interface name when there is one.
int networkType(std::string* device = nullptr);

// Headless only: the simulated data link shared by every DataLink of the
// process. It starts up with type NET_TYPE_OTHER. Changing it signals every
// watching link. The real backend ignores these.
void setSimulatedLinkUp(bool up);
void setSimulatedNetworkType(int type);

// HTTP GET of `url` with the given user agent and time-out, following no
// redirects. Up to `maxBytes` of the body go into `body` (when not null).
// Returns the HTTP status (> 0), or 0 with `error` set to a short text when
// nothing was answered.
long httpGet(const std::string& url, const std::string& agent, int timeoutMs, size_t maxBytes,
             std::string* body, std::string* error = nullptr);

}  // namespace plat
