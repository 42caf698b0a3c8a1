// The earlier client classes hand every operation to their working part, the
// client object set to bare bodies (BareBodyClient); what differs between
// them is their trace texts and how they close.
#include "transport/CNetClient.h"

#include "transport/BareBodyClient.h"
#include "transport/CNetClient2.h"
#include "transport/TraceFile.h"

namespace {

// The fields follow EarlierVariant's order: the text Close traces first, the totals title, and
// whether Close sends the disconnect. Only kFirst sets the last one.
const EarlierVariant kFirst{"Closing NetClient !!!", "*****T O T A L   T R A N S F E R E D*****", true};
const EarlierVariant kSecond{"Closing NetClient2 !!!", "*****T O T A L   T R A N S F E R E D 2*****", false};
// The constructor writes its version line as the first line of a new trace file, and
// kSecondVersion starts the new file made by CNetClient2::Init.
const char kFirstVersion[] = "VERSION CVS 1.96";
const char kSecondVersion[] = "VERSION CVS 1.92 NetClient2";

}  // namespace

// ---- CNetClient ------------------------------------------------------------

CNetClient::CNetClient() : CNetClient(kFirst, kFirstVersion) {}

// trace_ exists before the working part is made, because BareBodyClient keeps a reference to it
// and copies the variant.
CNetClient::CNetClient(const EarlierVariant& variant, const char* versionLine)
    : variant_(std::make_unique<EarlierVariant>(variant)), trace_(std::make_unique<TraceFile>()) {
  trace_->Write(versionLine, true);
  MakeWorkingPart();
}

// Dropping the working part first lets its destructor close an open client, tracing the closing
// text and totals into trace_, which still exists, before this final line.
CNetClient::~CNetClient() {
  DropWorkingPart();
  trace_->Write("Destroyed !", false);
}

// This assignment destroys any earlier working part, closing it if it is open.
void CNetClient::MakeWorkingPart() { engine_ = std::make_unique<BareBodyClient>(*trace_, *variant_); }

void CNetClient::DropWorkingPart() { engine_.reset(); }

// Every forward below checks engine_ first. Without it, bool operations give false, counts give 0,
// pointers give null, GetNetworkType gives NetTypeOther and GetConnectionState gives StateClosed.
bool CNetClient::Open(NetClientParams& params) { return engine_ && engine_->Open(params); }

enNETTYPE CNetClient::GetNetworkType() { return engine_ ? engine_->GetNetworkType() : NetTypeOther; }

bool CNetClient::Login(const char* user, const char* password, const char* text3, uint32_t number,
                       const char* text4, const char* text5) {
  return engine_ && engine_->Login(user, password, text3, number, text4, text5);
}

uint32_t CNetClient::Send(const NetMessage* message) { return engine_ ? engine_->Send(message) : 0; }

// With no working part there is nothing to close, so Close reports success rather than false.
bool CNetClient::Close(bool clearStores) { return !engine_ || engine_->Close(clearStores); }

void CNetClient::SetNetHandler(NetHandler handler) {
  if (engine_) engine_->SetNetHandler(handler);
}

// A null client, or a client without a working part, ends the thread at once with 0.
DWORD CNetClient::MainThread(CNetClient* client) {
  if (client && client->engine_) client->engine_->MainThreadProc();
  return 0;
}

DWORD CNetClient::NetEventThread(CNetClient* client) {
  if (client && client->engine_) client->engine_->NetEventThreadProc();
  return 0;
}

DWORD CNetClient::SendDataThread(CNetClient* client) {
  if (client && client->engine_) client->engine_->SendDataThreadProc();
  return 0;
}

bool CNetClient::AutoConnect() { return engine_ && engine_->AutoConnect(); }
bool CNetClient::BrowseInet() { return engine_ && engine_->BrowseInet(); }

void CNetClient::CheckConnManagerStatus(DWORD status, bool trace) {
  if (engine_) engine_->CheckConnManagerStatus(status, trace);
}

void CNetClient::ClearTempList(int32_t identifier) {
  if (engine_) engine_->ClearTempList(identifier);
}

bool CNetClient::Connect() { return engine_ && engine_->Connect(); }

void CNetClient::Decode(char* buffer, uint32_t length) {
  if (engine_) engine_->Decode(buffer, length);
}

void CNetClient::Encode(char* buffer, uint32_t length) {
  if (engine_) engine_->Encode(buffer, length);
}

// Reporting StateClosed without a working part makes a destroyed client look the same as a closed
// one.
int32_t CNetClient::GetConnectionState() { return engine_ ? engine_->GetConnectionState() : StateClosed; }
const char* CNetClient::GetNextHostName() { return engine_ ? engine_->GetNextHostName() : nullptr; }
uint32_t CNetClient::GetReconCount() { return engine_ ? engine_->GetReconCount() : 0; }

void CNetClient::GetSockError(bool reconnect, int32_t code) {
  if (engine_) engine_->GetSockError(reconnect, code);
}

uint32_t CNetClient::IncreaseReconCount() { return engine_ ? engine_->IncreaseReconCount() : 0; }

// The trace file belongs to the object, not to its working part: it is
// written also while there is none.
void CNetClient::NetClientTrace(const char* text, bool newFile) { trace_->Write(text, newFile); }

void CNetClient::PackageAndSetToOutputQueue(const NetMessage* message) {
  if (engine_) engine_->PackageAndSetToOutputQueue(message);
}

void CNetClient::ReConnect(DWORD delayMs, bool nextAttempt) {
  if (engine_) engine_->ReConnect(delayMs, nextAttempt);
}

int32_t CNetClient::ReadData() { return engine_ ? engine_->ReadData() : 0; }

void CNetClient::RequestIPromoBlock(const char* text, int32_t number) {
  if (engine_) engine_->RequestIPromoBlock(text, number);
}

void CNetClient::ResumeNetThread() {
  if (engine_) engine_->ResumeNetThread();
}

// Without a working part SendData gives -1, not 0.
int32_t CNetClient::SendData() { return engine_ ? engine_->SendData() : -1; }
bool CNetClient::SendDisconnect() { return engine_ && engine_->SendDisconnect(); }
bool CNetClient::SendKeepAlive() { return engine_ && engine_->SendKeepAlive(); }

bool CNetClient::SendSocket(const char* text, uint32_t length, int32_t messageType) {
  return engine_ && engine_->SendSocket(text, length, messageType);
}

void CNetClient::SetConnectionState(int32_t state) {
  if (engine_) engine_->SetConnectionState(state);
}

void CNetClient::SetError(NetPackage* package, uint32_t code) {
  if (engine_) engine_->SetError(package, code);
}

void CNetClient::SetInformation(NetPackage* package, uint32_t code, int32_t value1, int32_t value2) {
  if (engine_) engine_->SetInformation(package, code, value1, value2);
}

void CNetClient::SetToCacheBuf(const char* text, uint32_t length) {
  if (engine_) engine_->SetToCacheBuf(text, length);
}

void CNetClient::ShutDown() {
  if (engine_) engine_->ShutDown();
}

void CNetClient::SuspendNetThread() {
  if (engine_) engine_->SuspendNetThread();
}

void CNetClient::UnPackageAndSetToInputQueue(const NetMessage* message) {
  if (engine_) engine_->UnPackageAndSetToInputQueue(message);
}

void CNetClient::ZeroReconCount() {
  if (engine_) engine_->ZeroReconCount();
}

// ---- CNetClient2 -----------------------------------------------------------

CNetClient2::CNetClient2() : CNetClient(kSecond, kFirstVersion) {}

CNetClient2::~CNetClient2() = default;

// The body is the same as CNetClient::Close. No disconnect is sent because the working part was
// made with kSecond, whose disconnect flag is false.
bool CNetClient2::Close(bool clearStores) {
  BareBodyClient* engine = WorkingPart();
  return !engine || engine->Close(clearStores);
}

// Returns true whether or not a disconnect went out, and the result of SendDisconnect is dropped.
bool CNetClient2::Logout() {
  BareBodyClient* engine = WorkingPart();
  if (engine && engine->GetConnectionState() == StateLoggedIn) engine->SendDisconnect();
  return true;
}

// Dropping before making means the old part closes and traces its totals into the current file
// before the new version line starts a fresh one.
bool CNetClient2::Init() {
  DropWorkingPart();
  MakeWorkingPart();
  NetClientTrace(kSecondVersion, true);
  return true;
}

// The trace file outlives the working part, so this line is still written. Every forward then does
// nothing until Init.
void CNetClient2::Destroy() {
  DropWorkingPart();
  NetClientTrace("Destroyed NetClient2!", false);
}
