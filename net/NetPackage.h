// What the transport hands to the game's handler: a message, an error or an
// information, with the kind telling which. Owns its object.
#pragma once

#include <cstdint>

#include "net/NetObject.h"

class NetPackage : public NetObject {
public:
  enum Kind : int32_t { KindMessage = 0, KindInformation = 1, KindError = 2 };

  NetPackage() = default;
  NetPackage(const NetPackage& other);
  NetPackage& operator=(const NetPackage& other);
  ~NetPackage() override;
  NetPackage* Clone() const override;

  int32_t GetKind() const { return kind; }
  void SetKind(int32_t value) { kind = value; }
  NetObject* GetObject() const { return object; }
  // Destroys the current object and stores a clone of `obj` (null clears).
  void SetObject(const NetObject* obj);
  // Destroys the current object and takes `obj` itself.
  void AdoptObject(NetObject* obj);
  // Hands the object over to the caller, leaving none.
  NetObject* ReleaseObject() {
    NetObject* taken = object;
    object = nullptr;
    return taken;
  }

private:
  int32_t kind = KindMessage;
  NetObject* object = nullptr;  // owned
};
