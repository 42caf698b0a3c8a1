// Any bytes as UTF-8: the lenient and the strict decoder must agree on what
// is well formed, and the wide and the UTF-16 ways must give the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string viaWide = plat::wideToUtf8(plat::utf8ToWide(text));
  std::u32string strict;
  if (plat::decodeUtf8(text, &strict) != (viaWide == text)) std::abort();
  if (text.find('\0') == std::string::npos) {
    const std::vector<uint8_t> utf16 = plat::utf8ToUtf16Bytes(text);
    if (plat::utf16BytesToUtf8(utf16.data(), utf16.size()) != viaWide) std::abort();
  }
  return 0;
}
