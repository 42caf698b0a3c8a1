/*
 * Turns registry number text into a clamped 32-bit value and copies text into fixed,
 * NUL-terminated UTF-8 fields.
 */
#include "game/RegistryText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

int32_t parseDecimal(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void copyToField(char* field, size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  // Example: capacity 4 and "ab" followed by a two-byte character. Length 3 lands on the
  // continuation byte and steps back to 2, so the field becomes "ab" and two zeros.
  size_t length = std::min(text.size(), capacity - 1);
  // Step back over a cut multi-byte sequence: the field keeps whole characters.
  if (length < text.size()) {
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, capacity - length);
}
