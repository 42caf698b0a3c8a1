// Internal to the transport library: everything a CNetClient3 holds, and the
// seam through which its packet layer reaches the client's socket, events and
// semaphores.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/KernelHandle.h"
#include "net/NetClientParams.h"
#include "platform/net.h"
#include "transport/CNetClient3.h"
#include "transport/CPacketLayer.h"
#include "transport/IWireSeam.h"
#include "transport/TraceRedactor.h"

class CNetClient3::Seam : public IWireSeam {
public:
  explicit Seam(CNetClient3& client) : client(client) {}
  bool SendSocket(const char* text, uint32_t length, int32_t messageType) override;
  void ReleaseSender() override;
  bool IsAwaitingReply() override;
  void ReleaseSendTokens(int32_t count) override;
  void ReturnAckToken() override;
  void GiveUp() override;
  void RequestReconnect() override;
  void Deliver(NetPackage& package) override;
  bool IsLoggedIn() override;
  void OnLoggedIn() override;
  void OnServerClosed() override;
  uint32_t Tick() override;

private:
  CNetClient3& client;
};

struct CNetClient3::State {
  explicit State(CNetClient3& client) : seam(client), layer(seam) {}

  Seam seam;
  CPacketLayer layer;  // output, input, piece and sent-record stores
  CMessageList acknowledgements;  // nothing fills it; kept for SendAcknowledge

  NetClientParams params{};
  std::atomic<const char*> currentHost{""};
  uint16_t gamePort = 800;
  uint16_t tunnelPort = 80;

  std::atomic<int32_t> connectionState{StateNotConnected};
  std::atomic<int32_t> lastGoodType{-1};
  std::atomic<uint32_t> attemptCount{0};
  std::atomic<uint32_t> hostIndex{0};
  std::atomic<uint32_t> reconCount{0};
  std::atomic<uint32_t> maxReconCount{5};
  std::atomic<uint32_t> reconnectDelay{0};

  std::atomic<bool> opened{false};
  std::atomic<bool> tcpConnected{false};
  std::atomic<bool> connectInProgress{false};
  std::atomic<bool> awaitingReply{false};
  std::atomic<bool> pageBrowsed{true};
  std::atomic<bool> exitMain{false};
  std::atomic<bool> exitNet{false};
  std::atomic<bool> exitSend{false};
  std::atomic<bool> netPaused{false};
  // Error 11 reaches the handler once per give-up, not once per reconnect
  // request that arrives after it.
  std::atomic<bool> giveUpReported{false};
  // The send sequence at the last give-up: only a message sent after it
  // earns one more attempt.
  std::atomic<uint32_t> giveUpSequence{0};

  std::atomic<uint32_t> bytesSent{0};
  std::atomic<uint32_t> bytesReceived{0};
  std::atomic<uint32_t> sendSequence{0};
  // Tokens given to the send semaphore and not yet taken by the send thread.
  std::atomic<int32_t> sendTokens{0};
  // The sender's turn: one numbered request out at a time. The send thread
  // holds it from taking a message to that message's answer; Send holds it
  // while it writes a request itself on the caller's thread.
  std::mutex senderLock;
  // A request Send wrote itself still awaits its answer (or the end of its
  // connection).
  std::atomic<bool> directOutstanding{false};

  std::atomic<NetHandler> handler{nullptr};

  // Made by the constructor.
  KernelHandle connectEvent, closeEvent, reconnectEvent, exitEvent, autoConnectEvent, disconnectWritten;
  KernelHandle resumeNetEvent;
  // Made by Open.
  KernelHandle replyEvent, sendExitEvent, sendSemaphore, ackSemaphore;
  KernelHandle netThread, sendThread, mainThread;
  std::atomic<DWORD> netThreadId{0}, sendThreadId{0}, mainThreadId{0};
  // The status slot of the main thread's wait: the data link's status event
  // while a link is up, otherwise the connect event.
  std::atomic<HANDLE> statusSlot{nullptr};

  plat::DataLink link;
  plat::SocketEvents netEvents;  // read/connect/close of the socket, and the kill signal
  std::mutex socketLock;         // one writer at a time; close against read and write
  plat::TcpSocket socket;
  TraceRedactor receivedTrace;   // network-event thread only; reset for each socket
  // Counts the sockets Connect opens (under the socket lock). The network
  // thread compares it on each read and forgets what it kept of the previous
  // stream itself: only that thread touches the receive cache and the trace.
  uint32_t socketGeneration = 0;
  uint32_t readGeneration = 0;   // network-event thread only
  // Close's exit flags against Connect's restart of the network thread.
  std::mutex lifecycleLock;
};
