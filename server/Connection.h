// One player's TCP connection on the server: takes its requests apart, runs
// the packet layer in the server role, answers the game's messages, and
// keeps its session in the session store across connections.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net.h"
#include "server/RequestFraming.h"
#include "server/ReleaseFolder.h"
#include "server/ServerConfig.h"
#include "server/SessionStore.h"
#include "transport/CPacketLayer.h"
#include "transport/IWireSeam.h"

class NetMessage;

struct ServerContext {
  const ServerConfig& config;
  ReleaseFolder& releases;
  SessionStore& sessions;
};

class Connection : private IWireSeam {
public:
  // `httpFirst`: the connection must open with an HTTP request (CONNECT or
  // POST), as behind a web proxy.
  Connection(ServerContext& context, plat::TcpSocket socket, std::string peer, uint64_t nowMs, bool httpFirst);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  plat::TcpSocket& Socket() { return socket_; }
  const std::string& Peer() const { return peer_; }

  // Reads what has arrived and handles it. False when the connection is gone
  // at once (closed by the peer, a read error, not a game client); a refused
  // or finished connection is Closing() instead, so its last words go out.
  bool OnReadable(uint64_t nowMs);
  // Writes what is queued (a failed write makes the connection Closing()).
  bool OnWritable();
  bool WantsWrite() const { return written_ < output_.size(); }
  // Done once everything queued is written.
  bool Closing() const { return closing_; }
  // The 30-second tick: resends of unacknowledged messages, and the session
  // kept fresh in the store.
  void OnTimer(uint64_t nowMs);
  // The server stops: the player is told with a type-0 message.
  void SayGoodbye();
  // Saves the session before the connection goes away.
  void Detach(uint64_t nowMs);
  uint64_t LastActivityMs() const { return lastActivityMs_; }
  // Logged in: attached to a session, or answered a login in bare bodies.
  bool Attached() const { return !session_.empty() || bareLoggedIn_; }

private:
  // IWireSeam
  bool SendSocket(const char* text, uint32_t length, int32_t messageType) override;
  void ReleaseSender() override {}
  bool IsAwaitingReply() override { return false; }
  void ReleaseSendTokens(int32_t) override {}
  void ReturnAckToken() override {}
  void GiveUp() override;
  void RequestReconnect() override;
  void Deliver(NetPackage& package) override;
  bool IsLoggedIn() override { return Attached(); }
  void OnLoggedIn() override {}
  void OnServerClosed() override;
  uint32_t Tick() override;
  bool OnAttach(const char* session, uint32_t number) override;

  void Answer(const NetMessage& request);
  void AnswerLogin(const NetMessage& request);
  void AnswerFilePart(const NetMessage& request);
  void SaveSession(uint64_t nowMs);
  void Flush();
  // Wraps `text` as an HTTP response once the player has posted, and queues it.
  void AppendResponse(const char* text, size_t length);
  // Ends the response gathered for one POST request.
  void CloseResponse();

  ServerContext& context_;
  plat::TcpSocket socket_;
  std::string peer_;
  RequestFraming framing_;
  CPacketLayer layer_;
  std::string output_;
  bool responseOpen_ = false;  // writes are gathered into response_
  std::string response_;
  size_t written_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  bool attachUnanswered_ = false;
  bool goodbyeSaid_ = false;    // the session was saved before it
  bool bareLoggedIn_ = false;  // bare bodies have no session: a login answered
  std::string session_;
  std::string owner_;  // this connection's name in the session store
  uint64_t lastActivityMs_;
};
