// The first transport client: the same purpose and connection policy as
// CNetClient3, but every message travels as its bare body, without packets,
// numbering, acknowledgement or session, and the client writes its trace to
// "TransportDbg.txt" in the cache folder. Nothing in the game creates it; it
// is part of the library's interface.
//
// The declaration order of the virtual operations is the table's order and
// must not change.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wintypes.h"
#include "transport/INetClient.h"

class BareBodyClient;
class NetMessage;
class NetPackage;
class TraceFile;
struct EarlierVariant;

class TRANSPORT_API CNetClient : public INetClient {
public:
  // Starts a new trace file with the version line.
  CNetClient();
  // Closes an open client first.
  ~CNetClient() override;
  CNetClient(const CNetClient&) = delete;
  CNetClient& operator=(const CNetClient&) = delete;

  bool Open(NetClientParams& params) override;
  enNETTYPE GetNetworkType() override;
  bool Login(const char* user, const char* password, const char* text3, uint32_t number, const char* text4,
             const char* text5) override;
  uint32_t Send(const NetMessage* message) override;
  // Says goodbye to the server first when logged in.
  bool Close(bool clearStores) override;
  void SetNetHandler(NetHandler handler) override;

  // Thread bodies of `client`: each runs the matching loop and ends with 0.
  static DWORD MainThread(CNetClient* client);
  static DWORD NetEventThread(CNetClient* client);
  static DWORD SendDataThread(CNetClient* client);

protected:
  // For a derived variant: its own close texts; `versionLine` starts the
  // trace file.
  CNetClient(const EarlierVariant& variant, const char* versionLine);

  // The operations of the same names of CNetClient3, on this client. Without
  // a working part (after CNetClient2::Destroy) they do nothing and return
  // false, zero or null.
  bool AutoConnect();
  bool BrowseInet();
  void CheckConnManagerStatus(DWORD status, bool trace);
  void ClearTempList(int32_t identifier);
  bool Connect();
  void Decode(char* buffer, uint32_t length);
  void Encode(char* buffer, uint32_t length);
  int32_t GetConnectionState();
  const char* GetNextHostName();
  uint32_t GetReconCount();
  void GetSockError(bool reconnect, int32_t code);
  uint32_t IncreaseReconCount();
  void NetClientTrace(const char* text, bool newFile);
  void PackageAndSetToOutputQueue(const NetMessage* message);
  void ReConnect(DWORD delayMs, bool nextAttempt);
  int32_t ReadData();
  void RequestIPromoBlock(const char* text, int32_t number);
  void ResumeNetThread();
  int32_t SendData();
  bool SendDisconnect();
  bool SendKeepAlive();
  bool SendSocket(const char* text, uint32_t length, int32_t messageType);
  void SetConnectionState(int32_t state);
  void SetError(NetPackage* package, uint32_t code);
  void SetInformation(NetPackage* package, uint32_t code, int32_t value1, int32_t value2);
  void SetToCacheBuf(const char* text, uint32_t length);
  void ShutDown();
  void SuspendNetThread();
  void UnPackageAndSetToInputQueue(const NetMessage* message);
  void ZeroReconCount();

  // The working part: made by the constructors and CNetClient2::Init, gone
  // after CNetClient2::Destroy.
  void MakeWorkingPart();
  void DropWorkingPart();
  BareBodyClient* WorkingPart() { return engine_.get(); }

private:
  std::unique_ptr<EarlierVariant> variant_;
  std::unique_ptr<TraceFile> trace_;  // outlives the working part, which traces into it
  std::unique_ptr<BareBodyClient> engine_;
};
