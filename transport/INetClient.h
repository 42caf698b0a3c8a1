// The game's view of a transport client. The game calls every operation
// through the virtual table, so the order of the declarations below is part
// of the interface between the game and the library: do not reorder.
#pragma once

#include <cstdint>

#include "net/NetClientParams.h"
#include "transport/TransportApi.h"

class NetMessage;

class TRANSPORT_API INetClient {
public:
  virtual ~INetClient();
  // Copies the settings and starts the client's threads. False when the
  // client is closed, no host is set or a system object cannot be made.
  virtual bool Open(NetClientParams& params) = 0;
  virtual enNETTYPE GetNetworkType() = 0;
  // Stores the login message and starts connecting. False when not opened.
  virtual bool Login(const char* user, const char* password, const char* text3, uint32_t number,
                     const char* text4, const char* text5) = 0;
  // Queues a copy of the message (the caller keeps it); returns the send
  // sequence number.
  virtual uint32_t Send(const NetMessage* message) = 0;
  // Stops the threads (waiting at most three seconds for each); the client
  // cannot be opened again. Always true.
  virtual bool Close(bool clearStores) = 0;
  virtual void SetNetHandler(NetHandler handler) = 0;

protected:
  INetClient() = default;
  INetClient(const INetClient&) = default;
  INetClient& operator=(const INetClient&) = default;
};
