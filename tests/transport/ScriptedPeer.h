// A scripted server on loopback: accepts connections, waits for each of the
// client's packets and answers with the texts the test gives, then keeps
// reading until the client goes. Shows exactly what the client does with
// answers the reference server would never send.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

class ScriptedPeer {
public:
  // `answers[i]` is written after the client's (i+1)-th complete packet.
  explicit ScriptedPeer(std::vector<std::string> answers);
  ~ScriptedPeer();
  uint16_t Port() const { return listener_.localPort(); }
  // Everything the client wrote, over all its connections.
  std::string Received();
  int Connections() const { return connections_.load(); }

private:
  void Serve();
  std::vector<std::string> answers_;
  plat::TcpSocket listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string received_;
};

// The packets a server writes: its attach with a login reply, a numbered
// message, a bare header.
std::string attachWithLoginReply(const std::string& session);
std::string numbered(uint32_t number, const std::string& session, const std::string& body);
std::string header(int type, uint32_t number, const std::string& session);
