// The packet layer of the transport: numbering headers, the packet text and
// its three carriers (plain, CONNECT tunnel, POST), the receive cache and the
// dispatch of received messages, the splitting of large payloads into pieces
// and their reassembly, resends and the time-out rules. The client object's
// protected operations of the same names delegate here; everything that needs
// a socket, thread or kernel object goes through IWireSeam. A reference server
// uses the same layer in the server role with its own counters and session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/CBase64.h"
#include "net/CMessageList.h"
#include "net/NetMessage.h"
#include "net/NetPackage.h"
#include "net/Protocol.h"
#include "platform/kernel.h"
#include "transport/BodyCache.h"
#include "transport/IWireSeam.h"
#include "transport/PacketCache.h"

class CPacketLayer {
public:
  enum class Role { Client, Server };
  // Packets: numbered, acknowledged packets ("<b44>" with a "<h44>" header).
  // BareBodies: every message is its bare body ("<g44>" … "</g44>") on the
  // carrier, with no numbering, acknowledgement, resend, reset or session;
  // the earlier clients speak it.
  enum class Framing { Packets, BareBodies };

  // Connection types (-1 not chosen yet, treated as 0).
  static constexpr int32_t ConnectionPlain = 0;
  static constexpr int32_t ConnectionTunnel = 1;
  static constexpr int32_t ConnectionPost = 2;

  // Header types.
  static constexpr int32_t HeaderAttach = netproto::HeaderAttach;
  static constexpr int32_t HeaderData = netproto::HeaderData;
  static constexpr int32_t HeaderResend = netproto::HeaderResend;
  static constexpr int32_t HeaderReset = netproto::HeaderReset;
  static constexpr int32_t HeaderAcknowledge = netproto::HeaderAcknowledge;

  static constexpr uint32_t HeaderBufferSize = 194;
  static constexpr uint32_t MaxHeader = netproto::MaxHeader;
  static constexpr uint32_t MaxField = netproto::MaxHeaderField;
  static constexpr uint32_t SessionSize = netproto::SessionSize;
  static constexpr uint32_t MaxBody = netproto::MaxBody;
  static constexpr uint32_t PieceSize = netproto::PieceSize;
  static constexpr uint32_t AcknowledgeTimeout = netproto::AcknowledgeTimeoutMs;
  static constexpr uint32_t KeepAliveIdle = netproto::KeepAliveIdleMs;
  static constexpr uint16_t ServerPort = netproto::GamePort;

  explicit CPacketLayer(IWireSeam& seam, Role role = Role::Client);
  ~CPacketLayer();
  CPacketLayer(const CPacketLayer&) = delete;
  CPacketLayer& operator=(const CPacketLayer&) = delete;

  // The stores: output (by priority), input (arrival order), pieces (arrival
  // order) and sent records. The layer owns them; the owner empties them.
  CMessageList& OutputStore() { return output; }
  CMessageList& InputStore() { return input; }
  CMessageList& PieceStore() { return pieces; }
  CMessageList& SentStore() { return sent; }

  // Chosen before the first read or write.
  void SetFraming(Framing value) { framing = value; }
  Framing GetFraming() const { return framing; }

  // Facts of the connection that the owner keeps current.
  void SetConnectionType(int32_t type) { connectionType = type; }
  int32_t GetConnectionType() const { return connectionType; }
  // A new stream (or none): no tunnel, nothing of the handshake written on it.
  void NewConnection() {
    tunnelEstablished = false;
    handshakeWritten = HandshakeNone;
  }
  bool IsTunnelEstablished() const { return tunnelEstablished; }
  // The server host named in POST and CONNECT requests.
  void SetHost(const std::string& host);
  std::string GetHost() const;
  // The game server's port named in POST and CONNECT requests (800 unless set).
  void SetServerPort(uint16_t port) { serverPort = port; }
  uint16_t GetServerPort() const { return serverPort; }
  void SetLoginPending(bool value) { loginPending = value; }
  bool IsLoginPending() const { return loginPending; }
  bool IsKeepAliveSent() const { return keepAliveSent; }
  uint32_t LastSendTick() const { return lastSendTick; }
  uint32_t LastReceiveTick() const { return lastReceiveTick; }

  // The login message sent (with header 1) while not logged in; takes it.
  void SetLoginMessage(NetMessage* message);
  // A copy of the stored login message, or null.
  NetMessage* CloneLoginMessage() const;
  // A copy of the last numbered message written, or null.
  NetMessage* CloneLastMessage() const;

  // Session identifier (at most 49 characters; longer text is cut).
  std::string GetSessionID() const;
  void SetSessionID(const char* text);

  // Counters: each adds or subtracts n + 1 under its mutex and returns the
  // new value (every caller passes 0).
  uint32_t IncreaseInputCounter(uint32_t n = 0);
  uint32_t DecreaseInputCounter(uint32_t n = 0);
  uint32_t GetInputCounter() const;
  uint32_t IncreaseOutputCounter(uint32_t n = 0);
  uint32_t DecreaseOutputCounter(uint32_t n = 0);
  uint32_t GetOutputCounter() const;
  // Both counters to 0 and the session cleared.
  void ZeroCounters();

  // Builds the header into the layer's 194-byte buffer and returns it; the
  // caller holds the header lock (LockHeader/UnlockHeader) while building
  // and copying. `unused` is not read.
  const char* ConstructHeader(int32_t headerType, bool unused = false);
  void LockHeader();
  void UnlockHeader();
  // ConstructHeader under the lock, copied out.
  std::string BuildHeader(int32_t headerType);

  // What a header says, read without acting on it.
  struct HeaderInfo {
    bool found = false;      // "<h44>" … "</h44>" of at most MaxHeader characters
    uint32_t length = 0;     // characters from "<h44>" through "</h44>"
    bool hasFields = false;  // the header holds a "<p>"
    int32_t type = 0;
    uint32_t number = 0;     // the first non-empty field
    std::string session;     // the second non-empty field
  };
  static HeaderInfo ParseHeader(const char* packet, uint32_t length);

  // Finds and acts on the header of one packet. Returns the header length
  // when the packet is to be used, 0 when it is to be discarded; writes the
  // header type whenever a header was found.
  uint32_t AnalizeHeader(const char* packet, uint32_t length, int32_t* headerType);
  // Writes a header-only packet, then returns the acknowledgement token.
  bool SendHeaderCommand(int32_t headerType);
  // Queues the recorded copy of message `number` again with priority 4; a
  // server writes it at once instead. A client refuses (false) unless
  // `number` is still the newest number given out.
  bool ReSendMessage(uint32_t number);
  // Empties the output store, with the resend copy it may hold.
  void ClearOutput();
  LastNetMessage* GetSentNetMessageByNumber(uint32_t number);
  void RemoveSentNetMessageByNumber(uint32_t number);

  // Appends received text to the cache and consumes every complete packet:
  // header analysis, and the bodies of accepted data and attach packets go
  // to the input store.
  void SetToCacheBuf(const char* text, uint32_t length);
  // Forgets unconsumed received text (and a partial proxy answer): call it
  // for each new socket, from the thread that reads or while it is stopped,
  // so that a packet cut by a lost connection cannot join the next stream.
  void ClearReceiveCache();
  // The packet-layer part of reading: clears the keep-alive flag, feeds the
  // cache, recognises the tunnel's answer, notes the receive tick and
  // dispatches the input store. Returns `length`.
  uint32_t OnReceived(const char* text, uint32_t length);
  // Handles and removes every message of the input store, in arrival order.
  void DispatchInput();
  // The transport-level handling of one received message.
  void HandleReceived(const NetMessage& message);

  // Queues a message for sending: the piece types through
  // PackageAndSetToOutputQueue, every other one as a copy with one token.
  // False when nothing was queued (a priority outside 1..5, or a message
  // whose packet would pass the packet limit).
  bool Queue(const NetMessage& message);
  bool PackageAndSetToOutputQueue(const NetMessage& message);
  void UnPackageAndSetToInputQueue(const NetMessage& message);
  // Builds and writes the next packet: the front of the output store when
  // logged in, else the login, re-attach or CONNECT request. Returns the
  // priority written when logged in, 0 when not, -1 when the write failed.
  int32_t SendData();
  // Whether the last SendData wrote a numbered message (and so waits for
  // its acknowledgement).
  bool LastWriteNumbered() const { return lastWriteNumbered; }
  // Writes `message` as the next numbered message (header 2); keeps its sent
  // record. False (number unchanged) when the write fails or it is too long.
  // Bare bodies: writes the body, unnumbered.
  bool WriteNumbered(const NetMessage& message);
  // Writes `message` at once as the next numbered message when logged in,
  // nothing is queued (a time-out's copy included) and it makes one packet
  // of its own (framed, not raw, not cut in pieces). The caller holds the
  // sender's turn. False with nothing queued when it cannot or the write
  // fails: the caller queues it instead.
  bool WriteNow(const NetMessage& message);
  // Writes an attach packet (header 1), with `body` when not null. Bare
  // bodies: writes `body` alone (nothing without one).
  bool WriteAttach(const NetMessage* body);
  bool SendKeepAlive();
  bool SendDisconnect();
  // Writes `message` outside the numbering (keep-alive, disconnect, the
  // server's goodbye): in packet markers, or bare; never in a POST request.
  bool WriteUnnumbered(const NetMessage& message);
  // Queues a type-21 message (priority 2) "3", text, number.
  void RequestIPromoBlock(const char* text, int32_t number);

  // The 30-second tick: the acknowledge time-out, then the keep-alive rule.
  void OnTimer();

  // Texts of the carriers.
  // Control characters of the host are left out, so a setting cannot add
  // request lines.
  static std::string PostRequest(const char* packet, uint32_t length, const std::string& host, uint16_t port = ServerPort);
  static std::string ConnectRequest(const std::string& host, uint16_t port = ServerPort);

  // Whether `message`, numbered with the longest header, stays within the
  // packet limit the peer's cache enforces (a server cuts file parts by it).
  static bool FitsPacket(const NetMessage& message);

  // Most pieces kept for reassembly at once; more are dropped.
  static constexpr int32_t MaxStoredPieces = 4096;

private:
  bool IsRaw(int32_t type) const { return netproto::isRaw(type); }
  // Wraps a packet for the current carrier and writes it.
  bool WritePacket(const std::string& packet, int32_t messageType, bool postAllowed);
  bool IsBare() const { return framing == Framing::BareBodies; }
  // Records `message` as the last one written and writes its bare body.
  bool WriteBare(const NetMessage& message);
  // Numbers `message` as the next numbered message, keeps its sent record
  // and returns its packet. The caller holds messagesLock.
  std::string NumberPacket(const NetMessage& message, uint32_t* number);
  // Writes a packet NumberPacket made; on failure the number is given back.
  bool WriteNumberedPacket(const std::string& packet, uint32_t number, int32_t messageType);
  bool WriteText(const std::string& text, int32_t messageType);
  void HandlePacket(const char* packet, uint32_t length);
  void Fail();
  void BecomeLoggedIn();
  void DeliverMessage(const NetMessage& message);
  // A message built for the handler goes to it without a copy.
  void DeliverMessage(std::unique_ptr<NetMessage> message);
  void DeliverError(uint32_t code, bool withLastMessage);
  void DeliverInformation(uint32_t code, int32_t value1, int32_t value2, bool withLastMessage);
  void Reassemble(const NetMessage& message, int32_t firstField);
  void DeliverType9(const NetMessage& message);
  bool AddToOutput(NetMessage* message);
  bool AcknowledgesQueuedResend(uint32_t number);
  void TunnelAnswer(const char* text, uint32_t length);

  IWireSeam& seam;
  const Role role;
  CBase64 base64;

  CMessageList output;
  CMessageList input;
  CMessageList pieces;
  CMessageList sent;

  // Plain mutexes rather than platform kernel objects: each message takes
  // them several times, and a server holds one layer per player.
  mutable std::mutex inputCounterMutex;
  mutable std::mutex outputCounterMutex;
  uint32_t inputCounter = 0;
  uint32_t outputCounter = 0;

  mutable std::mutex headerLock;
  char headerBuffer[HeaderBufferSize] = {};
  char session[SessionSize] = {};  // guarded by the header lock

  // Login message, last numbered message copy, promo message, host.
  mutable plat::CriticalSection messagesLock;
  NetMessage* loginMessage = nullptr;
  NetMessage* lastMessage = nullptr;
  NetMessage* promoMessage = nullptr;
  // The copy a client's resend queued (owned by the output store; compared,
  // never read), its number, and whether the first copy's acknowledgement
  // has come since.
  const NetMessage* resendCopy = nullptr;
  uint32_t resendNumber = 0;
  bool resendAcknowledged = false;
  std::string host;

  PacketCache cache;        // network-event thread only
  BodyCache bodyCache;      // the same, for bare bodies
  std::string tunnelAnswer;  // the proxy's answer to CONNECT, until its blank line

  std::atomic<Framing> framing{Framing::Packets};
  std::atomic<int32_t> connectionType{-1};
  std::atomic<uint16_t> serverPort{ServerPort};
  std::atomic<bool> tunnelEstablished{false};
  // What of the handshake went out on this stream: each step is written once
  // and then waits for its answer, whatever wakes the sender meanwhile.
  enum Handshake { HandshakeNone, HandshakeConnect, HandshakeAttach };
  std::atomic<Handshake> handshakeWritten{HandshakeNone};
  std::atomic<bool> loginPending{false};
  std::atomic<bool> keepAliveSent{false};
  std::atomic<bool> lastWriteNumbered{false};
  std::atomic<uint32_t> lastSendTick{0};
  std::atomic<uint32_t> lastReceiveTick{0};
};
