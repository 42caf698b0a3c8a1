// One message: a type code, a priority (1..5, 2 when new), a parameter list
// and an owned attached object. Also the body text form:
//   "<g44>" type { "<p>" parameter "</p>" } "</g44>"
// Field and slot order are shared with the game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ListObjects.h"
#include "net/NetObject.h"

class NetMessage : public NetObject {
public:
  NetMessage() = default;
  NetMessage(const NetMessage& other);
  NetMessage& operator=(const NetMessage& other);
  ~NetMessage() override;
  NetMessage* Clone() const override;

  int32_t GetType() const { return type; }
  void SetType(int32_t value) { type = value; }
  int32_t GetPriority() const { return priority; }
  void SetPriority(int32_t value) { priority = value; }
  ListObjects& GetParams() { return params; }
  const ListObjects& GetParams() const { return params; }
  void SetParams(const ListObjects& other) { params = other; }
  NetObject* GetAttached() const { return attached; }
  // Takes ownership of `object` (the old one is destroyed).
  void SetAttached(NetObject* object);

  // Writes the body text with its NUL and returns its length without the NUL;
  // writes nothing and returns 0 when text and NUL do not fit in `capacity`.
  int32_t Serialize(char* output, uint32_t capacity) const;
  // Marker lengths + 4 for the type code + every parameter's text; callers
  // pass this plus one as the capacity (so a type code of five or more digits
  // does not serialize).
  uint32_t GetSerializedLength() const;
  // Reads a body (NUL-terminated, or the first `length` bytes). False when it
  // is too short or does not begin with "<g44>"; otherwise the type, priority
  // 2 and every terminated parameter replace this message's contents.
  bool Parse(const char* text);
  bool Parse(const char* text, size_t length);

private:
  int32_t type = 0;
  int32_t priority = 2;
  ListObjects params;
  NetObject* attached = nullptr;  // owned
};
