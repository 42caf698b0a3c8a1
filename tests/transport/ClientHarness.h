// What the client tests share: a recorder behind the plain-function net
// handler, a client that also records every write it makes, and connection
// settings for loopback.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/NetClientParams.h"
#include "net/NetMessage.h"
#include "transport/CNetClient3.h"

struct Received {
  int32_t kind = 0;   // NetPackage kind
  int32_t type = -1;  // message type, for messages
  uint32_t code = 0;  // error or information code
  int32_t value1 = 0, value2 = 0;
  std::vector<std::string> params;  // message parameters as stored (bytes)
};

// The handler's packages, in order. One recorder at a time (the handler is a
// plain function).
class Recorder {
public:
  Recorder();
  ~Recorder();
  static bool Handle(NetPackage* package);

  // Waits (real time, at most `timeoutMs`) until `done` holds for the
  // packages so far; false on time-out. `done` runs under the recorder's lock.
  bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done, int timeoutMs = 20000);
  // Waits for the next message of `type` after the first `skip` of them.
  bool WaitForMessage(int32_t type, Received* message, size_t skip = 0, int timeoutMs = 20000);
  size_t CountErrors(uint32_t code);
  size_t CountMessages(int32_t type);
  std::vector<Received> All();
  // Blocks the handler (and so the network-event thread) until Unblock.
  void Block();
  void Unblock();

private:
  // Recursive: a condition given to WaitFor may count packages itself.
  std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<Received> packages_;
  bool blocked_ = false;
};

// The client under test, recording what it writes to its socket.
class RecordingClient : public CNetClient3 {
public:
  ~RecordingClient() override;
  std::vector<std::string> Writes();
  size_t CountWrites(const std::string& fragment);
  using CNetClient3::GetInputCounter;
  using CNetClient3::GetOutputCounter;
  using CNetClient3::GetSessionID;
  using CNetClient3::ReleaseUnboundSendToken;
  using CNetClient3::ForceConnectionType;

protected:
  bool SendSocket(const char* text, uint32_t length, int32_t messageType) override;

private:
  std::mutex mutex_;
  std::vector<std::string> writes_;
};

// Moves the virtual clock a tick of the main thread at a time until `done`
// holds (at most `ticks` times); true when it did.
bool advanceUntil(const std::function<bool()>& done, int ticks = 10);

// Settings for one loopback host: every host field names 127.0.0.1.
NetClientParams loopbackParams(uint16_t gamePort, uint16_t tunnelPort, uint32_t reconnectCount = 10,
                               uint32_t reconnectDelay = 100);

NetMessage makeRequest(int32_t type, std::initializer_list<std::string> params, int32_t priority = 2);
