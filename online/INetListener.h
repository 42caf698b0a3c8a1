// What hears the net client (the update session). Every call runs on
// the window thread; the object belongs to the client and lives only for the
// call. The results are not used.
#pragma once

class PimNetClient;
class NetMessage;
class NetError;
class NetInformation;

class INetListener {
public:
  virtual bool onNetMessage(PimNetClient* client, NetMessage* message) = 0;
  virtual bool onNetError(PimNetClient* client, NetError* error) = 0;
  virtual bool onNetInformation(PimNetClient* client, NetInformation* information) = 0;

protected:
  // Not deleted through this interface.
  ~INetListener() = default;
};
