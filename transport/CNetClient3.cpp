// The client object: construction, the operations the game calls, the packet
// layer's seam, and the thin protected operations that hand over to the
// packet layer. The threads and the connection policy are in
// CNetClient3Threads.cpp.
#include "transport/CNetClient3.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/CBase64.h"
#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetPackage.h"
#include "net/Protocol.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "transport/CNetClient3State.h"

INetClient::~INetClient() = default;

namespace {

constexpr LONG kMaxSendTokens = 65536;
constexpr DWORD kThreadStopMs = 3000;
constexpr DWORD kDisconnectWrittenMs = 100;
// "Reconnect delay" comes from the registry: a value of days would keep the
// main thread from ever reaching its next attempt.
constexpr uint32_t kMaxReconnectDelayMs = 60000;

std::string base64Text(const char* text) {
  if (!text || !*text) return {};
  CBase64 base64;
  uint32_t length = static_cast<uint32_t>(std::strlen(text));
  std::string encoded(CBase64::EncodeCapacity(length), '\0');
  int32_t written = base64.Encode(text, length, encoded.data());
  encoded.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
  return encoded;
}

}  // namespace

// ---- the seam --------------------------------------------------------------

bool CNetClient3::Seam::SendSocket(const char* text, uint32_t length, int32_t messageType) {
  return client.SendSocket(text, length, messageType);
}

void CNetClient3::Seam::ReleaseSender() {
  State& s = *client.state_;
  // The send thread clears its own wait flag when it wakes; a request Send
  // wrote itself has no thread waiting for it.
  if (s.directOutstanding.exchange(false)) s.awaitingReply.store(false);
  plat::setEvent(s.replyEvent.get());
}

bool CNetClient3::Seam::IsAwaitingReply() { return client.state_->awaitingReply.load(); }

void CNetClient3::Seam::ReleaseSendTokens(int32_t count) {
  State& s = *client.state_;
  for (int32_t i = 0; i < count; ++i) {
    if (!plat::releaseSemaphore(s.sendSemaphore.get(), 1)) break;
    ++s.sendTokens;
  }
}

void CNetClient3::Seam::ReturnAckToken() { plat::releaseSemaphore(client.state_->ackSemaphore.get(), 1); }

void CNetClient3::Seam::GiveUp() {
  State& s = *client.state_;
  s.reconCount.store(s.maxReconCount.load());
  plat::setEvent(s.reconnectEvent.get());
}

void CNetClient3::Seam::RequestReconnect() { plat::setEvent(client.state_->reconnectEvent.get()); }

void CNetClient3::Seam::Deliver(NetPackage& package) { client.DeliverPackage(package); }

bool CNetClient3::Seam::IsLoggedIn() { return client.state_->connectionState.load() == StateLoggedIn; }

void CNetClient3::Seam::OnLoggedIn() {
  State& s = *client.state_;
  // Only a live stream logs in. An answer read just before the main thread
  // shut that stream down (a give-up, a reconnect) would otherwise mark a
  // closed socket logged in and clear the give-up: nothing would reconnect
  // it, and the next give-up would be reported a second time.
  int32_t current = s.connectionState.load();
  do {
    if (current != StateSocketConnected && current != StateLoggedIn) return;
  } while (!s.connectionState.compare_exchange_weak(current, StateLoggedIn));
  // A new login has nothing outstanding: the acknowledgement token held by a
  // message that was never answered on the old connection is free again
  // (otherwise the send thread would wait for it for ever).
  plat::releaseSemaphore(s.ackSemaphore.get(), 1);
  s.reconCount.store(0);
  s.attemptCount.store(0);
  s.giveUpReported.store(false);
  client.TopUpSendTokens();
  int32_t type = s.layer.GetConnectionType();
  s.lastGoodType.store(type < 0 ? 0 : type);
}

void CNetClient3::Seam::OnServerClosed() {
  State& s = *client.state_;
  int32_t type = s.layer.GetConnectionType();
  s.lastGoodType.store(type < 0 ? 0 : type);
  client.SetConnectionState(StateClosed);
}

uint32_t CNetClient3::Seam::Tick() { return plat::tickCount(); }

// ---- construction ----------------------------------------------------------

CNetClient3::CNetClient3() : state_(std::make_unique<State>(*this)) {
  State& s = *state_;
  s.connectEvent = KernelHandle(plat::createEvent(true, false));
  s.closeEvent = KernelHandle(plat::createEvent(true, false));
  s.reconnectEvent = KernelHandle(plat::createEvent(true, false));
  s.exitEvent = KernelHandle(plat::createEvent(true, false));
  s.autoConnectEvent = KernelHandle(plat::createEvent(true, false));
  s.disconnectWritten = KernelHandle(plat::createEvent(true, false));
  s.resumeNetEvent = KernelHandle(plat::createEvent(true, true));
  s.statusSlot.store(s.connectEvent.get());
}

CNetClient3::~CNetClient3() {
  State& s = *state_;
  if (s.opened.load()) Close(true);
  // A thread that outlived Close (its handler hung) still uses this object:
  // wait for it before freeing anything.
  for (KernelHandle* thread : {&s.netThread, &s.sendThread, &s.mainThread}) {
    if (*thread) plat::waitForSingleObject(thread->get(), INFINITE);
  }
  s.link.release();
  s.acknowledgements.ClearPriorityLists();
  s.layer.ClearOutput();
  s.layer.InputStore().ClearMessages();
  s.layer.PieceStore().ClearMessages();
  s.layer.SentStore().ClearSent();
}

HANDLE CNetClient3::StartThread(DWORD (*entry)(CNetClient3*)) {
  HANDLE thread = plat::createThread([this, entry] { return entry(this); }, true);
  if (thread) plat::resumeThread(thread);
  return thread;
}

DWORD CNetClient3::MainThread(CNetClient3* client) {
  client->MainThreadProc();
  return 0;
}

DWORD CNetClient3::NetEventThread(CNetClient3* client) {
  client->NetEventThreadProc();
  return 0;
}

DWORD CNetClient3::SendDataThread(CNetClient3* client) {
  client->SendDataThreadProc();
  return 0;
}

// ---- public operations -----------------------------------------------------

bool CNetClient3::Open(NetClientParams& params) {
  State& s = *state_;
  if (s.connectionState.load() == StateClosed) return false;
  if (s.opened.load()) return true;

  std::memcpy(&s.params, &params, sizeof s.params);
  // Text fields are used as C strings: make sure each one ends.
  s.params.dns[sizeof s.params.dns - 1] = '\0';
  s.params.ip[sizeof s.params.ip - 1] = '\0';
  s.params.defaultDns[sizeof s.params.defaultDns - 1] = '\0';
  s.params.defaultIp[sizeof s.params.defaultIp - 1] = '\0';
  s.params.browseUrl[sizeof s.params.browseUrl - 1] = '\0';
  uint16_t game = static_cast<uint16_t>(s.params.port & 0xFFFF);
  uint16_t tunnel = static_cast<uint16_t>(s.params.port >> 16);
  s.gamePort = game ? game : 800;
  s.tunnelPort = tunnel ? tunnel : 80;
  s.layer.SetServerPort(s.gamePort);
  s.maxReconCount.store(s.params.reconnectCount);
  s.reconnectDelay.store(std::min(s.params.reconnectDelay, kMaxReconnectDelayMs));
  s.hostIndex.store(0);
  s.currentHost.store(s.params.dns);
  for (int i = 0; i < 4 && **&s.currentHost == '\0'; ++i) {
    const char* next = GetNextHostName();
    s.currentHost.store(next ? next : "");
  }
  if (*s.currentHost.load() == '\0') return false;
  s.layer.SetHost(s.currentHost.load());

  if (!s.netEvents.valid()) {
    GetSockError(false, plat::lastSocketError());
    return false;
  }
  s.replyEvent = KernelHandle(plat::createEvent(true, false));
  s.sendExitEvent = KernelHandle(plat::createEvent(true, false));
  if (!s.replyEvent || !s.sendExitEvent) {
    GetSockError(false, 0);
    return false;
  }
  s.sendSemaphore = KernelHandle(plat::createSemaphore(0, kMaxSendTokens));
  s.ackSemaphore = KernelHandle(plat::createSemaphore(0, 1));
  if (!s.sendSemaphore || !s.ackSemaphore) return false;
  plat::releaseSemaphore(s.ackSemaphore.get(), 1);
  s.sendTokens.store(0);

  s.exitMain.store(false);
  s.exitNet.store(false);
  s.exitSend.store(false);
  s.netThread = KernelHandle(StartThread(&CNetClient3::NetEventThread));
  s.sendThread = KernelHandle(StartThread(&CNetClient3::SendDataThread));
  s.mainThread = KernelHandle(StartThread(&CNetClient3::MainThread));
  if (!s.netThread || !s.sendThread || !s.mainThread) {
    Close(true);
    return false;
  }
  s.opened.store(true);
  return true;
}

enNETTYPE CNetClient3::GetNetworkType() {
  std::string device;
  int type = plat::networkType(&device);
  char text[320];
  if (device.empty()) {
    NetClientTrace("Connection type: WiFi", false);
    return NetTypeOther;
  }
  if (type == plat::NET_TYPE_USB) {
    NetClientTrace("Connection type: ActivSync", false);
    return NetTypeActiveSync;
  }
  std::snprintf(text, sizeof text, "Connection type: %s - Connected", device.c_str());
  NetClientTrace(text, false);
  return type == plat::NET_TYPE_CELLULAR ? NetTypeCellular : NetTypeOther;
}

bool CNetClient3::Login(const char* user, const char* password, const char* text3, uint32_t number,
                        const char* text4, const char* text5) {
  State& s = *state_;
  if (!s.opened.load()) return false;
  s.tcpConnected.store(false);
  // The user name is a credential: traces are files a user may pass on.
  NetClientTrace("Login User name = (not traced)", false);

  auto* login = new NetMessage;
  login->SetType(netproto::MsgLogin);
  login->SetPriority(2);
  ListObjects& params = login->GetParams();
  params.AddText(base64Text(user).c_str());
  params.AddText(base64Text(password).c_str());
  params.AddText(text3);
  params.AddText(std::to_string(number).c_str());
  params.AddText(text4);
  params.AddText(text5);
  params.AddText("M");
  s.layer.SetLoginMessage(login);

  ZeroCounters();
  ZeroReconCount();
  s.giveUpReported.store(false);
  s.layer.SetLoginPending(true);
  plat::setEvent(s.autoConnectEvent.get());
  return true;
}

uint32_t CNetClient3::Send(const NetMessage* message) {
  State& s = *state_;
  // Counted before it is queued: the send thread, woken by the queueing,
  // tells a message sent after a give-up by this count.
  uint32_t sequence = ++s.sendSequence;
  if (message) {
    int32_t type = message->GetType();
    if (netproto::isPackaged(type)) PackageAndSetToOutputQueue(message);
    else if (!WriteNow(*message)) s.layer.Queue(*message);
  }
  return sequence;
}

bool CNetClient3::WriteNow(const NetMessage& message) {
  State& s = *state_;
  // Waking the send thread for a request it would write at once costs a
  // thread hop on every round trip. When the sender is idle (nothing queued,
  // no token pending, no request unanswered) the caller writes it itself,
  // under the same turn and acknowledgement token the send thread takes.
  if (GetConnectionState() != StateLoggedIn || !s.tcpConnected.load()) return false;
  std::unique_lock turn(s.senderLock, std::try_to_lock);
  if (!turn.owns_lock() || s.directOutstanding.load() || s.sendTokens.load() != 0 ||
      s.layer.OutputStore().GetCount() != 0)
    return false;
  if (plat::waitForSingleObject(s.ackSemaphore.get(), 0) != WAIT_OBJECT_0) return false;
  s.directOutstanding.store(true);  // before the write: the answer may come before it returns
  if (!s.layer.WriteNow(message)) {  // it looks at the login state again, just before writing
    s.directOutstanding.store(false);
    plat::releaseSemaphore(s.ackSemaphore.get(), 1);
    return false;
  }
  // An answer read before the write returned has already released the turn;
  // the write's own flag must not outlive it.
  if (!s.directOutstanding.load()) s.awaitingReply.store(false);
  return true;
}

bool CNetClient3::Close(bool clearStores) {
  return CloseAndTrace(clearStores, "Closing NetClient !!!", "*****T O T A L   T R A N S F E R E D*****");
}

bool CNetClient3::CloseAndTrace(bool clearStores, const char* closingText, const char* totalsTitle) {
  State& s = *state_;
  NetClientTrace(closingText, false);
  {
    // Connect restarts an ended network thread only while no Close has begun.
    std::lock_guard lock(s.lifecycleLock);
    s.opened.store(false);
    s.exitSend.store(true);
    s.exitNet.store(true);
    s.exitMain.store(true);
  }
  if (clearStores) {
    s.acknowledgements.ClearPriorityLists();
    s.layer.ClearOutput();
    s.layer.InputStore().ClearMessages();
    s.layer.PieceStore().ClearMessages();
    s.layer.SentStore().ClearSent();
  }
  SetConnectionState(StateClosed);
  if (s.sendSemaphore) plat::releaseSemaphore(s.sendSemaphore.get(), 1);
  if (s.ackSemaphore) plat::releaseSemaphore(s.ackSemaphore.get(), 1);
  if (s.sendExitEvent) plat::setEvent(s.sendExitEvent.get());
  ResumeNetThread();
  s.netEvents.kill();
  plat::setEvent(s.exitEvent.get());

  // Close may run on one of the client's own threads (the main thread's close
  // event, a handler): never wait for the calling thread.
  DWORD self = plat::currentThreadId();
  struct Worker {
    KernelHandle* handle;
    std::atomic<DWORD>* id;
  } workers[] = {{&s.netThread, &s.netThreadId}, {&s.sendThread, &s.sendThreadId}, {&s.mainThread, &s.mainThreadId}};
  for (const Worker& worker : workers) {
    if (*worker.handle && worker.id->load() != self) plat::waitForSingleObject(worker.handle->get(), kThreadStopMs);
  }
  s.link.release();
  char totals[320];
  std::snprintf(totals, sizeof totals,
                "\r\n*************************************************\r\n%s"
                "\r\nSent     - %u bytes\r\nReceived - %u bytes\r\n*************************************************",
                totalsTitle, s.bytesSent.load(), s.bytesReceived.load());
  NetClientTrace(totals, false);
  return true;
}

void CNetClient3::ReleaseUnboundSendToken() { state_->seam.ReleaseSendTokens(1); }

void CNetClient3::UseBareBodies() { state_->layer.SetFraming(CPacketLayer::Framing::BareBodies); }

void CNetClient3::ForceConnectionType(int32_t type) {
  if (type >= 0 && type <= 2) state_->layer.SetConnectionType(type);
}

void CNetClient3::SetNetHandler(NetHandler handler) { state_->handler.store(handler); }

bool CNetClient3::Logout() {
  if (GetConnectionState() == StateLoggedIn) SendDisconnect();
  return true;
}

int32_t CNetClient3::GetConnectionState() { return state_->connectionState.load(); }

void CNetClient3::SetConnectionState(int32_t value) {
  // Closed is final.
  int32_t current = state_->connectionState.load();
  while (current != StateClosed && !state_->connectionState.compare_exchange_weak(current, value)) {
  }
}

// ---- handing over to the packet layer --------------------------------------

void CNetClient3::DeliverPackage(NetPackage& package) {
  NetHandler handler = state_->handler.load();
  if (handler) handler(&package);
}

void CNetClient3::TopUpSendTokens() {
  State& s = *state_;
  int32_t waiting = s.layer.OutputStore().GetCount();
  int32_t missing = waiting - s.sendTokens.load();
  if (missing > 0) s.seam.ReleaseSendTokens(missing);
}

void CNetClient3::PackageAndSetToOutputQueue(const NetMessage* message) {
  if (message) state_->layer.PackageAndSetToOutputQueue(*message);
}

void CNetClient3::UnPackageAndSetToInputQueue(const NetMessage* message) {
  if (message) state_->layer.UnPackageAndSetToInputQueue(*message);
}

void CNetClient3::SetError(NetPackage* package, uint32_t code) {
  if (!package) return;
  package->SetKind(NetPackage::KindError);
  package->AdoptObject(new NetError(code, code == netproto::ErrRefused ? state_->layer.CloneLastMessage() : nullptr));
}

void CNetClient3::SetInformation(NetPackage* package, uint32_t code, int32_t value1, int32_t value2) {
  if (!package) return;
  package->SetKind(NetPackage::KindInformation);
  package->AdoptObject(
      new NetInformation(code, value1, value2, code == netproto::InfoAnswered ? state_->layer.CloneLastMessage() : nullptr));
}

void CNetClient3::NetClientTrace(const char* text, bool) {
  // Discarded, as the game expects; SALTRUN_TRANSPORT_TRACE=1 shows the
  // texts on stderr for an operator chasing a connection problem.
  static const bool enabled = [] {
    const char* value = std::getenv("SALTRUN_TRANSPORT_TRACE");
    return value && *value == '1';
  }();
  if (enabled && text) std::fprintf(stderr, "transport[%u]: %s\n", plat::tickCount(), text);
}

void CNetClient3::SetToCacheBuf(const char* text, uint32_t length) { state_->layer.SetToCacheBuf(text, length); }

bool CNetClient3::SendKeepAlive() { return state_->layer.SendKeepAlive(); }

bool CNetClient3::SendDisconnect() {
  State& s = *state_;
  plat::resetEvent(s.disconnectWritten.get());
  // Disconnecting before the write: the server closes as soon as it reads
  // it, and that close must not look like a failure worth reconnecting for.
  SetConnectionState(StateDisconnecting);
  bool written = s.layer.SendDisconnect();
  plat::waitForSingleObject(s.disconnectWritten.get(), kDisconnectWrittenMs);
  return written;
}

// The transform is position-dependent and 7-bit: each byte's low seven bits
// are rotated by its position, the high bit is kept.
void CNetClient3::Encode(char* buffer, uint32_t length) {
  if (!buffer) return;
  for (uint32_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(buffer[i]);
    buffer[i] = static_cast<char>((byte & 0x80) | (((byte & 0x7F) + i % 128) & 0x7F));
  }
}

void CNetClient3::Decode(char* buffer, uint32_t length) {
  if (!buffer) return;
  for (uint32_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(buffer[i]);
    buffer[i] = static_cast<char>((byte & 0x80) | (((byte & 0x7F) + 128 - i % 128) & 0x7F));
  }
}

void CNetClient3::ClearTempList(int32_t identifier) {
  CMessageList& pieces = state_->layer.PieceStore();
  for (int32_t i = 0; NetMessage* piece = pieces.MessageAt(i);) {
    if (std::atoi(piece->GetParams().TextAt(0)) == identifier) pieces.RemoveMessageAt(i);
    else ++i;
  }
}

void CNetClient3::RequestIPromoBlock(const char* text, int32_t number) {
  state_->layer.RequestIPromoBlock(text, number);
}

std::string CNetClient3::GetSessionID() { return state_->layer.GetSessionID(); }
void CNetClient3::SetSessionID(const char* text) { state_->layer.SetSessionID(text); }
uint32_t CNetClient3::IncreaseInputCounter(uint32_t n) { return state_->layer.IncreaseInputCounter(n); }
uint32_t CNetClient3::DecreaseInputCounter(uint32_t n) { return state_->layer.DecreaseInputCounter(n); }
uint32_t CNetClient3::GetInputCounter() { return state_->layer.GetInputCounter(); }
uint32_t CNetClient3::IncreaseOutputCounter(uint32_t n) { return state_->layer.IncreaseOutputCounter(n); }
uint32_t CNetClient3::DecreaseOutputCounter(uint32_t n) { return state_->layer.DecreaseOutputCounter(n); }
uint32_t CNetClient3::GetOutputCounter() { return state_->layer.GetOutputCounter(); }
void CNetClient3::ZeroCounters() { state_->layer.ZeroCounters(); }

const char* CNetClient3::ConstructHeader(int32_t headerType, bool unused) {
  return state_->layer.ConstructHeader(headerType, unused);
}

uint32_t CNetClient3::AnalizeHeader(const char* packet, uint32_t length, int32_t* headerType) {
  return state_->layer.AnalizeHeader(packet, length, headerType);
}

bool CNetClient3::SendHeaderCommand(int32_t headerType) { return state_->layer.SendHeaderCommand(headerType); }
bool CNetClient3::ReSendMessage(uint32_t number) { return state_->layer.ReSendMessage(number); }

LastNetMessage* CNetClient3::GetSentNetMessageByNumber(uint32_t number) {
  return state_->layer.GetSentNetMessageByNumber(number);
}

void CNetClient3::RemoveSentNetMessageByNumber(uint32_t number) {
  state_->layer.RemoveSentNetMessageByNumber(number);
}

bool CNetClient3::SendAcknowledge() {
  // Nothing fills the acknowledgement store; this sends its first priority-5
  // message should anything ever do so.
  NetMessage* front = state_->acknowledgements.FrontByPriority();
  if (!front || front->GetPriority() != 5) return false;
  bool written = state_->layer.WriteNumbered(*front);
  if (written) state_->acknowledgements.PopFront(5);
  return written;
}
