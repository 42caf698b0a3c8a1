// Decimal text to integer as the protocol reads numbers: leading blanks, an
// optional sign, then digits up to the first other character; text that is
// not a number reads as 0. Values beyond 32 bits saturate instead of being
// undefined.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netnum {

inline int64_t readNumber64(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                        text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

inline int32_t readInt(const char* text, size_t length) {
  int64_t value = readNumber64(text, length);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Unsigned reading wraps negative text the way a C conversion to unsigned does.
inline uint32_t readUnsigned(const char* text, size_t length) {
  int64_t value = readNumber64(text, length);
  if (value > int64_t{UINT32_MAX}) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace netnum
