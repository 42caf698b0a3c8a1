// Text as the registry stores it (UTF-16LE with a terminator) and as the
// game's fixed 8-bit fields hold it (UTF-8, NUL-terminated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Registry text up to its terminator (or the end of the data) as UTF-8.
// Unpaired surrogates become U+FFFD; an odd trailing byte is ignored.
std::string utf16ToUtf8(const uint8_t* data, size_t size);

// UTF-8 text as UTF-16LE bytes with a terminator. Malformed sequences become
// U+FFFD, so text of any origin can be stored.
std::vector<uint8_t> utf8ToUtf16(std::string_view text);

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
