// The receive path per byte, whatever the size of the reads, and the body
// text of one message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/CBase64.h"
#include "net/NetMessage.h"
#include "platform/backend.h"
#include "transport/CPacketLayer.h"

namespace {

// Counts instead of recording, so that the figures are the layer's own.
struct CountingSeam : IWireSeam {
  // When set, every sent byte is appended here; stream() uses this to record the wire text.
  std::string* capture = nullptr;
  size_t writes = 0;
  size_t delivered = 0;
  bool SendSocket(const char* text, uint32_t length, int32_t) override {
    if (capture) capture->append(text, length);
    ++writes;
    return true;
  }
  void ReleaseSender() override {}
  bool IsAwaitingReply() override { return false; }
  void ReleaseSendTokens(int32_t) override {}
  void ReturnAckToken() override {}
  // Aborts the whole process, so a layer that gives up ends the run instead of being timed.
  void GiveUp() override { std::abort(); }
  void RequestReconnect() override {}
  void Deliver(NetPackage&) override { ++delivered; }
  bool IsLoggedIn() override { return true; }
  void OnLoggedIn() override {}
  void OnServerClosed() override {}
  uint32_t Tick() override { return 0; }
};

// File parts as a server sends them: numbered type-9 messages of 1536 bytes
// each (2048 Base64 characters), about 2.1 KB per packet.
const std::string& stream(size_t megabytes) {
  // One cache slot per megabyte count, so the argument must stay below 8. Each size is generated
  // on first use and reused afterwards.
  static std::string cached[8];
  std::string& text = cached[megabytes];
  if (!text.empty()) return text;
  CountingSeam seam;
  seam.capture = &text;
  CPacketLayer server(seam, CPacketLayer::Role::Server);
  server.SetSessionID("session-1");
  std::string bytes(1536, '\0');
  CBase64 base64;
  std::vector<char> encoded(CBase64::EncodeCapacity(1536));
  // Appends parts until the text reaches the requested number of MiB. At about 2.1 KB per packet,
  // 1 MB takes roughly 490 parts.
  for (int part = 1; text.size() < megabytes * 1024 * 1024; ++part) {
    // Payload byte i is i * 7 + part, truncated to char, so every part carries different data.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + part);
    base64.Encode(bytes.data(), 1536, encoded.data());
    NetMessage message;
    message.SetType(9);
    message.GetParams().AddText("2");
    message.GetParams().AddText("file-1");
    message.GetParams().AddText(std::to_string(part).c_str());
    message.GetParams().AddText(encoded.data());
    server.WriteNumbered(message);
    // Clearing the sent store after each write keeps it from holding every part as the stream
    // grows.
    server.SentStore().ClearSent();
  }
  return text;
}

void BM_ReceiveStream(benchmark::State& state) {
  plat::selectBackend(plat::Backend::Real);
  // range(0) is the read size and range(1) the megabytes, in the order given to ArgNames.
  const size_t read = static_cast<size_t>(state.range(0));
  const std::string& text = stream(static_cast<size_t>(state.range(1)));
  size_t delivered = 0;
  for (auto _ : state) {
    CountingSeam seam;
    CPacketLayer client(seam);
    client.SetConnectionType(CPacketLayer::ConnectionPlain);
    // Feeds the stream in pieces of read bytes, with a shorter last piece. For example, 10,100
    // bytes read 2,500 at a time gives four full pieces and one of 100.
    for (size_t offset = 0; offset < text.size(); offset += read) {
      size_t length = std::min(read, text.size() - offset);
      client.OnReceived(text.data() + offset, static_cast<uint32_t>(length));
    }
    // A fresh client and seam per iteration, so messages reports the deliveries from a single pass
    // over the stream.
    delivered = seam.delivered;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["messages"] = static_cast<double>(delivered);
}
BENCHMARK(BM_ReceiveStream)
    ->ArgNames({"read", "MB"})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({100, 1})
    ->Args({100, 4})
    ->Args({2500, 1})
    ->Args({2500, 4})
    ->Unit(benchmark::kMillisecond);

void BM_SerializeParse(benchmark::State& state) {
  NetMessage message;
  message.SetType(9);
  message.GetParams().AddText("1");
  message.GetParams().AddText("file-identifier-1");
  message.GetParams().AddText("42");
  char body[256];
  NetMessage parsed;
  for (auto _ : state) {
    int32_t length = message.Serialize(body, sizeof body);
    benchmark::DoNotOptimize(length);
    // The same parsed object is reused on every iteration.
    parsed.Parse(body, static_cast<size_t>(length));
    benchmark::DoNotOptimize(parsed.GetParams().GetCount());
  }
}
BENCHMARK(BM_SerializeParse);

}  // namespace
