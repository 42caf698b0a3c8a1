// The packet layer driven as the client object drives it: a send thread
// writing numbered messages, a network thread feeding the peer's
// acknowledgements, a main thread running the time-out rules, all at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "tests/transport_wire/WireFixture.h"

namespace {

struct ThreadedSeam : IWireSeam {
  std::mutex mutex;
  std::condition_variable written;
  std::deque<std::string> dataPackets;
  std::atomic<int> giveUps{0};
  std::atomic<uint32_t> now{0};

  bool SendSocket(const char* text, uint32_t length, int32_t) override {
    std::string packet(text, length);
    if (packet.starts_with("<b44><h44>2<p>")) {
      std::lock_guard<std::mutex> hold(mutex);
      dataPackets.push_back(packet);
      written.notify_one();
    }
    return true;
  }
  void ReleaseSender() override {}
  bool IsAwaitingReply() override { return false; }
  void ReleaseSendTokens(int32_t) override {}
  void ReturnAckToken() override {}
  void GiveUp() override { ++giveUps; }
  void RequestReconnect() override {}
  void Deliver(NetPackage&) override {}
  bool IsLoggedIn() override { return true; }
  void OnLoggedIn() override {}
  void OnServerClosed() override {}
  uint32_t Tick() override { return now; }
};

TEST(PacketLayerThreaded, SendAcknowledgeAndTimersAtOnce) {
  ThreadedSeam seam;
  CPacketLayer layer(seam);
  layer.SetConnectionType(CPacketLayer::ConnectionPlain);
  layer.SetSessionID("S");
  constexpr uint32_t Count = 300;
  std::atomic<bool> done{false};

  std::thread network([&] {
    for (uint32_t acknowledged = 0; acknowledged < Count;) {
      std::string packet;
      {
        std::unique_lock<std::mutex> hold(seam.mutex);
        seam.written.wait(hold, [&] { return !seam.dataPackets.empty(); });
        packet = seam.dataPackets.front();
        seam.dataPackets.pop_front();
      }
      CPacketLayer::HeaderInfo info = CPacketLayer::ParseHeader(packet.data(), static_cast<uint32_t>(packet.size()));
      std::string ack = "<b44>" + header(5, info.number, "S") + "</b44>";
      layer.OnReceived(ack.data(), static_cast<uint32_t>(ack.size()));
      acknowledged = info.number;
    }
  });
  std::thread timers([&] {
    while (!done) {
      layer.OnTimer();
      std::this_thread::yield();
    }
  });

  for (uint32_t i = 0; i < Count; ++i) {
    layer.Queue(makeMessage(20, {"1", std::to_string(i)}));
    ASSERT_EQ(layer.SendData(), 2);
    layer.OutputStore().PopFront(2);
  }
  network.join();
  done = true;
  timers.join();
  EXPECT_EQ(layer.GetOutputCounter(), Count);
  EXPECT_EQ(layer.SentStore().GetCount(), 0);
  EXPECT_EQ(seam.giveUps, 0);
}


// The peer's acknowledgement of a message is read on the network thread just
// as the main thread's time-out copies that message for a resend. Read in
// the middle of the copy, it removed the record and left the copy to go out
// under the acknowledged number: the peer took it for a duplicate, never
// answered it, and the sender waited for that answer for good. The seam reads
// the acknowledgement from inside the resend (the layer asks it whether a
// reply is awaited there); the resend must keep it out until it is done, and
// the copy must then never be written.
struct AcknowledgingSeam : ThreadedSeam {
  CPacketLayer* layer = nullptr;
  std::thread network;
  bool acknowledged = false;
  int dataWrites = 0;

  bool SendSocket(const char* text, uint32_t length, int32_t type) override {
    if (std::string_view(text, length).starts_with("<b44><h44>2<p>")) ++dataWrites;
    return ThreadedSeam::SendSocket(text, length, type);
  }
  bool IsAwaitingReply() override {
    if (network.joinable()) return true;
    std::promise<void> read;
    std::future<void> done = read.get_future();
    network = std::thread([this, read = std::move(read)]() mutable {
      std::string ack = "<b44>" + header(5, 1, "S") + "</b44>";
      layer->OnReceived(ack.data(), static_cast<uint32_t>(ack.size()));
      read.set_value();
    });
    // Long enough for an unguarded read to finish; a guarded one waits for
    // the resend to end, which this wait is part of.
    acknowledged = done.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready;
    return true;
  }
};

TEST(PacketLayerThreaded, AnAcknowledgementDuringATimeOutsCopyLeavesNothingToResend) {
  AcknowledgingSeam seam;
  CPacketLayer layer(seam);
  seam.layer = &layer;
  layer.SetConnectionType(CPacketLayer::ConnectionPlain);
  layer.SetSessionID("S");
  layer.Queue(makeMessage(20, {"1", "1"}));
  ASSERT_EQ(layer.SendData(), 2);
  layer.OutputStore().PopFront(2);
  ASSERT_EQ(seam.dataWrites, 1);

  seam.now = CPacketLayer::AcknowledgeTimeout;
  layer.OnTimer();
  ASSERT_TRUE(seam.network.joinable()) << "the time-out did not copy the message";
  seam.network.join();
  EXPECT_FALSE(seam.acknowledged) << "the acknowledgement was read in the middle of the copy";

  // The copy is taken off unwritten; the next message gets the next number.
  EXPECT_EQ(layer.SendData(), 0);
  EXPECT_EQ(seam.dataWrites, 1) << "the acknowledged message went out again";
  EXPECT_EQ(layer.GetOutputCounter(), 1u);
  EXPECT_EQ(seam.giveUps, 0);
}

}  // namespace
