/*
 * Switches the packet layer to bare-body framing at construction, keeps opened_ true only from a
 * successful Open to the next Close so the destructor closes only an open client, and sends each
 * trace line to the shared trace file.
 */
#include "transport/BareBodyClient.h"

#include "transport/TraceFile.h"

BareBodyClient::BareBodyClient(TraceFile& trace, const EarlierVariant& variant) : trace_(trace), variant_(variant) {
  UseBareBodies();
}

BareBodyClient::~BareBodyClient() {
  if (opened_.load()) Close(true);
}

bool BareBodyClient::Open(NetClientParams& params) {
  bool opened = CNetClient3::Open(params);
  if (opened) opened_.store(true);
  return opened;
}

bool BareBodyClient::Close(bool clearStores) {
  if (variant_.disconnectOnClose && GetConnectionState() == StateLoggedIn) SendDisconnect();
  opened_.store(false);
  return CloseAndTrace(clearStores, variant_.closingText, variant_.totalsTitle);
}

void BareBodyClient::NetClientTrace(const char* text, bool newFile) { trace_.Write(text, newFile); }
