/*
 * Decodes UTF-8 into wide characters: the lead byte gives the sequence length and its own bits,
 * and each following byte adds six more.
 */
#include "game/screens/ScreenContext.h"
#include "shell/PimApp.h"

#include <cstdint>

std::wstring ScreenContext::widen(const std::string& utf8) {
  std::wstring out;
  for (size_t at = 0; at < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[at]);
    // Bytes below 0xC0, lone continuation bytes included, become one character each.
    uint32_t code = lead;
    size_t length = 1;
    if (lead >= 0xF0) {
      code = lead & 0x07;
      length = 4;
    } else if (lead >= 0xE0) {
      code = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xC0) {
      code = lead & 0x1F;
      length = 2;
    }
    // A sequence cut off by the end stops decoding; characters before it are kept.
    if (at + length > utf8.size()) {
      break;
    }
    for (size_t n = 1; n < length; ++n) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[at + n]) & 0x3F);
    }
    out += static_cast<wchar_t>(code);
    at += length;
  }
  return out;
}
