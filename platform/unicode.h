// Text conversion for the whole program: UTF-8 as files, tools and the
// system interfaces hold it, UTF-16LE bytes as the registry stores it, wide
// strings (one code point per wchar_t) as the framework draws it.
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

// Wide text as UTF-8; a value that is no code point (a surrogate, or past
// U+10FFFF) becomes U+FFFD. A null pointer is empty text.
std::string wideToUtf8(std::wstring_view text);
std::string wideToUtf8(const wchar_t* text);

// UTF-8 as wide text, each malformed sequence one U+FFFD.
std::wstring utf8ToWide(std::string_view text);

// Strict decoding for definitions that must be well formed: false (and *out
// cut where the fault is) at the first malformed sequence, overlong form,
// surrogate or value past U+10FFFF.
bool decodeUtf8(std::string_view text, std::u32string* out);

}  // namespace plat
