// Takes apart what a player's connection sends: bare packets, an HTTP
// CONNECT request that opens a tunnel, and HTTP POST requests that each carry
// one packet. Hands the packet text on and tells the connection what to
// answer. Input is bounded: a request head of at most 4096 bytes and a body
// of at most 5000.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class RequestFraming {
public:
  static constexpr size_t MaxHead = 4096;
  static constexpr size_t MaxBody = 5000;
  static constexpr size_t MaxPending = MaxHead + MaxBody;

  enum class Event {
    Packets,   // packet text for the packet layer
    Connect,   // a CONNECT request: answer that the tunnel is open
    Post,      // a POST request's body (packet text) follows in the same call
  };
  using Sink = std::function<void(Event event, const char* text, size_t length)>;

  // With `httpFirst` the stream must open with a request: bare packets are
  // refused until a CONNECT or POST was seen.
  explicit RequestFraming(bool httpFirst = false) : httpFirst_(httpFirst) {}

  // Consumes `length` bytes. False when the stream is not acceptable (a bad
  // request line, a request head or body over its limit, an HTTP method other
  // than CONNECT and POST); the connection is then to be closed.
  bool Feed(const char* data, size_t length, const Sink& sink);
  // True once any POST was seen: answers are then wrapped as HTTP responses.
  bool SawPost() const { return sawPost_; }
  size_t Pending() const { return pending_.size(); }

private:
  bool Step(const Sink& sink, bool* progressed);
  std::string pending_;
  bool sawPost_ = false;
  bool httpFirst_;
  bool sawRequest_ = false;
};
