// A TCP relay on loopback between the client and a server. Silence() makes
// every connection open so far go quiet in both directions while both ends
// stay open: a half-open line. SilenceAnswers() quiets only the server's side
// of them: what the client writes still arrives, the answers are lost.
// Connections made later pass normally. HoldAnswers(true) keeps the server's
// side back, in order, until HoldAnswers(false) lets it through: a late answer.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net.h"

class Relay {
public:
  explicit Relay(uint16_t target);
  ~Relay();
  uint16_t Port() const { return listener_.localPort(); }
  void Silence() { silence_.store(Both); }
  void SilenceAnswers() { silence_.store(Answers); }
  void HoldAnswers(bool hold) { hold_.store(hold); }
  // Drops every write of the client's that contains `fragment` (empty: none).
  void DropFromClient(const std::string& fragment);

private:
  void Serve();
  uint16_t target_;
  plat::TcpSocket listener_;
  std::atomic<bool> stop_{false};
  enum Quiet { None, Both, Answers };
  std::atomic<Quiet> silence_{None};
  std::atomic<bool> hold_{false};
  std::mutex dropLock_;
  std::string drop_;
  std::thread thread_;
};
