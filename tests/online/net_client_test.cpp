// The game's net client adapter: packages from the transport's threads reach
// the listener one per 0x41A notification on the window thread, in order, and
// nothing is left behind; then the real client from libTransport.so against
// the reference server over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetMessage.h"
#include "net/NetPackage.h"
#include "online/G2NetClient.h"
#include "online/INetListener.h"
#include "platform/window.h"
#include "shell/PimMessages.h"

namespace {

// One callback as the listener got it: `value` holds the message type or the error or information
// code, and `params` keeps each message parameter's bytes so a test can still compare them after
// the callback has returned.
struct Heard {
  std::string kind;  // "message", "error", "information"
  int64_t value = 0;  // type or code
  std::vector<std::string> params;
};

// Appends every callback to `heard_` in the order it arrives and always returns true, so tests can
// check both the order and the count of deliveries.
class RecordingListener : public INetListener {
public:
  bool onNetMessage(PimNetClient*, NetMessage* message) override {
    Heard heard{"message", message->GetType(), {}};
    const ListObjects& params = message->GetParams();
    // Each parameter is copied with its explicit length, so zero bytes inside a file part survive;
    // the loopback test compares those parts byte for byte.
    for (int32_t i = 0; i < params.GetCount(); ++i) {
      char* data = nullptr;
      uint32_t length = 0;
      params.GetAt(i, &data, &length);
      heard.params.emplace_back(data, length);
    }
    heard_.push_back(heard);
    return true;
  }
  bool onNetError(PimNetClient*, NetError* error) override {
    heard_.push_back({"error", error->GetCode(), {}});
    return true;
  }
  bool onNetInformation(PimNetClient*, NetInformation* information) override {
    heard_.push_back({"information", information->GetCode(), {}});
    return true;
  }
  std::vector<Heard> heard_;
};

// Peeks with PM_NOREMOVE, so checking for a leftover notification does not consume one that a
// later step still needs.
bool notificationPending() {
  MSG message;
  return plat::peekMessage(&message, nullptr, PIM_WM_NETQUEUE, PIM_WM_NETQUEUE, plat::PM_NOREMOVE);
}

// Handles every queued 0x41A as a screen would; returns how many there were.
size_t handleNotifications(PimNetClient& client) {
  // Each removed notification leads to exactly one processPackage call. The count is returned so
  // the stress test can yield when nothing was handled.
  size_t handled = 0;
  MSG message;
  while (plat::peekMessage(&message, nullptr, PIM_WM_NETQUEUE, PIM_WM_NETQUEUE, plat::PM_REMOVE)) {
    client.processPackage();
    ++handled;
  }
  return handled;
}

// Builds a package of message kind with the given type and a single text parameter "x". The stress
// test uses the type to number its packages.
NetPackage messagePackage(int32_t type) {
  NetMessage message;
  message.SetType(type);
  message.GetParams().AddText("x");
  NetPackage package;
  package.SetKind(NetPackage::KindMessage);
  package.SetObject(&message);
  return package;
}

NetPackage errorPackage(uint32_t code) {
  NetError error(code);
  NetPackage package;
  package.SetKind(NetPackage::KindError);
  package.SetObject(&error);
  return package;
}

NetPackage informationPackage(uint32_t code) {
  NetInformation information(code, 1, 2);
  NetPackage package;
  package.SetKind(NetPackage::KindInformation);
  package.SetObject(&information);
  return package;
}

TEST(PimNetClient, ThreePackagesThreeNotificationsInOrder) {
  // A throwaway client drains any notifications that earlier tests left queued, so the counts
  // below start from zero.
  handleNotifications(*G2NetClient::create(nullptr));  // a clean queue
  RecordingListener listener;
  auto client = G2NetClient::create(&listener);
  // As the transport does: on its own thread, in quick succession.
  std::thread transport([] {
    NetPackage packages[] = {messagePackage(1), errorPackage(5), informationPackage(3)};
    for (NetPackage& package : packages) PimNetClient::onTransportPackage(&package);
  });
  transport.join();
  EXPECT_EQ(client->queuedPackages(), 3u);

  size_t notifications = 0;
  MSG message;
  while (plat::peekMessage(&message, nullptr, PIM_WM_NETQUEUE, PIM_WM_NETQUEUE, plat::PM_REMOVE)) {
    // The listener's size is taken before each processPackage, which proves that each notification
    // delivers exactly one package and not a batch.
    size_t before = listener.heard_.size();
    EXPECT_TRUE(client->processPackage());
    EXPECT_EQ(listener.heard_.size(), before + 1) << "one package per notification";
    ++notifications;
  }
  EXPECT_EQ(notifications, 3u);
  ASSERT_EQ(listener.heard_.size(), 3u);
  EXPECT_EQ(listener.heard_[0].kind, "message");
  EXPECT_EQ(listener.heard_[0].value, 1);
  EXPECT_EQ(listener.heard_[1].kind, "error");
  EXPECT_EQ(listener.heard_[1].value, 5);
  EXPECT_EQ(listener.heard_[2].kind, "information");
  // Once drained, nothing may remain: the queue is empty, no notification is pending, and a
  // further processPackage reports false.
  EXPECT_EQ(client->queuedPackages(), 0u);
  EXPECT_FALSE(notificationPending());
  EXPECT_FALSE(client->processPackage());
}

TEST(PimNetClient, PackagesArrivingWhileHandledAreNeverStranded) {
  // A transport thread keeps delivering while the window thread handles
  // notifications: every package must still be heard, each exactly once.
  RecordingListener listener;
  auto client = G2NetClient::create(&listener);
  // The packages are numbered 0..1999 through their type, so the check at the end can confirm
  // order, that none is missing and that none is doubled.
  constexpr int kPackages = 2000;
  std::thread transport([] {
    for (int i = 0; i < kPackages; ++i) {
      NetPackage package = messagePackage(i);
      PimNetClient::onTransportPackage(&package);
    }
  });
  // The deadline keeps a lost package from hanging the test; the assertion below then reports the
  // shortfall.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (listener.heard_.size() < kPackages && std::chrono::steady_clock::now() < deadline) {
    if (handleNotifications(*client) == 0) std::this_thread::yield();
  }
  transport.join();
  // Packages queued after the loop's last check are handled here, once the transport has finished.
  handleNotifications(*client);
  ASSERT_EQ(listener.heard_.size(), static_cast<size_t>(kPackages));
  // Index i must hold value i: every package is heard exactly once and in the order it was sent.
  for (int i = 0; i < kPackages; ++i) ASSERT_EQ(listener.heard_[i].value, i);
  EXPECT_FALSE(notificationPending());
}

TEST(PimNetClient, OpenWithoutHostsStaysClosed) {
  RecordingListener listener;
  auto client = G2NetClient::create(&listener);
  EXPECT_TRUE(client->closed()) << "closed from construction";
  // Zeroed params name no host, so open has nothing to connect to.
  NetClientParams params{};
  // open returns true to mean that the client stayed closed; the loopback test asserts false for a
  // successful open.
  EXPECT_TRUE(client->open(params)) << "no host: open reports closed";
  EXPECT_TRUE(client->closed());
  EXPECT_FALSE(client->login("", "", nullptr, 12, "1", "PPC"));
}

TEST(PimNetClient, DestroyingWithQueuedPackagesCallsNoListener) {
  RecordingListener listener;
  {
    // The client is destroyed with two packages still queued. The listener must hear none of them,
    // and their notifications must be withdrawn.
    auto client = G2NetClient::create(&listener);
    NetPackage packages[] = {messagePackage(1), errorPackage(2)};
    for (NetPackage& package : packages) PimNetClient::onTransportPackage(&package);
    EXPECT_EQ(client->queuedPackages(), 2u);
  }
  EXPECT_TRUE(listener.heard_.empty());
  EXPECT_FALSE(notificationPending());
  // With no adapter, the transport's packages go nowhere.
  NetPackage late = messagePackage(1);
  // With no client alive, the transport's callback still returns true and posts nothing.
  EXPECT_TRUE(PimNetClient::onTransportPackage(&late));
  EXPECT_FALSE(notificationPending());
}

TEST(PimNetClient, CloseWithClearDropsQueueAndNotifications) {
  RecordingListener listener;
  auto client = G2NetClient::create(&listener);
  NetPackage package = messagePackage(9);
  PimNetClient::onTransportPackage(&package);
  // close(false) leaves the queue alone; only close(true) empties it and withdraws its
  // notification.
  EXPECT_TRUE(client->close(false));
  EXPECT_EQ(client->queuedPackages(), 1u) << "closing without clearing keeps the queue";
  EXPECT_TRUE(client->close(true));
  EXPECT_EQ(client->queuedPackages(), 0u);
  EXPECT_FALSE(notificationPending());
  EXPECT_TRUE(listener.heard_.empty());
}

// Waits (real time) for the listener to hear a message of `type`, handling
// notifications as the window thread does.
bool waitForMessage(PimNetClient& client, RecordingListener& listener, int64_t type, Heard* heard, size_t skip = 0) {
  // Polls every 5 ms against a 20-second real-time deadline, handling notifications on each pass.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    handleNotifications(client);
    // `seen` counts matching messages, and the post-increment compares before counting, so `skip`
    // picks the (skip+1)-th match. For example, part 3 passes skip 2 and gets the third type-9
    // reply, not the first again.
    size_t seen = 0;
    for (const Heard& h : listener.heard_)
      if (h.kind == "message" && h.value == type && seen++ == skip) {
        *heard = h;
        return true;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(G2NetClient, LoginServerTextAndFilePartsOverLoopback) {
  LoopbackServer::Options options;
  options.packageSize = 300000;
  LoopbackServer server(options);
  ASSERT_TRUE(server.Start());
  RecordingListener listener;
  auto client = G2NetClient::create(&listener);
  NetClientParams params{};
  std::strcpy(params.dns, "127.0.0.1");
  std::strcpy(params.ip, "127.0.0.1");
  std::strcpy(params.browseUrl, "127.0.0.1");
  // Two 16-bit ports are packed into one field, with the server port in the low half and the
  // tunnel port in the high half. For example, 5000 and 5001 give 5001·65536 + 5000 = 327750536.
  params.port = server.Port() | (uint32_t{server.TunnelPort()} << 16);
  params.reconnectCount = 5;
  params.reconnectDelay = 100;
  // Here false means the open succeeded (compare OpenWithoutHostsStaysClosed).
  ASSERT_FALSE(client->open(params));
  client->setListener(&listener);
  ASSERT_TRUE(client->login("", "", nullptr, 12, "1", "PPC"));

  Heard reply;
  // The login reply is message type 1. As read here, its params hold the identifier at 2, the
  // build at 3, the file name at 4 and the part count at 7.
  ASSERT_TRUE(waitForMessage(*client, listener, 1, &reply)) << "no login reply";
  ASSERT_GE(reply.params.size(), 8u);
  // Passing through c_str() cuts the text at the first zero byte.
  std::string identifier = reply.params[2].c_str();
  EXPECT_STREQ(reply.params[3].c_str(), "32");
  EXPECT_STREQ(reply.params[4].c_str(), "saltrun-32.cab");
  uint32_t parts = static_cast<uint32_t>(std::stoul(reply.params[7].c_str()));
  ASSERT_GT(parts, 1u);

  // Server message 1 is answered with a type-20 message that carries its text at params[2].
  client->requestServerMessage(1);
  Heard text;
  ASSERT_TRUE(waitForMessage(*client, listener, 20, &text));
  ASSERT_GE(text.params.size(), 3u);
  EXPECT_STREQ(text.params[2].c_str(), "Welcome to the tables");

  std::string file;
  // Parts are requested one at a time. Each type-9 reply carries the part number at [2] and the
  // bytes at [3], which are joined in order and compared with the served package.
  for (uint32_t k = 1; k <= parts; ++k) {
    client->requestFilePart(identifier.c_str(), k);
    Heard piece;
    ASSERT_TRUE(waitForMessage(*client, listener, 9, &piece, k - 1)) << "part " << k;
    ASSERT_EQ(piece.params.size(), 4u);
    ASSERT_EQ(std::stoul(piece.params[2].c_str()), k);
    // The part is appended whole, not through c_str(), so any zero bytes in it are kept.
    file += piece.params[3];
  }
  EXPECT_TRUE(file == server.Package()) << "the file arrived changed";
  EXPECT_TRUE(client->close(true));
  client.reset();
  server.Stop();
}

}  // namespace
