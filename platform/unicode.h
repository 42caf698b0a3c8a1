// Text as the registry stores it (UTF-16LE with a terminator) and as the rest
// of the program holds it (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Appends code point `code` to `out` as UTF-8.
void appendUtf8(std::string& out, uint32_t code);

// UTF-8 text as UTF-16LE bytes with a terminator. Each malformed sequence
// (its longest valid-looking start) becomes one U+FFFD, so text of any origin
// can be stored.
std::vector<uint8_t> utf8ToUtf16Bytes(std::string_view text);

// UTF-16LE up to its terminator (or the end of the data) as UTF-8. Unpaired
// surrogates become U+FFFD; an odd trailing byte is ignored.
std::string utf16BytesToUtf8(const uint8_t* data, size_t size);

}  // namespace plat
