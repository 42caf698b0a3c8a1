#include "platform/unicode.h"

namespace plat {

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string utf16BytesToUtf8(const uint8_t* data, size_t size) {
  std::string out;
  const size_t units = size / 2;
  for (size_t i = 0; i < units; ++i) {
    char32_t unit = static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      const char32_t next = static_cast<char32_t>(data[2 * i + 2] | data[2 * i + 3] << 8);
      if (next >= 0xDC00 && next < 0xE000) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
    appendUtf8(out, unit);
  }
  return out;
}

std::vector<uint8_t> utf8ToUtf16Bytes(std::string_view text) {
  std::vector<uint8_t> out;
  auto putUnit = [&out](char32_t unit) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  };
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code = 0xFFFD;
    if (length == 1) {
      code = lead;
    } else if (length > 1 && i + length <= text.size()) {
      code = lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          code = 0xFFFD;
          length = k;
          break;
        }
        code = code << 6 | (next & 0x3F);
      }
      // Refuse overlong forms, surrogates and values past the last code point.
      static constexpr char32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
      if (code != 0xFFFD && (code < Minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)))
        code = 0xFFFD;
    } else {
      length = 1;
    }
    i += length;
    if (code >= 0x10000) {
      putUnit(0xD800 + ((code - 0x10000) >> 10));
      putUnit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      putUnit(code);
    }
  }
  putUnit(0);
  return out;
}

}  // namespace plat
