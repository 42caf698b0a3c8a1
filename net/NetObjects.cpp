// The package, error and information objects: deep copies of their owned
// objects.
#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetPackage.h"

namespace {

// Null stays null, so an absent owned object copies as absent.
NetObject* cloneOf(const NetObject* object) { return object ? object->Clone() : nullptr; }

}  // namespace

NetPackage::NetPackage(const NetPackage& other)
    : NetObject(other), kind(other.kind), object(cloneOf(other.object)) {}

NetPackage& NetPackage::operator=(const NetPackage& other) {
  if (this == &other) return *this;
  kind = other.kind;
  // The argument is cloned before AdoptObject deletes the current object, so the source stays
  // readable even if it lives inside that object.
  AdoptObject(cloneOf(other.object));
  return *this;
}

NetPackage::~NetPackage() { delete object; }

NetPackage* NetPackage::Clone() const { return new NetPackage(*this); }

void NetPackage::SetObject(const NetObject* obj) {
  // Clone before destroying: `obj` may be the current object.
  NetObject* copy = cloneOf(obj);
  delete object;
  object = copy;
}

void NetPackage::AdoptObject(NetObject* obj) {
  // Adopting the object already held must not delete it, so that case does nothing.
  if (obj == object) return;
  delete object;
  object = obj;
}

NetError::NetError(const NetError& other) : NetObject(other), code(other.code), related(cloneOf(other.related)) {}

NetError& NetError::operator=(const NetError& other) {
  if (this == &other) return *this;
  // As in SetObject, the copy is made before the delete, which keeps other.related readable even
  // when other is reachable only through this object's related object.
  NetObject* copy = cloneOf(other.related);
  delete related;
  code = other.code;
  related = copy;
  return *this;
}

NetError::~NetError() { delete related; }

NetError* NetError::Clone() const { return new NetError(*this); }

NetInformation::NetInformation(const NetInformation& other)
    : NetObject(other), code(other.code), value1(other.value1), value2(other.value2), related(cloneOf(other.related)) {}

NetInformation& NetInformation::operator=(const NetInformation& other) {
  if (this == &other) return *this;
  // Same order as NetError's assignment: clone, then delete, then store every field.
  NetObject* copy = cloneOf(other.related);
  delete related;
  code = other.code;
  value1 = other.value1;
  value2 = other.value2;
  related = copy;
  return *this;
}

NetInformation::~NetInformation() { delete related; }

NetInformation* NetInformation::Clone() const { return new NetInformation(*this); }
