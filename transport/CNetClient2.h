// The second transport client: CNetClient with its own close, an explicit
// logout, and a working part that can be dropped and made again (Destroy,
// Init) without deleting the object.
//
// The declaration order of the virtual operations is the table's order and
// must not change.
#pragma once

#include "transport/CNetClient.h"

class TRANSPORT_API CNetClient2 : public CNetClient {
public:
  CNetClient2();
  ~CNetClient2() override;
  CNetClient2(const CNetClient2&) = delete;
  CNetClient2& operator=(const CNetClient2&) = delete;

  // Unlike CNetClient's, sends no disconnect message.
  bool Close(bool clearStores) override;
  // Sends the disconnect message when logged in. Always true.
  virtual bool Logout();
  // Back to a freshly made client (closing a working one first), with a new
  // trace file. Always true.
  virtual bool Init();
  // Closes the client if need be and frees its stores and events; every
  // operation then fails until Init.
  virtual void Destroy();
};
