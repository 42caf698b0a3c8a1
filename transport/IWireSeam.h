// What the packet layer asks of its owner: the few effects that need a socket,
// a thread or a kernel object. The client object puts its socket writer,
// events and semaphores behind it; a reference server puts its session behind
// it; tests record every call.
#pragma once

#include <cstdint>

class NetPackage;

class IWireSeam {
public:
  virtual ~IWireSeam() = default;

  // One write of `length` bytes (no NUL). `messageType` is the type code of
  // the message the packet carries, -1 for a header-only packet; a written
  // type 0 signals the disconnect-written event. False when the write failed.
  virtual bool SendSocket(const char* text, uint32_t length, int32_t messageType) = 0;
  // Signals the reply event: the answer to the last send has arrived.
  virtual void ReleaseSender() = 0;
  virtual bool IsAwaitingReply() = 0;
  // Gives the send semaphore `count` tokens (count > 0).
  virtual void ReleaseSendTokens(int32_t count) = 0;
  // Returns one token to the acknowledgement semaphore.
  virtual void ReturnAckToken() = 0;
  // Gives the connection up: reconnect count to its maximum and the reconnect
  // event signalled, so error 11 reaches the handler.
  virtual void GiveUp() = 0;
  // Signals the reconnect event (a keep-alive went unanswered).
  virtual void RequestReconnect() = 0;
  // Hands a package to the net handler; it lives only for the call, and the
  // handler may take its object instead of copying it.
  virtual void Deliver(NetPackage& package) = 0;
  virtual bool IsLoggedIn() = 0;
  // The connection became logged in: state logged in, reconnect and attempt
  // counts zero, the send semaphore topped up for the output store, the
  // connection type remembered as the last good one. (The layer has already
  // released the sender when one was awaiting a reply.)
  virtual void OnLoggedIn() = 0;
  // The server ended the session with a type-0 message: remember the
  // connection type as the last good one, state closed.
  virtual void OnServerClosed() = 0;
  // The system tick count in milliseconds (wraps).
  virtual uint32_t Tick() = 0;

  // Server role only: a peer attached with `session` (empty on a first login)
  // and its output counter `number`. The server checks or assigns the
  // session (CPacketLayer::SetSessionID); false refuses the attach, which
  // gives the connection up.
  virtual bool OnAttach(const char* /*session*/, uint32_t /*number*/) { return true; }
};
