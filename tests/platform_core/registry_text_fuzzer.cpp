// Any bytes must parse or be refused without a fault, and whatever parses must
// come back unchanged through the file format.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string why;
  auto parsed = plat::detail::parseRegistry(text, &why);
  if (!parsed) return 0;
  auto again = plat::detail::parseRegistry(plat::detail::formatRegistry(*parsed), &why);
  if (!again || *again != *parsed) std::abort();
  return 0;
}
