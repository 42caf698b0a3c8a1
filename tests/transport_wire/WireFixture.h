// Helpers shared by the packet-layer tests: messages by list, their body
// text, and a client layer with its recording seam.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "net/CBase64.h"
#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetMessage.h"
#include "tests/transport_wire/RecordingSeam.h"
#include "transport/CPacketLayer.h"

// Parameters are added as text in list order; the default priority 2 is the value SendData returns
// for these messages and the one tests pass to PopFront.
inline NetMessage makeMessage(int32_t type, std::initializer_list<std::string> params, int32_t priority = 2) {
  NetMessage message;
  message.SetType(type);
  message.SetPriority(priority);
  for (const std::string& param : params) message.GetParams().AddText(param.c_str());
  return message;
}

inline std::string bodyOf(const NetMessage& message) {
  // One byte beyond GetSerializedLength is allocated, and the string is cut to the length
  // Serialize returns, so a terminator written into the spare byte is left out.
  std::vector<char> buffer(message.GetSerializedLength() + 1);
  int32_t length = message.Serialize(buffer.data(), static_cast<uint32_t>(buffer.size()));
  return std::string(buffer.data(), static_cast<size_t>(length));
}

inline std::string base64Of(const std::string& bytes) {
  CBase64 base64;
  std::string text(CBase64::EncodeCapacity(static_cast<uint32_t>(bytes.size())), '\0');
  int32_t written = base64.Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data());
  // Keeps one byte less than Encode reports, dropping the terminating NUL it counts; empty input
  // gives an empty string.
  text.resize(static_cast<size_t>(written - 1));
  return text;
}

inline std::string header(int32_t type, uint32_t number, const std::string& session) {
  // For example header(2, 4, "S") gives "<h44>2<p>4</p><p>S</p></h44>".
  return "<h44>" + std::to_string(type) + "<p>" + std::to_string(number) + "</p><p>" + session + "</p></h44>";
}

inline std::string packet(const std::string& inner) { return "<b44>" + inner + "</b44>"; }

// The parameters of a delivered message, as stored.
inline std::vector<std::string> paramsOf(const NetMessage& message) {
  std::vector<std::string> out;
  // Each node is copied with its stored length, so a text parameter keeps its trailing NUL here;
  // tests build expected values with z for that reason.
  for (ListObjects::ListNode* node = message.GetParams().GetHead(); node; node = node->next)
    out.emplace_back(node->data, node->length);
  return out;
}

inline std::string z(const std::string& text) { return text + std::string(1, '\0'); }

inline const NetMessage* deliveredMessage(const RecordingSeam& seam, size_t index) {
  // Null for an index past the end or for a package that is not a message, such as an error or
  // information, so callers check before use.
  if (index >= seam.delivered.size() || seam.delivered[index]->GetKind() != NetPackage::KindMessage) return nullptr;
  return static_cast<const NetMessage*>(seam.delivered[index]->GetObject());
}

// A client layer, connected over plain TCP, logged in with session "S".
struct WireClient {
  RecordingSeam seam;
  // Declared after seam so the layer is built with a seam that already exists; swapping the two
  // members would hand it an unbuilt one.
  CPacketLayer layer{seam};

  WireClient() {
    layer.SetConnectionType(CPacketLayer::ConnectionPlain);
    layer.SetHost("game.example");
  }
  void logIn(const std::string& session = "S") {
    layer.SetSessionID(session.c_str());
    // Logs in only by flipping the seam's switch; no attach packet is exchanged.
    seam.loggedIn = true;
  }
  void setCounters(uint32_t in, uint32_t out) {
    // The session is saved and restored around ZeroCounters, then each counter is raised one step
    // at a time to the value asked for.
    std::string session = layer.GetSessionID();
    layer.ZeroCounters();
    layer.SetSessionID(session.c_str());
    for (uint32_t i = 0; i < in; ++i) layer.IncreaseInputCounter();
    for (uint32_t i = 0; i < out; ++i) layer.IncreaseOutputCounter();
  }
  void receive(const std::string& text) { layer.OnReceived(text.data(), static_cast<uint32_t>(text.size())); }
  // Writes everything queued, as the send thread would, and returns every
  // numbered packet written so far. A write that fails stops it.
  std::vector<std::string> drainNumbered() {
    while (layer.OutputStore().GetCount() > 0) {
      int32_t priority = layer.SendData();
      EXPECT_GT(priority, 0) << "a queued message was not written";
      if (priority <= 0) break;
      // SendData's result is the priority of the message it wrote; the front of that priority is
      // popped here, and a zero or negative result ends the loop after the failed expectation.
      layer.OutputStore().PopFront(priority);
    }
    std::vector<std::string> numbered;
    for (const auto& write : seam.writes) {
      // Only data packets, header type 2, are kept; attach, acknowledge and unnumbered writes are
      // skipped.
      if (write.find("<h44>2<p>") != std::string::npos) numbered.push_back(write);
    }
    return numbered;
  }
};
