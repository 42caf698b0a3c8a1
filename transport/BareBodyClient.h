// Internal to the transport library: the working part of the earlier client
// classes. It is the client object with its threads and reconnection, set to
// bare bodies on the wire, tracing into the trace file, and closing the way
// its variant does. CNetClient and CNetClient2 hold one and hand their
// operations to it.
#pragma once

#include <atomic>

#include "transport/CNetClient3.h"

class TraceFile;

struct EarlierVariant {
  const char* closingText;  // traced first by Close
  const char* totalsTitle;  // the line between the stars of the totals
  bool disconnectOnClose;   // Close says goodbye to the server when logged in
};

class BareBodyClient final : public CNetClient3 {
public:
  BareBodyClient(TraceFile& trace, const EarlierVariant& variant);
  // Closes here, while the overrides below still stand.
  ~BareBodyClient() override;

  bool Open(NetClientParams& params) override;
  bool Close(bool clearStores) override;

  // The operations the earlier classes reach under the same names.
  using CNetClient3::AutoConnect;
  using CNetClient3::BrowseInet;
  using CNetClient3::CheckConnManagerStatus;
  using CNetClient3::ClearTempList;
  using CNetClient3::Connect;
  using CNetClient3::Decode;
  using CNetClient3::Encode;
  using CNetClient3::GetNextHostName;
  using CNetClient3::GetReconCount;
  using CNetClient3::GetSockError;
  using CNetClient3::IncreaseReconCount;
  using CNetClient3::MainThreadProc;
  using CNetClient3::NetEventThreadProc;
  using CNetClient3::PackageAndSetToOutputQueue;
  using CNetClient3::ReadData;
  using CNetClient3::RequestIPromoBlock;
  using CNetClient3::ResumeNetThread;
  using CNetClient3::SendData;
  using CNetClient3::SendDataThreadProc;
  using CNetClient3::SendDisconnect;
  using CNetClient3::SendKeepAlive;
  using CNetClient3::SendSocket;
  using CNetClient3::SetConnectionState;
  using CNetClient3::SetError;
  using CNetClient3::SetInformation;
  using CNetClient3::SetToCacheBuf;
  using CNetClient3::ShutDown;
  using CNetClient3::SuspendNetThread;
  using CNetClient3::UnPackageAndSetToInputQueue;
  using CNetClient3::ZeroReconCount;

  void NetClientTrace(const char* text, bool newFile) override;

private:
  TraceFile& trace_;
  const EarlierVariant variant_;
  std::atomic<bool> opened_{false};
};
