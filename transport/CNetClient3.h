// The transport client: keeps a numbered, acknowledged message connection to
// the game server over plain TCP, a CONNECT tunnel or POST requests. Three
// threads work for it: the main thread (data link, connecting, reconnection,
// time-outs), the network-event thread (reading and dispatch to the handler)
// and the send thread (one numbered message at a time). A request sent while
// the send thread has nothing to do is written by Send itself, on the
// caller's thread, under the same one-at-a-time rule.
//
// The game creates it with the default constructor and calls everything else
// through the virtual table: the declaration order of the virtual operations
// below is that table's order and must not change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "transport/INetClient.h"

struct LastNetMessage;

class TRANSPORT_API CNetClient3 : public INetClient {
public:
  CNetClient3();
  // Waits for threads that outlived Close, then frees everything. A class
  // that overrides operations closes the client in its own destructor, so
  // that no thread calls into a half-destroyed object.
  ~CNetClient3() override;
  CNetClient3(const CNetClient3&) = delete;
  CNetClient3& operator=(const CNetClient3&) = delete;

  bool Open(NetClientParams& params) override;
  enNETTYPE GetNetworkType() override;
  bool Login(const char* user, const char* password, const char* text3, uint32_t number, const char* text4,
             const char* text5) override;
  uint32_t Send(const NetMessage* message) override;
  bool Close(bool clearStores) override;
  void SetNetHandler(NetHandler handler) override;
  // The reconnection policy: `nextAttempt` false after the data link was
  // lost, true after the socket failed.
  virtual void ReConnect(DWORD delayMs, bool nextAttempt);
  // Sends the disconnect message when logged in. Always true.
  virtual bool Logout();
  virtual int32_t GetConnectionState();

  // Thread entry points: each runs the matching body and ends with code 0.
  static DWORD MainThread(CNetClient3* client);
  static DWORD NetEventThread(CNetClient3* client);
  static DWORD SendDataThread(CNetClient3* client);

protected:
  virtual DWORD MainThreadProc();
  virtual DWORD NetEventThreadProc();
  virtual DWORD SendDataThreadProc();
  virtual void ShutDown();
  virtual int32_t ReadData();
  virtual int32_t SendData();
  virtual void PackageAndSetToOutputQueue(const NetMessage* message);
  virtual void UnPackageAndSetToInputQueue(const NetMessage* message);
  // Traces the socket error `code` (0: the last one) and, with `reconnect`,
  // signals the reconnect event.
  virtual void GetSockError(bool reconnect, int32_t code);
  virtual void SetConnectionState(int32_t state);
  virtual bool Connect();
  virtual uint32_t GetReconCount();
  virtual uint32_t IncreaseReconCount();
  virtual void ZeroReconCount();
  virtual void SetError(NetPackage* package, uint32_t code);
  virtual void SetInformation(NetPackage* package, uint32_t code, int32_t value1, int32_t value2);
  virtual void NetClientTrace(const char* text, bool flag);
  virtual void SetToCacheBuf(const char* text, uint32_t length);
  virtual bool AutoConnect();
  virtual void CheckConnManagerStatus(DWORD status, bool trace);
  virtual bool SendKeepAlive();
  virtual bool SendDisconnect();
  virtual bool BrowseInet();
  virtual void SuspendNetThread();
  virtual void ResumeNetThread();
  // The next host to try (primary name, primary address, second name, second
  // address, around again); null when that one is empty.
  virtual const char* GetNextHostName();
  virtual void Encode(char* buffer, uint32_t length);
  virtual void Decode(char* buffer, uint32_t length);
  virtual bool SendSocket(const char* text, uint32_t length, int32_t messageType);
  virtual void ClearTempList(int32_t identifier);
  virtual void RequestIPromoBlock(const char* text, int32_t number);
  virtual std::string GetSessionID();
  virtual void SetSessionID(const char* text);
  virtual uint32_t IncreaseInputCounter(uint32_t n);
  virtual uint32_t DecreaseInputCounter(uint32_t n);
  virtual uint32_t GetInputCounter();
  virtual uint32_t IncreaseOutputCounter(uint32_t n);
  virtual uint32_t DecreaseOutputCounter(uint32_t n);
  virtual uint32_t GetOutputCounter();
  virtual void ZeroCounters();
  virtual const char* ConstructHeader(int32_t headerType, bool unused);
  virtual uint32_t AnalizeHeader(const char* packet, uint32_t length, int32_t* headerType);
  virtual bool SendHeaderCommand(int32_t headerType);
  virtual bool ReSendMessage(uint32_t number);
  virtual LastNetMessage* GetSentNetMessageByNumber(uint32_t number);
  virtual void RemoveSentNetMessageByNumber(uint32_t number);
  virtual bool SendAcknowledge();

  // The connection type of the next attempt (0 plain, 1 tunnel, 2 POST), for
  // operator tools that check one carrier; the game never calls it.
  void ForceConnectionType(int32_t type);
  // For the earlier client variants: every message goes out and comes in as
  // its bare body, without packets, numbering or acknowledgement. Called
  // before Open.
  void UseBareBodies();
  // Close with the variant's own trace texts: `closingText` first, then the
  // totals under `totalsTitle`.
  bool CloseAndTrace(bool clearStores, const char* closingText, const char* totalsTitle);
  // One send token that no message stands for, as a connection reset before
  // the send thread ran leaves behind; for tests of the send thread's rules.
  void ReleaseUnboundSendToken();

private:
  struct State;
  class Seam;
  friend class Seam;
  // Runs `body` on a new kernel thread (started suspended, then resumed).
  HANDLE StartThread(DWORD (*entry)(CNetClient3*));
  void DeliverPackage(NetPackage& package);
  // Writes `message` on the caller's thread when the sender is idle; false
  // when it must be queued for the send thread.
  bool WriteNow(const NetMessage& message);
  void TopUpSendTokens();
  // Sleeps `milliseconds` unless the client closes meanwhile; false when it did.
  bool PauseUnlessClosing(DWORD milliseconds);

  std::unique_ptr<State> state_;
};
