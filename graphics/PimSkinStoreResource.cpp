// Loading from the module's resources lives apart from the parser, so tools
// and fuzzers that only read container bytes do not pull in the platform.
#include "graphics/PimSkinStore.h"
#include "platform/resources.h"

bool PimSkinStore::load(HINSTANCE instance, int resourceId) {
  std::span<const uint8_t> bytes = plat::findResource("SKINDAT", resourceId);
  if (bytes.empty()) {
    load(std::span<const uint8_t>());
    instance_ = instance;
    resourceId_ = resourceId;
    return false;
  }
  bool loaded = load(bytes);
  instance_ = instance;
  resourceId_ = resourceId;
  return loaded;
}
