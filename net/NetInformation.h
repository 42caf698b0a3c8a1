// An information reported to the game: a code (1 message accepted, 3 piece
// progress), two values and an optional owned copy of the message concerned.
#pragma once

#include <cstdint>

#include "net/NetObject.h"

class NetInformation : public NetObject {
public:
  explicit NetInformation(uint32_t code = 0, int32_t value1 = 0, int32_t value2 = 0, NetObject* related = nullptr)
      : code(code), value1(value1), value2(value2), related(related) {}
  NetInformation(const NetInformation& other);
  NetInformation& operator=(const NetInformation& other);
  ~NetInformation() override;
  NetInformation* Clone() const override;

  uint32_t GetCode() const { return code; }
  int32_t GetValue1() const { return value1; }
  int32_t GetValue2() const { return value2; }
  NetObject* GetRelated() const { return related; }

private:
  uint32_t code;
  int32_t value1;
  int32_t value2;
  NetObject* related;  // owned, may be null
};
