// The game's fixed 8-bit text fields (UTF-8, NUL-terminated) and the numbers
// the registry stores as text. Conversions to and from registry text are in
// platform/unicode.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The decimal number at the start of `text`, as the system's wide to-long
// conversion reads it on a 32-bit system: leading blanks and a sign allowed,
// 0 when no digit follows, clamped to the 32-bit range.
int32_t parseDecimal(const std::string& text);

// Copies `text` into the fixed field of `capacity` bytes, cut so that the
// terminator fits and no UTF-8 sequence is split; the rest of the field is
// zeroed.
void copyToField(char* field, size_t capacity, std::string_view text);

template <size_t N>
void copyToField(char (&field)[N], std::string_view text) {
  copyToField(field, N, text);
}
