// The client's three threads and its connection policy: bringing the data
// link up and watching it, connecting, reading, writing one message at a
// time, and reconnecting in a fixed order of connection types and hosts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "net/NetPackage.h"
#include "net/Protocol.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "transport/CNetClient3.h"
#include "transport/CNetClient3State.h"
#include "transport/TraceRedactor.h"

namespace {

// The main thread's wait ends after this long even when nothing is signalled. The timeout case
// then either polls the link status or hands the tick to the packet layer's OnTimer.
constexpr DWORD kMainWaitMs = 30000;
// The reconnect delay after a socket failure. The main thread passes it to ReConnect for the
// reconnect event, and the timeout case passes it when the polled link is found down.
constexpr DWORD kSocketFailureDelayMs = 500;
// The most one ReadData call takes from the socket. Its buffer is one byte larger and zero-filled,
// so the bytes read are always followed by a zero.
constexpr uint32_t kReadSize = 2500;
// The limit each write to the socket gets in SendSocket. A write that has not finished by then
// fails the connection.
constexpr int kWriteWaitMs = 2000;
// The HTTP time-out used by BrowseInet and by the reachability check for the docking link.
// BrowseInet reads at most kBrowseBytes of the page, while the check reads no body at all.
constexpr int kBrowseTimeoutMs = 5000;
constexpr size_t kBrowseBytes = 3200;
const char kAgent[] = "Mozila/1.0";

// Maps a link status value to the trace text its case gives. Any other value, including one with
// several bits set, gets the default text. CheckConnManagerStatus is its only caller here.
const char* statusText(DWORD status) {
  switch (status) {
    case 0x10: return "ConnMngrStatus: Successfully connected with Connection Manager.";
    case 0x20: return "ConnMngrStatus: The connection has been disconnected.";
    case 0x21: return "ConnMngrStatus: The connection failed and cannot be reestablished.";
    case 0x22: return "ConnMngrStatus: The user aborted the connection.";
    case 0x23: return "ConnMngrStatus: The connection can be made, but the connection itself is disabled.";
    case 0x24: return "ConnMngrStatus: No path to the destination could be found.";
    case 0x25: return "ConnMngrStatus: A path to the destination exists but is not presently available.";
    case 0x26:
      return "ConnMngrStatus: A voice call is in progress and is using resources that this connection requires.";
    case 0x40: return "ConnMngrStatus: The device is attempting to connect.";
    case 0x41: return "ConnMngrStatus: Another client is using resources that this connection requires.";
    case 0x42:
      return "ConnMngrStatus: The device is waiting for a task with a higher priority to connect to the network "
             "before connecting to the same network.";
    case 0x80: return "ConnMngrStatus: The connection is being brought down.";
    case 0x81: return "ConnMngrStatus: The device is aborting the connection attempt.";
    default: return "ConnMngrStatus: The status is unknown.";
  }
}

// Returns null for codes not in the table. GetSockError then traces the number itself.
const char* socketErrorText(int code) {
  switch (code) {
    case 10004: return "WSAEINTR: Interrupted function call.";
    case 10009: return "WSAEBADF: Bad file descriptor.";
    case 10013: return "WSEACCES: Permission denied.";
    case 10014: return "WSAEFAULT: Bad address.";
    case 10022: return "WSAEINVAL: Invalid argument.";
    case 10024: return "WSAEMFILE: Too many open files.";
    case 10035: return "WSAEWOULDBLOCK: Resource temporarily unavailable.";
    case 10036: return "WSAEINPROGRESS: Operation now in progress.";
    case 10037: return "WSAEALREADY: Operation already in progress.";
    case 10038: return "WSAENOTSOCK: Socket operation on nonsocket.";
    case 10039: return "WSAEDESTADDRREQ: Destination address required.";
    case 10040: return "WSAEMSGSIZE: Message too long.";
    case 10041: return "WSAEPROTOTYPE: Protocol wrong type for socket.";
    case 10042: return "WSAENOPROTOOPT: Bad protocol option.";
    case 10043: return "WSAEPROTONOSUPPORT: Protocol not supported.";
    case 10044: return "WSAESOCKTNOSUPPORT: Socket type not supported.";
    case 10045: return "WSAEOPNOTSUPP: Operation not supported.";
    case 10046: return "WSAEPFNOSUPPORT: Protocol family not supported.";
    case 10047: return "WSAEAFNOSUPPORT: Address family not supported by protocol family.";
    case 10048: return "WSAEADDRINUSE: Address already in use.";
    case 10049: return "WSAEADDRNOTAVAIL: Cannot assign requested address.";
    case 10050: return "WSAENETDOWN: Network is down.";
    case 10051: return "WSAENETUNREACH: Network is unreachable.";
    case 10052: return "WSAENETRESET: Network dropped connection on reset.";
    case 10053: return "WSAECONNABORTED: Software caused connection abort.";
    case 10054: return "WSAECONNRESET: Connection reset by peer.";
    case 10055: return "WSAENOBUFS: No buffer space available.";
    case 10056: return "WSAEISCONN: Socket is already connected.";
    case 10057: return "WSAENOTCONN: Socket is not connected.";
    case 10058: return "WSAESHUTDOWN: Cannot send after socket shutdown.";
    case 10059: return "WSAETOOMANYREFS: Too many references.";
    case 10060: return "WSAETIMEDOUT: Connection timed out.";
    case 10061: return "WSAECONNREFUSED: Connection refused.";
    case 10062: return "WSAELOOP: Cannot translate name.";
    case 10063: return "WSAENAMETOOLONG: Name too long.";
    case 10064: return "WSAEHOSTDOWN: Host is down.";
    case 10065: return "WSAEHOSTUNREACH: No route to host.";
    case 10091: return "WSASYSNOTREADY: Network subsystem is unavailable.";
    case 10092: return "WSAVERNOTSUPPORTED: Winsock.dll version out of range.";
    case 10093: return "WSANOTINITIALISED: Successful WSAStartup not yet performed.";
    case 10101: return "WSAEDISCON: Graceful shutdown in progress.";
    case 11001: return "WSAHOST_NOT_FOUND: Host not found.";
    case 11002: return "WSATRY_AGAIN: Nonauthoritative host not found.";
    case 11003: return "WSANO_RECOVERY: This is a nonrecoverable error.";
    case 11004: return "WSANO_DATA: Valid name, no data record of requested type.";
    default: return nullptr;
  }
}

}  // namespace

// ---- main thread -----------------------------------------------------------

DWORD CNetClient3::MainThreadProc() {
  // Builds the handle array again on every pass, because statusSlot changes as AutoConnect and
  // ReConnect move between the connect event and the link's status event. A store to it takes
  // effect at the next wait.
  State& s = *state_;
  s.mainThreadId.store(plat::currentThreadId());
  while (!s.exitMain.load()) {
    HANDLE handles[6] = {s.connectEvent.get(), s.closeEvent.get(),         s.reconnectEvent.get(),
                         s.exitEvent.get(),    s.statusSlot.load(),         s.autoConnectEvent.get()};
    // Wakes on any one handle. The result names the signalled handle with the lowest index, so a
    // close or reconnect signalled together with the slot event is handled first.
    DWORD result = plat::waitForMultipleObjects(6, handles, false, kMainWaitMs);
    // Checked right after the wait, so a signal raised while shutting down is not acted on once
    // the exit flag is set.
    if (s.exitMain.load()) break;
    switch (result) {
      // Each event is reset before its handler runs. A new signal raised during the handling
      // therefore stays set for the next wait.
      case WAIT_OBJECT_0 + 0:
        plat::resetEvent(handles[0]);
        Connect();
        break;
      case WAIT_OBJECT_0 + 1:
        plat::resetEvent(handles[1]);
        Close(false);
        break;
      case WAIT_OBJECT_0 + 2:
        plat::resetEvent(handles[2]);
        // The reconnect event comes from GetSockError with reconnect set, or from ReConnect itself
        // when a host is empty. nextAttempt true moves on to the next connection type or host.
        ReConnect(kSocketFailureDelayMs, true);
        break;
      case WAIT_OBJECT_0 + 3:
        plat::resetEvent(handles[3]);
        s.exitMain.store(true);
        break;
      case WAIT_OBJECT_0 + 4: {
        plat::resetEvent(handles[4]);
        if (handles[4] == s.connectEvent.get()) {
          // The slot holds the connect event while no link is watched.
          Connect();
          break;
        }
        // Tested by bits. Every value with 0x20 set is one of the table's disconnected or failed
        // texts; for example, 0x21 gives the "Connection lost" trace. Values with 0x40 set are
        // waiting states, and exactly 0x10 is connected.
        DWORD status = s.link.status();
        CheckConnManagerStatus(status, true);
        if (status & 0x20) {
          NetClientTrace(status == 0x20 ? "Connection status changed: No connection!!! (Disconnected)"
                                        : "Connection status changed: No connection!!!(Connection lost)",
                         false);
          if (GetConnectionState() != StateClosed) {
            SetConnectionState(StateNotConnected);
            // Losing the link while a login is pending sets the count to its limit. ReConnect then
            // gives up and delivers ErrGivenUp instead of trying again.
            if (s.layer.IsLoginPending()) s.reconCount.store(s.maxReconCount.load());
            ReConnect(s.reconnectDelay.load(), false);
          }
        } else if (status == 0x10) {
          NetClientTrace("Connection status changed: Connected!!!", false);
          s.connectInProgress.store(false);
          enNETTYPE type = GetNetworkType();
          // A cellular link browses the page once per round. ReConnect clears pageBrowsed when a
          // host change brings the count to 1.
          if (type == NetTypeCellular && !s.pageBrowsed.load()) BrowseInet();
          // On a docking link with a login pending, an HTTP GET must succeed first. A failure is
          // traced with the time-out code, whatever the error was, and gives up the same way as a
          // lost link.
          if (type == NetTypeActiveSync && s.layer.IsLoginPending()) {
            std::string url = s.params.browseUrl;
            if (plat::isDottedAddress(url)) url = "http://" + url + "/";
            std::string error;
            if (plat::httpGet(url, kAgent, kBrowseTimeoutMs, 0, nullptr, &error) == 0) {
              char text[160];
              std::snprintf(text, sizeof text, "InternetCheckConnection error, code=%d", plat::WSAETIMEDOUT);
              NetClientTrace(text, false);
              s.reconCount.store(s.maxReconCount.load());
              ReConnect(s.reconnectDelay.load(), false);
              break;
            }
            NetClientTrace("InternetCheckConnection OK", false);
          }
          // With the socket already connected, the link coming up means the client is usable
          // again. Without a socket, the link coming up starts the socket connection.
          if (s.tcpConnected.load()) {
            ZeroReconCount();
            // A type of -1, which means none chosen yet, becomes the plain connection.
            if (s.layer.GetConnectionType() < 0) s.layer.SetConnectionType(0);
            SetConnectionState(StateLoggedIn);
            int32_t waiting = s.layer.OutputStore().GetCount();
            if (waiting > 0) {
              char text[64];
              std::snprintf(text, sizeof text, "Message in Send queue =%d", waiting);
              NetClientTrace(text, false);
              // Messages already queued get send tokens. With nothing queued, a keep-alive is sent
              // instead.
              TopUpSendTokens();
            } else {
              SendKeepAlive();
            }
          } else {
            Connect();
          }
        } else if (status & 0x40) {
          NetClientTrace("Connection status changed: Waiting for Connection", false);
        }
        break;
      }
      case WAIT_OBJECT_0 + 5:
        plat::resetEvent(handles[5]);
        AutoConnect();
        break;
      case WAIT_TIMEOUT: {
        // An attempt in progress reports its own result through FD_CONNECT or GetSockError, so the
        // timer does nothing meanwhile.
        if (s.connectInProgress.load()) break;
        DWORD status = s.link.status();
        CheckConnManagerStatus(status, false);
        // Only when the slot holds a link's status event is a link being watched. With the connect
        // event in the slot, a down status is not acted on.
        bool watching = s.statusSlot.load() != s.connectEvent.get();
        if (watching && (status & 0x20) && GetConnectionState() != StateClosed) {
          SetConnectionState(StateNotConnected);
          ReConnect(kSocketFailureDelayMs, false);
        } else {
          // When the link has not been found down, the tick goes to the packet layer's OnTimer.
          s.layer.OnTimer();
        }
        break;
      }
      default:
        // A handle went away under the wait (Close): look at the exit flag.
        plat::sleep(10);
        break;
    }
  }
  NetClientTrace("Main Thread exited !", false);
  return 0;
}

// Moves the slot to the connect event before releasing the link, so the main wait never watches
// the event of a released link. On success the slot gets the new link's status event, and its
// "connected" status later drives Connect.
bool CNetClient3::AutoConnect() {
  State& s = *state_;
  s.statusSlot.store(s.connectEvent.get());
  s.connectInProgress.store(true);
  s.link.release();
  if (!s.link.connect()) {
    // On failure the slot keeps the connect event, and nothing here retries.
    s.connectInProgress.store(false);
    NetClientTrace("Could not configure connection with ConnectionManager", false);
    return false;
  }
  s.statusSlot.store(s.link.statusEvent());
  NetClientTrace("Connecting to - default route", false);
  return true;
}

void CNetClient3::CheckConnManagerStatus(DWORD status, bool trace) {
  // Only traces. The timeout poll passes false, so periodic polls leave no trace.
  if (trace) NetClientTrace(statusText(status), false);
}

// Order matters: a network thread that has ended is restarted, the host is resolved, the packet
// layer starts a new connection, and the socket is opened under the socket lock. Then the network
// thread resumes, the non-blocking connect begins, and the socket's read, connect and close
// notifications are selected last.
bool CNetClient3::Connect() {
  State& s = *state_;
  if (GetConnectionState() == StateClosed) return false;
  if (s.layer.GetConnectionType() < 0) s.layer.SetConnectionType(0);

  {
    // The lifecycle lock keeps this restart from interleaving with Close setting the exit flags. A
    // network thread that ended after a kill or a failed wait is started again with its exit flag
    // and kill signal cleared.
    std::lock_guard lock(s.lifecycleLock);
    if (s.exitMain.load()) return false;
    DWORD code = 0;
    // A running thread reports STILL_ACTIVE, so only a thread that has ended is replaced.
    if (s.netThread && plat::exitCodeThread(s.netThread.get(), &code) && code != plat::STILL_ACTIVE) {
      s.exitNet.store(false);
      s.netEvents.clearKill();
      s.netThread = KernelHandle(StartThread(&CNetClient3::NetEventThread));
    }
  }
  NetClientTrace("WSAStartup 2.0 complete successfully", false);

  std::string host = s.currentHost.load();
  int32_t type = s.layer.GetConnectionType();
  // Only the tunnel type uses tunnelPort; the plain and POST types use gamePort. With the
  // defaults, type 1 connects to port 80, and types 0 and 2 connect to 800.
  uint16_t port = type == CPacketLayer::ConnectionTunnel ? s.tunnelPort : s.gamePort;
  plat::SocketAddress address;
  // A failed lookup does not stop the socket from being opened. Further down it is reported as
  // WSAHOST_NOT_FOUND with reconnect set, and the main thread's reconnect event then moves on to
  // the next attempt.
  bool resolved = plat::resolveHost(host, port, &address);
  char text[400];
  if (!plat::isDottedAddress(host)) {
    if (resolved) {
      std::snprintf(text, sizeof text, "gethostbyname return host = %.255s", host.c_str());
      NetClientTrace(text, false);
    } else {
      GetSockError(false, 0);
      NetClientTrace("gethostbyname return NULL", false);
    }
  }
  // The layer gets the host and starts its new connection before the socket exists, so nothing
  // from the previous stream is attributed to this one.
  s.layer.SetHost(host);
  s.layer.NewConnection();
  {
    std::lock_guard lock(s.socketLock);
    // The old socket's notifications are stopped before it is replaced.
    s.netEvents.select(nullptr, 0, false);
    s.tcpConnected.store(false);
    // A new stream: the network thread drops what it kept of the old one.
    ++s.socketGeneration;
    // An open failure is reported without a reconnect request and ends this attempt.
    if (!s.socket.open(address)) {
      int error = plat::lastSocketError();
      s.socket.close();
      GetSockError(false, error);
      return false;
    }
  }
  // Resumed after the socket is open and before the connect begins, so the network thread is
  // waiting by the time FD_CONNECT can arrive.
  ResumeNetThread();
  std::snprintf(text, sizeof text, "Connecting to HOST: %.255s PORT: %d conntype=%d....", host.c_str(), port, type);
  NetClientTrace(text, false);
  // While this flag is set, ReConnect with nextAttempt and the timeout poll both stand back.
  // FD_CONNECT and GetSockError clear it.
  s.connectInProgress.store(true);
  if (!resolved) {
    GetSockError(true, plat::WSAHOST_NOT_FOUND);
    return false;
  }
  std::lock_guard lock(s.socketLock);
  // A non-blocking connect normally reports WSAEWOULDBLOCK. Its completion arrives as FD_CONNECT
  // on the network thread.
  if (!s.socket.connect(address) && plat::lastSocketError() != plat::WSAEWOULDBLOCK) {
    int error = plat::lastSocketError();
    GetSockError(true, error);
    return false;
  }
  NetClientTrace("WSAConnect complete successfully.", false);
  s.netEvents.select(&s.socket, plat::FD_READ | plat::FD_CONNECT | plat::FD_CLOSE, true);
  return true;
}

// Returns at once when closed or disconnecting. Otherwise there are three paths: give up at the
// count limit; with nextAttempt false, bring the link down and up again; with nextAttempt true,
// step through the connection types and hosts, then signal the connect event after the delay.
void CNetClient3::ReConnect(DWORD delayMs, bool nextAttempt) {
  State& s = *state_;
  int32_t current = GetConnectionState();
  if (current == StateClosed || current == StateDisconnecting) return;
  char text[160];
  std::snprintf(text, sizeof text, "Reconnecting... Reconnect Count=%u, Attempt Count=%u", s.reconCount.load(),
                s.attemptCount.load());
  NetClientTrace(text, false);

  // The give-up path: with the default limit of 5, reaching a count of 5 gives up. The socket is
  // shut only if it is still considered up, and ErrGivenUp reaches the handler once, until the
  // send thread re-arms it.
  if (s.reconCount.load() >= s.maxReconCount.load()) {
    if (current != StateNotConnected) ShutDown();
    NetClientTrace("ReconCount=MAXRECONCOUNT Set to Application Connection Refused ...", false);
    if (!s.giveUpReported.exchange(true)) {
      // The send sequence at the give-up. The send thread compares it to tell a message queued
      // later from an older token.
      s.giveUpSequence.store(s.sendSequence.load());
      NetPackage package;
      SetError(&package, netproto::ErrGivenUp);
      DeliverPackage(package);
    }
    return;
  }
  // The link path. The slot moves to the connect event before the link is released. The count
  // rises only after the pause, and the pause is skipped entirely when the client closes.
  if (!nextAttempt) {
    s.statusSlot.store(s.connectEvent.get());
    s.link.release();
    if (!PauseUnlessClosing(delayMs)) return;
    IncreaseReconCount();
    plat::setEvent(s.autoConnectEvent.get());
    return;
  }
  // A connect still pending will report its own outcome, so no second one is started.
  if (s.connectInProgress.load()) return;
  // A type that worked before is kept and every failure counts. Otherwise the types cycle per
  // host: attempts 1 and 2 use types 1 and 2 on the same host, and attempt 3 returns to type 0 on
  // the next host and counts once. For example, plain fails on host A, then tunnel on A, then POST
  // on A, then plain on B.
  uint32_t attempt = ++s.attemptCount;
  if (s.lastGoodType.load() >= 0) {
    s.layer.SetConnectionType(s.lastGoodType.load());
    IncreaseReconCount();
  } else if (attempt < 3) {
    s.layer.SetConnectionType(static_cast<int32_t>(attempt));
  } else {
    s.layer.SetConnectionType(0);
    s.attemptCount.store(0);
    const char* host = GetNextHostName();
    IncreaseReconCount();
    if (!host) {
      NetClientTrace("GetNextHostName() return NULL", false);
      // An empty host entry sets the attempt back to 2, so the re-signalled reconnect reaches
      // attempt 3 again and asks for the following host. The count has already risen, so a run of
      // empty entries still ends at the limit.
      s.attemptCount.store(2);
      plat::setEvent(s.reconnectEvent.get());
      return;
    }
    s.currentHost.store(host);
    // The first host change since the count was zeroed also releases the link and re-arms
    // browsing. After the reconnect delay it sets the auto-connect event, and the connect event
    // below is set as well.
    if (s.reconCount.load() == 1) {
      s.statusSlot.store(s.connectEvent.get());
      s.pageBrowsed.store(false);
      s.link.release();
      if (!PauseUnlessClosing(s.reconnectDelay.load())) return;
      plat::setEvent(s.autoConnectEvent.get());
    }
  }
  // The socket is shut only when it is still considered up. The pause below runs on the calling
  // thread, usually the main thread.
  if (GetConnectionState() != StateNotConnected) ShutDown();
  if (!PauseUnlessClosing(delayMs)) return;
  plat::setEvent(s.connectEvent.get());
}

bool CNetClient3::PauseUnlessClosing(DWORD milliseconds) {
  // In short steps, so that Close (and the destructor waiting for this
  // thread) never waits for a whole reconnect delay.
  constexpr DWORD kStepMs = 50;
  State& s = *state_;
  while (milliseconds > 0 && !s.exitMain.load()) {
    DWORD step = std::min(milliseconds, kStepMs);
    plat::sleep(step);
    milliseconds -= step;
  }
  // Callers take false to mean that they must signal nothing more.
  return !s.exitMain.load();
}

// The index is incremented before use, so starting from 0 the calls return entries 1, 2 and 3 in
// turn. The fourth call wraps around to entry 0.
const char* CNetClient3::GetNextHostName() {
  State& s = *state_;
  uint32_t index = ++s.hostIndex;
  // A wrap costs one more count and one reconnect delay, on top of the count ReConnect adds for
  // the host change. Each of the four params fields must point at a string.
  if (index > 3) {
    s.hostIndex.store(0);
    index = 0;
    IncreaseReconCount();
    PauseUnlessClosing(s.reconnectDelay.load());
  }
  const char* hosts[4] = {s.params.dns, s.params.ip, s.params.defaultDns, s.params.defaultIp};
  return *hosts[index] ? hosts[index] : nullptr;
}

// Order matters: the layer's connection state is reset, tcpConnected is cleared, and the socket is
// closed under the lock. Then the state becomes not connected, the outstanding direct request is
// dropped, one acknowledgement token is returned, and the network thread is asked to park.
void CNetClient3::ShutDown() {
  State& s = *state_;
  s.layer.NewConnection();
  s.tcpConnected.store(false);
  {
    std::lock_guard lock(s.socketLock);
    s.netEvents.select(nullptr, 0, false);
    s.socket.shutdownSend();
    s.socket.close();
  }
  NetClientTrace("Socket shutdown", false);
  SetConnectionState(StateNotConnected);
  // A send thread waiting for the acknowledgement token of the dead
  // connection goes on to its not-connected branch; a request written on it
  // by Send will not be answered there either.
  s.directOutstanding.store(false);
  plat::releaseSemaphore(s.ackSemaphore.get(), 1);
  SuspendNetThread();
}

// Suspension is a request the network-event thread honours between two
// waits, never in the middle of handling a read.
void CNetClient3::SuspendNetThread() {
  // The flag is set before the event is reset. The thread tests the flag at the top of its loop,
  // so a resume that comes in between leaves the flag clear and the event set.
  state_->netPaused.store(true);
  plat::resetEvent(state_->resumeNetEvent.get());
}

void CNetClient3::ResumeNetThread() {
  state_->netPaused.store(false);
  plat::setEvent(state_->resumeNetEvent.get());
}

uint32_t CNetClient3::GetReconCount() { return state_->reconCount.load(); }
uint32_t CNetClient3::IncreaseReconCount() { return ++state_->reconCount; }
void CNetClient3::ZeroReconCount() { state_->reconCount.store(0); }

// A code of 0 means the last socket error. The call always clears connectInProgress and
// tcpConnected, so the main thread's timeout poll and ReConnect may act again.
void CNetClient3::GetSockError(bool reconnect, int32_t code) {
  State& s = *state_;
  if (code == 0) code = plat::lastSocketError();
  const char* text = socketErrorText(code);
  char unknown[64];
  if (!text) {
    std::snprintf(unknown, sizeof unknown, "Unknown socket error: %d", code);
    text = unknown;
  }
  NetClientTrace(text, false);
  s.connectInProgress.store(false);
  s.tcpConnected.store(false);
  // The socket is dead: stop its notifications, which would otherwise keep
  // reporting the same end of stream.
  s.netEvents.select(nullptr, 0, false);
  // The main thread answers this with ReConnect(kSocketFailureDelayMs, true).
  if (reconnect) plat::setEvent(s.reconnectEvent.get());
}

// Returns false only when the GET fails. The page text is traced only while pageBrowsed is still
// false, and a success always sets it.
bool CNetClient3::BrowseInet() {
  State& s = *state_;
  std::string url = s.params.browseUrl;
  if (plat::isDottedAddress(url)) url = "http://" + url + "/";
  char text[700];
  std::snprintf(text, sizeof text, "***Browse Internet Start: Requesting %.600s***", url.c_str());
  NetClientTrace(text, false);
  std::string page, error;
  long status = plat::httpGet(url, kAgent, kBrowseTimeoutMs, kBrowseBytes, &page, &error);
  if (status == 0) {
    std::snprintf(text, sizeof text, "HttpSendRequest error, code=%d", plat::WSAETIMEDOUT);
    NetClientTrace(text, false);
    return false;
  }
  NetClientTrace("HttpSendRequest successfully", false);
  std::snprintf(text, sizeof text, "InternetQueryDataAvailable dwSize=%zu", page.size());
  NetClientTrace(text, false);
  if (!s.pageBrowsed.load()) NetClientTrace(page.c_str(), false);
  s.pageBrowsed.store(true);
  return true;
}

// ---- network-event thread --------------------------------------------------

DWORD CNetClient3::NetEventThreadProc() {
  // Loops until exitNet is set. It parks while suspended, waits with no time limit on the socket's
  // notifications, and handles one kind of event per wake-up. A failed wait or a kill ends the
  // thread, and Connect starts a new one when it finds it ended.
  State& s = *state_;
  s.netThreadId.store(plat::currentThreadId());
  while (!s.exitNet.load()) {
    if (s.netPaused.load()) {
      // Woken by ResumeNetThread, which Connect and Close both call.
      plat::waitForSingleObject(s.resumeNetEvent.get(), INFINITE);
      continue;
    }
    plat::SocketEvents::Fired fired;
    plat::SocketEvents::Result result = s.netEvents.wait(-1, &fired);
    if (result == plat::SocketEvents::Result::Failed) {
      NetClientTrace("WSAWaitForMultipleEvents return false (WSA_WAIT_FAILED)", false);
      // A failed wait asks for a reconnect and ends this thread. Connect restarts the thread on
      // the next attempt.
      GetSockError(true, 0);
      break;
    }
    // The kill closes the socket under the socket lock and ends the thread. Connect clears the
    // kill before starting a new one.
    if (result == plat::SocketEvents::Result::Kill) {
      NetClientTrace("WSAWaitForMultipleEvents: Kill event", false);
      s.tcpConnected.store(false);
      std::lock_guard lock(s.socketLock);
      s.netEvents.select(nullptr, 0, false);
      s.socket.shutdownSend();
      s.socket.close();
      break;
    }
    // Any other result goes back to the top of the loop, where the pause flag is checked again.
    if (result != plat::SocketEvents::Result::Events) continue;
    // Compares the exact event value. A wake-up that reports more than one event at once falls to
    // default.
    switch (fired.events) {
      case plat::FD_READ:
        NetClientTrace("WSAEnumNetworkEvents: FD_READ", false);
        ReadData();
        break;
      case plat::FD_CONNECT:
        NetClientTrace("WSAEnumNetworkEvents: FD_CONNECT", false);
        if (fired.connectError != 0) {
          GetSockError(true, fired.connectError);
          break;
        }
        s.connectInProgress.store(false);
        // Nothing written on the old connection will be answered now. Released
        // whether or not the sender has flagged its wait yet (it flags it only
        // after its write returns), and before the sender may write here, so
        // that this release cannot answer a write on the new connection.
        if (s.awaitingReply.load()) NetClientTrace("SendState is true", false);
        s.directOutstanding.store(false);
        plat::setEvent(s.replyEvent.get());
        // tcpConnected is set before the state and the token, so the send thread that wakes on the
        // token finds the connection up. The single token lets it write on the new connection.
        s.tcpConnected.store(true);
        SetConnectionState(StateSocketConnected);
        s.seam.ReleaseSendTokens(1);
        break;
      case plat::FD_CLOSE:
        NetClientTrace("WSAEnumNetworkEvents: FD_CLOSE", false);
        s.tcpConnected.store(false);
        // A close reported without an error code is traced as WSAECONNRESET.
        GetSockError(true, fired.closeError ? fired.closeError : plat::WSAECONNRESET);
        break;
      default:
        break;
    }
  }
  s.netEvents.select(nullptr, 0, false);
  NetClientTrace("NetEvent Thread exited !", false);
  return 0;
}

// Returns the number of bytes handed to the packet layer, or 0 when there is nothing to read or
// the read failed.
int32_t CNetClient3::ReadData() {
  State& s = *state_;
  NetClientTrace("Reading data started", false);
  char buffer[kReadSize + 1] = {};
  long got;
  int error;
  {
    std::lock_guard lock(s.socketLock);
    // The receive and its error code are read together under the socket lock, so another socket
    // call cannot overwrite the code in between. The generation is compared under the same lock,
    // against the counter that Connect raises.
    got = s.socket.receive(buffer, kReadSize);
    error = plat::lastSocketError();
    if (s.readGeneration != s.socketGeneration) {
      // Nothing of a packet cut by the lost connection joins this stream.
      s.readGeneration = s.socketGeneration;
      s.layer.ClearReceiveCache();
      s.receivedTrace.Reset();
    }
  }
  if (got < 0) {
    // WSAEWOULDBLOCK only means no data was ready yet. Every other error asks for a reconnect.
    if (error != plat::WSAEWOULDBLOCK) GetSockError(true, error);
    return 0;
  }
  if (got == 0) {
    // The peer closed between the notification and the read.
    s.tcpConnected.store(false);
    GetSockError(true, plat::WSAECONNRESET);
    return 0;
  }
  s.bytesReceived += static_cast<uint32_t>(got);
  // The redactor keeps its state across reads of one stream, and only the first 300 characters of
  // its output are traced.
  std::string trace = "R E C E I V E D<<<: " + s.receivedTrace.Pass({buffer, static_cast<size_t>(got)}).substr(0, 300);
  NetClientTrace(trace.c_str(), false);
  s.layer.OnReceived(buffer, static_cast<uint32_t>(got));
  NetClientTrace("Reading data finished", false);
  return static_cast<int32_t>(got);
}

// ---- send thread -----------------------------------------------------------

DWORD CNetClient3::SendDataThreadProc() {
  // For each token: it takes the send semaphore, skips an unbound token, and with packet framing
  // takes the acknowledgement token. Then it takes the sender's turn, waits out a request Send
  // wrote itself, writes, and waits for the answer before popping what it wrote.
  State& s = *state_;
  s.sendThreadId.store(plat::currentThreadId());
  while (!s.exitSend.load()) {
    plat::waitForSingleObject(s.sendSemaphore.get(), INFINITE);
    // Keeps the count in step with the semaphore.
    --s.sendTokens;
    if (s.exitSend.load() || GetConnectionState() == StateClosed) break;
    bool loggedIn = GetConnectionState() == StateLoggedIn;
    // A token no message stands for (one left by a connection reset before
    // this thread ran) is spent here, doing nothing: taking the
    // acknowledgement token for it would keep that token from the next request.
    if (loggedIn && s.layer.OutputStore().GetCount() == 0) {
      NetClientTrace("There is no data to send", false);
      continue;
    }
    // Bare bodies are not acknowledged: there is no token to wait for.
    bool holdsAck = loggedIn && s.layer.GetFraming() == CPacketLayer::Framing::Packets;
    // Keeps at most one numbered message unacknowledged. ShutDown, and the tokens this thread
    // returns itself, give it back.
    if (holdsAck) plat::waitForSingleObject(s.ackSemaphore.get(), INFINITE);
    if (s.exitSend.load() || GetConnectionState() == StateClosed) break;
    // The turn is held across both the write and the wait for its answer. WriteNow takes the same
    // mutex, so the two senders never interleave.
    std::unique_lock turn(s.senderLock);
    if (GetConnectionState() != StateNotConnected && s.tcpConnected.load()) {
      // A request Send wrote itself is still unanswered (an acknowledged push
      // from the server returned the token meanwhile): its answer comes first.
      bool exiting = false;
      while (s.directOutstanding.load() && !exiting) {
        HANDLE handles[2] = {s.replyEvent.get(), s.sendExitEvent.get()};
        exiting = plat::waitForMultipleObjects(2, handles, false, INFINITE) != WAIT_OBJECT_0;
        if (!exiting) plat::resetEvent(s.replyEvent.get());
      }
      if (exiting) break;
      // Only an answer to this write may release us: a release left over
      // from before (a new connection releases a sender it thought waiting)
      // would send the next packet unasked, such as a second CONNECT.
      plat::resetEvent(s.replyEvent.get());
      // A negative result is a failed write. A positive one is the number of queued entries
      // removed once the answer comes.
      int32_t priority = SendData();
      // The acknowledgement token stands for a numbered message on the wire,
      // nothing else.
      if (holdsAck && (priority <= 0 || !s.layer.LastWriteNumbered())) plat::releaseSemaphore(s.ackSemaphore.get(), 1);
      // A failed write has already asked for a new connection and keeps its
      // message queued: no answer will come to wait for.
      if (priority < 0) continue;
      // Before login, even a zero result waits for an answer. Only the exit event breaks that
      // wait.
      if (priority != 0 || GetConnectionState() != StateLoggedIn) {
        HANDLE handles[2] = {s.replyEvent.get(), s.sendExitEvent.get()};
        DWORD result = plat::waitForMultipleObjects(2, handles, false, INFINITE);
        if (result != WAIT_OBJECT_0) break;
        plat::resetEvent(s.replyEvent.get());
        s.awaitingReply.store(false);
        // A written numbered message leaves the queue whatever the line does
        // meanwhile: its sent record answers a resend request after a
        // re-attach, whereas a copy kept queued would go out again under a
        // new number and be answered twice.
        if (priority > 0) s.layer.OutputStore().PopFront(priority);
      }
      continue;
    }
    // Not connected: the acknowledgement token goes back at once, since nothing was written.
    if (holdsAck) plat::releaseSemaphore(s.ackSemaphore.get(), 1);
    uint32_t queued = s.sendSequence.load();
    // An example: a give-up at send sequence 7 stores 7. A later Send raises the sequence to 8, so
    // the exchange returns 7, which differs, and the count drops from 5 to 4 and the connect event
    // is set. A second token at sequence 8 finds 8 and does nothing.
    if (s.reconCount.load() == s.maxReconCount.load() && s.maxReconCount.load() > 0 &&
        s.giveUpSequence.exchange(queued) != queued) {
      // A message queued after the give-up earns one more attempt; a token
      // left from before it does not.
      --s.reconCount;
      s.giveUpReported.store(false);
      plat::setEvent(s.connectEvent.get());
    }
  }
  NetClientTrace("SendData Thread exited !", false);
  return 0;
}

int32_t CNetClient3::SendData() {
  NetClientTrace("SendData started", false);
  // The same check as the send thread's. When logged in with an empty queue, the result is 0;
  // otherwise the packet layer's result is returned.
  if (GetConnectionState() == StateLoggedIn && state_->layer.OutputStore().GetCount() == 0) {
    NetClientTrace("There is no data to send", false);
    return 0;
  }
  return state_->layer.SendData();
}

// Writes the whole text under the socket lock or fails. A socket that is not valid counts as
// WSAENOTSOCK.
bool CNetClient3::SendSocket(const char* text, uint32_t length, int32_t messageType) {
  State& s = *state_;
  NetClientTrace("Send started", false);
  bool written;
  int error;
  {
    std::lock_guard lock(s.socketLock);
    written = s.socket.valid() && s.socket.sendAll(text, length, kWriteWaitMs);
    error = s.socket.valid() ? plat::lastSocketError() : plat::WSAENOTSOCK;
  }
  if (!written) {
    // Part of a packet on the wire is worse than none: the stream is out of
    // step, so a write that did not finish fails the connection.
    if (s.tcpConnected.load()) GetSockError(true, error);
    return false;
  }
  s.bytesSent += length;
  // The wait flag is raised only after the write returns, which is why FD_CONNECT releases the
  // reply event regardless of this flag.
  s.awaitingReply.store(true);
  std::string sent = "S E N T>>>: " + TraceRedactor::Redact({text, length}).substr(0, 300);
  sent += " Bytes sent = " + std::to_string(length) + "\r\nSendData finished";
  NetClientTrace(sent.c_str(), false);
  // A successful write of type 0 sets the disconnectWritten event.
  if (messageType == 0) plat::setEvent(s.disconnectWritten.get());
  return true;
}
