// Registry text of any content: decoding, storing into a fixed field and
// encoding back must stay in bounds and always leave a terminated field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/RegistryText.h"
#include "platform/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string decoded = plat::utf16BytesToUtf8(data, size);
  char field[17];
  std::memset(field, 'x', sizeof field);
  copyToField(field, 16, decoded);
  if (field[16] != 'x' || std::memchr(field, 0, 16) == nullptr) std::abort();

  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> encoded = plat::utf8ToUtf16Bytes(raw);
  if (encoded.size() < 2 || encoded.size() % 2 != 0 || encoded[encoded.size() - 1] != 0 ||
      encoded[encoded.size() - 2] != 0)
    std::abort();
  // What is stored once reads back the same when stored again.
  const std::string once = plat::utf16BytesToUtf8(encoded.data(), encoded.size());
  const std::vector<uint8_t> again = plat::utf8ToUtf16Bytes(once);
  if (plat::utf16BytesToUtf8(again.data(), again.size()) != once) std::abort();
  parseDecimal(raw);
  return 0;
}
