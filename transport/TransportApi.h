// What the transport library exports besides its two classes: the visibility
// mark, the enumerations its operations return and the net handler's type.
#pragma once

#include <cstdint>

// The library is built with hidden visibility; only the client classes are
// exported.
#define TRANSPORT_API __attribute__((visibility("default")))

class NetPackage;

enum enConnectionState : int32_t {
  StateNotConnected = 0,
  StateSocketConnected = 1,  // TCP connected, not logged in
  StateDisconnecting = 2,
  StateLoggedIn = 3,
  StateClosed = 4,
};

enum enNETTYPE : int32_t {
  NetTypeOther = 1,
  NetTypeActiveSync = 2,  // the desktop cradle: a USB network gadget
  NetTypeCellular = 3,
};

// Called on the transport's threads with a package that lives only for the
// call; the handler may take the package's object (NetPackage::ReleaseObject)
// instead of copying it. The return value is not used.
using NetHandler = bool (*)(NetPackage* package);
