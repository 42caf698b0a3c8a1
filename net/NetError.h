// An error reported to the game: a code (7 refused message, 11 connection
// given up, others from the server's type-0 message) and an optional owned
// copy of the message it concerns.
#pragma once

#include <cstdint>

#include "net/NetObject.h"

class NetError : public NetObject {
public:
  explicit NetError(uint32_t code = 0, NetObject* related = nullptr) : code(code), related(related) {}
  NetError(const NetError& other);
  NetError& operator=(const NetError& other);
  ~NetError() override;
  NetError* Clone() const override;

  uint32_t GetCode() const { return code; }
  NetObject* GetRelated() const { return related; }

private:
  uint32_t code;
  NetObject* related;  // owned, may be null
};
