/*
 * Collects what reaches the net handler and what the client writes, so tests can wait on them.
 * Recorder::Handle is a static handler that copies each package into a Received and appends it to
 * whichever recorder is registered in a file-level pointer guarded by its own lock. Tests wait
 * with WaitFor, which polls under the recorder's lock, or move the virtual clock with
 * advanceUntil. RecordingClient keeps a copy of each socket write before passing it on.
 */
#include "ClientHarness.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/clock.h"

#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetPackage.h"

namespace {
// Each new recorder replaces the one registered before it.
Recorder* current = nullptr;
std::mutex currentLock;
}  // namespace

Recorder::Recorder() {
  std::lock_guard lock(currentLock);
  current = this;
}

Recorder::~Recorder() {
  std::lock_guard lock(currentLock);
  // The pointer is cleared only while it still names this recorder, so destroying an older
  // recorder leaves a newer one registered.
  if (current == this) current = nullptr;
}

bool Recorder::Handle(NetPackage* package) {
  // currentLock is held for the whole call, so the destructor cannot finish while a package is
  // being added.
  std::lock_guard guard(currentLock);
  // Packages arriving with no recorder, and null packages, are dropped but still reported as
  // handled.
  if (!current || !package) return true;
  Received received;
  received.kind = package->GetKind();
  // The object is told apart by its dynamic type; any other type leaves only the kind recorded.
  if (auto* message = dynamic_cast<NetMessage*>(package->GetObject())) {
    received.type = message->GetType();
    const ListObjects& params = message->GetParams();
    for (int32_t i = 0; i < params.GetCount(); ++i) {
      char* data = nullptr;
      uint32_t length = 0;
      params.GetAt(i, &data, &length);
      // Each parameter is kept with its stored length, so zero bytes inside it survive.
      received.params.emplace_back(data, length);
    }
  } else if (auto* error = dynamic_cast<NetError*>(package->GetObject())) {
    received.code = error->GetCode();
  } else if (auto* information = dynamic_cast<NetInformation*>(package->GetObject())) {
    received.code = information->GetCode();
    received.value1 = information->GetValue1();
    received.value2 = information->GetValue2();
  }
  std::unique_lock lock(current->mutex_);
  // While blocked_ is set this waits and holds the network thread here; Unblock's notify wakes it.
  current->changed_.wait(lock, [] { return !current->blocked_; });
  current->packages_.push_back(std::move(received));
  current->changed_.notify_all();
  return true;
}

bool Recorder::WaitFor(const std::function<bool(const std::vector<Received>&)>& done, int timeoutMs) {
  // Also re-checked every few milliseconds: a condition may look at the
  // client rather than at the packages.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(mutex_);
  // done is called with mutex_ held. The lock is recursive, so done may call CountMessages or All.
  while (!done(packages_)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Besides Handle's notify, the 5 ms limit re-checks conditions that depend on state outside
    // the packages.
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

bool Recorder::WaitForMessage(int32_t type, Received* message, size_t skip, int timeoutMs) {
  return WaitFor(
      [&](const std::vector<Received>& packages) {
        size_t seen = 0;
        for (const auto& package : packages) {
          if (package.kind != NetPackage::KindMessage || package.type != type) continue;
          // With skip 1, the first matching message is counted and passed over, and the second one
          // is returned.
          if (seen++ == skip) {
            if (message) *message = package;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
}

size_t Recorder::CountErrors(uint32_t code) {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  // Each comparison adds 1 or 0.
  for (const auto& package : packages_) count += package.kind == NetPackage::KindError && package.code == code;
  return count;
}

size_t Recorder::CountMessages(int32_t type) {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& package : packages_) count += package.kind == NetPackage::KindMessage && package.type == type;
  return count;
}

std::vector<Received> Recorder::All() {
  std::lock_guard lock(mutex_);
  return packages_;
}

void Recorder::Block() {
  std::lock_guard lock(mutex_);
  blocked_ = true;
}

void Recorder::Unblock() {
  std::lock_guard lock(mutex_);
  blocked_ = false;
  changed_.notify_all();
}

RecordingClient::~RecordingClient() { Close(true); }

bool advanceUntil(const std::function<bool()>& done, int ticks) {
  // The main thread may start its wait just after a move: each move is
  // followed by a short real pause for it to react.
  for (int i = 0; i < ticks; ++i) {
    if (done()) return true;
    // The clock moves by one fixed step, then up to 40 pauses of 5 ms (200 ms at most) give the
    // other thread time to react.
    plat::advanceClock(30000);
    for (int j = 0; j < 40 && !done(); ++j) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check covers a change caused by the final step.
  return done();
}

bool RecordingClient::SendSocket(const char* text, uint32_t length, int32_t messageType) {
  {
    std::lock_guard lock(mutex_);
    // The write is recorded before it is sent, so even a failed send appears in Writes.
    writes_.emplace_back(text, length);
  }
  return CNetClient3::SendSocket(text, length, messageType);
}

std::vector<std::string> RecordingClient::Writes() {
  std::lock_guard lock(mutex_);
  return writes_;
}

size_t RecordingClient::CountWrites(const std::string& fragment) {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  // A write counts once however many times the fragment occurs in it.
  for (const auto& write : writes_) count += write.find(fragment) != std::string::npos;
  return count;
}

NetClientParams loopbackParams(uint16_t gamePort, uint16_t tunnelPort, uint32_t reconnectCount,
                               uint32_t reconnectDelay) {
  NetClientParams params{};
  std::strcpy(params.dns, "127.0.0.1");
  std::strcpy(params.ip, "127.0.0.1");
  std::strcpy(params.browseUrl, "127.0.0.1");
  // The game port goes in the low 16 bits and the tunnel port in the high 16. For example, game
  // 5000 and tunnel 5001 give 5001 × 65536 + 5000 = 327750536.
  params.port = gamePort | (uint32_t{tunnelPort} << 16);
  params.reconnectCount = reconnectCount;
  params.reconnectDelay = reconnectDelay;
  return params;
}

NetMessage makeRequest(int32_t type, std::initializer_list<std::string> params, int32_t priority) {
  NetMessage message;
  message.SetType(type);
  message.SetPriority(priority);
  // Each parameter is added as C text, so it ends at its first zero byte.
  for (const auto& param : params) message.GetParams().AddText(param.c_str());
  return message;
}
