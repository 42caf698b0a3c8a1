// The packet layer driven as the client object drives it: a send thread
// writing numbered messages, a network thread feeding the peer's
// acknowledgements, a main thread running the time-out rules, all at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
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

}  // namespace
