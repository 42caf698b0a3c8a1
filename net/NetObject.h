// The base of every object that can ride in a NetPackage. The game and the
// transport library hand these objects to each other by pointer, so the
// virtual slot order (0 destructor, 1 Clone) is part of their interface.
#pragma once

class NetObject {
public:
  virtual ~NetObject() = default;
  // A new heap object that is a deep copy; the caller owns it.
  virtual NetObject* Clone() const = 0;

protected:
  NetObject() = default;
  NetObject(const NetObject&) = default;
  NetObject& operator=(const NetObject&) = default;
};
