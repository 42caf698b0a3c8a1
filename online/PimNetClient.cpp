/*
 * Moves network events from the transport's threads to the window thread, and builds and sends the
 * framework's request messages. The constructor records the instance in a file-level pointer and
 * installs a static handler in the transport. That handler moves each package's object into queue_
 * and posts PIM_WM_NETQUEUE. processPackage, called once per notification, pops one package and
 * hands it to the listener according to its kind. The adapter mutex guards the shared pointer
 * against the destructor, and the queue's lock orders queuing against the dropping of
 * notifications.
 */
#include "online/PimNetClient.h"

#include <cstring>
#include <mutex>
#include <string>

#include "net/ListObjects.h"
#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetMessage.h"
#include "net/Protocol.h"
#include "net/NetPackage.h"
#include "online/INetListener.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"

namespace {

// The adapter the transport's handler feeds. The mutex keeps a late transport
// thread from queueing into an adapter that is being destroyed.
std::mutex adapterMutex;
PimNetClient* adapter = nullptr;

// The length passed counts the terminating NUL, so every text item carries its terminator.
void addText(ListObjects& list, const char* text) { list.Add(text, static_cast<uint32_t>(std::strlen(text) + 1)); }

// Numbers travel as decimal text; 0 travels as the empty text.
void addNumber(ListObjects& list, uint32_t number) {
  // The temporary string lives until the end of the full expression, so its pointer stays valid
  // inside addText; 42 travels as "42" and 0 as "".
  addText(list, number == 0 ? "" : std::to_string(number).c_str());
}

}  // namespace

PimNetClient::PimNetClient(std::unique_ptr<INetClient> transport, INetListener* listener)
    : listener_(listener), transport_(std::move(transport)) {
  {
    std::lock_guard<std::mutex> guard(adapterMutex);
    adapter = this;
  }
  // Without a transport no handler is installed, so this adapter never receives packages.
  if (transport_) transport_->SetNetHandler(&PimNetClient::onTransportPackage);
}

PimNetClient::~PimNetClient() {
  // Unregister first: from here on the transport's packages are dropped.
  {
    std::lock_guard<std::mutex> guard(adapterMutex);
    if (adapter == this) adapter = nullptr;
  }
  // Only a transport that is still open is closed, and it is closed with clearing.
  if (!closed_ && transport_) transport_->Close(true);
  secondary_.reset();
  transport_.reset();
  {
    // A handler call that is already running holds adapterMutex until it has posted, and the
    // pointer was cleared under that mutex above, so no notification can arrive after this drop.
    PimMonitor::Guard guard(queue_);
    dropPendingNotifications();
  }
  queue_.clear();
}

bool PimNetClient::open(NetClientParams& params) {
  // The settings are copied first, so the transport opens with the adapter's own copy.
  params_ = params;
  // A missing transport counts as a failed open, which leaves closed_ true.
  closed_ = !(transport_ && transport_->Open(params_));
  return closed_;
}

enNETTYPE PimNetClient::getNetworkType() { return transport_ ? transport_->GetNetworkType() : NetTypeOther; }

bool PimNetClient::login(const char* user, const char* password, const char* text3, uint32_t number,
                         const char* text4, const char* text5) {
  return transport_ && transport_->Login(user, password, text3, number, text4, text5);
}

// The head list's items come first and the tail's after them; the result is the transport's send
// number, or 0 without a transport.
uint32_t PimNetClient::sendBuilt(int32_t type, int32_t priority, const ListObjects* head, const ListObjects* tail) {
  NetMessage message;
  message.SetType(type);
  message.SetPriority(priority);
  if (head) message.GetParams().AddList(*head);
  if (tail) message.GetParams().AddList(*tail);
  return sendMessage(&message);
}

uint32_t PimNetClient::sendType2(const ListObjects& params) { return sendBuilt(netproto::MsgType2, 2, &params, nullptr); }
uint32_t PimNetClient::sendType3(const ListObjects& params) { return sendBuilt(netproto::MsgType3, 2, &params, nullptr); }

// A null text is sent as an empty text, so the head always has one item before the parameters.
uint32_t PimNetClient::sendType4(const char* text, const ListObjects& params) {
  ListObjects head;
  addText(head, text ? text : "");
  return sendBuilt(netproto::MsgType4, 2, &head, &params);
}

uint32_t PimNetClient::sendType11() {
  ListObjects head;
  addText(head, "1");
  return sendBuilt(netproto::MsgType11, 2, &head, nullptr);
}

uint32_t PimNetClient::sendType6(uint32_t number, const ListObjects& params, int32_t priority) {
  ListObjects head;
  addNumber(head, number);
  return sendBuilt(netproto::MsgType6, priority, &head, &params);
}

uint32_t PimNetClient::sendType5(const ListObjects& params) { return sendBuilt(netproto::MsgType5, 2, &params, nullptr); }

// Unlike addNumber, the value always goes as decimal text after the marker "2", so 0 travels as
// "2", "0".
uint32_t PimNetClient::sendType5Value(uint32_t number) {
  ListObjects head;
  addText(head, "2");
  addText(head, std::to_string(number).c_str());
  return sendBuilt(netproto::MsgType5, 2, &head, nullptr);
}

uint32_t PimNetClient::sendType8(const ListObjects& params) { return sendBuilt(netproto::MsgType8, 2, &params, nullptr); }
// Builds exactly the same message as sendType8.
uint32_t PimNetClient::sendType8B(const ListObjects& params) { return sendBuilt(netproto::MsgType8, 2, &params, nullptr); }
uint32_t PimNetClient::sendType9(const ListObjects& params) { return sendBuilt(netproto::MsgFilePart, 2, &params, nullptr); }

// The head holds the number as text, then the raw bytes as one item of exactly `length` bytes with
// no terminator added.
uint32_t PimNetClient::sendType10(uint32_t number, const void* bytes, uint32_t length, int32_t priority) {
  ListObjects head;
  addNumber(head, number);
  head.Add(bytes, length);
  return sendBuilt(netproto::MsgChunked, priority, &head, nullptr);
}

uint32_t PimNetClient::callSecondary(uint32_t number, const ListObjects& params) {
  return secondary_ ? secondary_->sendType6(number, params, 2) : 0;
}

bool PimNetClient::close(bool clear) {
  if (clear) {
    PimMonitor::Guard guard(queue_);
    dropPendingNotifications();
    queue_.clear();
  }
  // Without a transport the adapter simply counts as closed.
  closed_ = transport_ ? transport_->Close(clear) : true;
  return closed_;
}

uint32_t PimNetClient::sendMessage(const NetMessage* message) { return transport_ ? transport_->Send(message) : 0; }

void PimNetClient::setListener(INetListener* listener) { listener_ = listener; }

bool PimNetClient::onTransportPackage(NetPackage* package) {
  // Null packages or packages without an object are ignored but still answered with true.
  if (!package || !package->GetObject()) return true;
  std::lock_guard<std::mutex> guard(adapterMutex);
  // After the destructor has cleared the pointer, packages are dropped here.
  if (!adapter) return true;
  // Queue and notify under the queue's lock, so that processPackage, which
  // drops stale notifications under the same lock, never drops this one.
  PimMonitor::Guard queueGuard(adapter->queue_);
  // The transport's package lives only for this call: its object moves to
  // the queue instead of being copied.
  auto queued = std::make_unique<NetPackage>();
  queued->SetKind(package->GetKind());
  // The transport's package is left without its object; the queued copy takes it over.
  queued->AdoptObject(package->ReleaseObject());
  adapter->queue_.pushBack(std::move(queued));
  // One notification is posted for each queued package.
  pimPostMessage(PIM_WM_NETQUEUE, 0, 0);
  return true;
}

bool PimNetClient::processPackage() {
  std::unique_ptr<NetPackage> package;
  {
    // Only the pop and the notification bookkeeping run under the queue's lock; the listener is
    // called after the lock is released.
    PimMonitor::Guard guard(queue_);
    package = queue_.popFront();
    if (!package) return false;
    // One notification per package: none left over once the queue is empty.
    if (queue_.empty())
      dropPendingNotifications();
    else
      pimPostMessage(PIM_WM_NETQUEUE, 0, 0);
  }
  // A package of an unknown kind is popped and discarded, and false is returned just as for an
  // empty queue.
  bool handled = false;
  switch (package->GetKind()) {
    case NetPackage::KindMessage:
      // The package counts as handled even when no listener is set.
      if (listener_) listener_->onNetMessage(this, static_cast<NetMessage*>(package->GetObject()));
      handled = true;
      break;
    case NetPackage::KindInformation:
      if (listener_) listener_->onNetInformation(this, static_cast<NetInformation*>(package->GetObject()));
      handled = true;
      break;
    case NetPackage::KindError:
      if (listener_) listener_->onNetError(this, static_cast<NetError*>(package->GetObject()));
      handled = true;
      break;
    default:
      break;
  }
  return handled;
}

// The range covers only PIM_WM_NETQUEUE, so other pending messages stay.
void PimNetClient::dropPendingNotifications() { pimDropMessages(PIM_WM_NETQUEUE, PIM_WM_NETQUEUE); }
