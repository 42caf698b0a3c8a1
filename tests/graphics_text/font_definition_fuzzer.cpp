// The font definitions parser on arbitrary text: it must reject or accept
// without crashing, reading out of bounds or hanging.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fontstrip/FontDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<fontstrip::FontDefinition> fonts;
  std::string error;
  if (fontstrip::parseDefinitions(text, "fuzz.txt", &fonts, &error)) {
    for (const auto& font : fonts) {
      if (font.alphabet.empty() || font.fill.empty() || font.height < 3) __builtin_trap();
    }
  }
  return 0;
}
