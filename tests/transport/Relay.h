// A TCP relay on loopback between the client and a server. Silence() makes
// every connection open so far go quiet in both directions while both ends
// stay open: a half-open line. Connections made later pass normally.
#pragma once

#include <atomic>
#include <thread>

#include "platform/net.h"

class Relay {
public:
  explicit Relay(uint16_t target);
  ~Relay();
  uint16_t Port() const { return listener_.localPort(); }
  void Silence() { silence_.store(true); }

private:
  void Serve();
  uint16_t target_;
  plat::TcpSocket listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silence_{false};
  std::thread thread_;
};
