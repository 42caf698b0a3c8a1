/*
 * Converts between UTF-8, UTF-16LE byte buffers and wide strings, with every UTF-8 reader going
 * through one decoder, nextCodePoint. That decoder reads a single code point, reports whether its
 * sequence was well formed, and always moves past at least one byte, so each calling loop ends.
 * The lenient converters keep its U+FFFD replacement and ignore the validity flag, while
 * decodeUtf8 stops at the first false. appendUtf8 is the one encoder that every conversion to
 * UTF-8 uses.
 */
#include "platform/unicode.h"

namespace plat {

namespace {

// The code point starting at text[*at]; moves *at past it. A malformed
// sequence (its longest valid-looking start) gives U+FFFD and *valid false.
char32_t nextCodePoint(std::string_view text, size_t* at, bool* valid) {
  const size_t i = *at;
  const auto lead = static_cast<uint8_t>(text[i]);
  // Length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3,
  // 11110xxx 4. A continuation byte or 0xF8 and above gives 0, which is handled below as one bad
  // byte. Example: lead 0xE2 shifted right by 4 is 0xE, so 3.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  char32_t code = lead;
  bool ok = true;
  if (length > 1) {
    // 0x7F >> length is the mask of the lead's payload bits: length 2 gives 0x1F, 3 gives 0x0F and
    // 4 gives 0x07.
    code = lead & (0x7F >> length);
    // A sequence cut by the end of the text or by a byte that continues
    // nothing ends there: the lead and the continuation bytes it has are one
    // malformed sequence.
    for (size_t k = 1; k < length && ok; ++k) {
      if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        // Cutting length to k makes *at skip only the bytes already accepted, so the byte that
        // broke the sequence is read again as the start of the next one.
        length = k;
      } else {
        code = code << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
      }
    }
    // Refuse overlong forms, surrogates and values past the last code point.
    static constexpr char32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, below Minimum[2] (0x80), so it is an overlong form and refused.
    if (ok && (code < Minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))) ok = false;
  } else if (length != 1) {
    // Length 0, a stray continuation byte or an impossible lead, consumes just that one byte.
    ok = false;
    length = 1;
  }
  *valid = ok;
  *at = i + length;
  return ok ? code : 0xFFFD;
}

bool isCodePoint(uint32_t value) { return value <= 0x10FFFF && !(value >= 0xD800 && value < 0xE000); }

}  // namespace

// The branch limits are the largest values of 7, 11 and 16 payload bits. Example: U+20AC is below
// 0x10000, so it becomes E2 82 AC.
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
    // Little-endian: the low byte comes first.
    char32_t unit = static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8);
    // A zero unit is the terminator; any units after it are ignored.
    if (unit == 0) break;
    // A high surrogate joins only with a low one right after it. Example: D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = U+1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      const char32_t next = static_cast<char32_t>(data[2 * i + 2] | data[2 * i + 3] << 8);
      if (next >= 0xDC00 && next < 0xE000) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // This is reached by a lone low surrogate, or by a high one that has no low one after it or
    // sits at the end.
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
  bool valid = true;
  while (i < text.size()) {
    // The validity flag is ignored here: a malformed sequence already arrives as U+FFFD.
    const char32_t code = nextCodePoint(text, &i, &valid);
    // Example: U+1F600 less 0x10000 is 0xF600. Its top ten bits, 0x3D, give D83D and its low ten
    // bits, 0x200, give DE00.
    if (code >= 0x10000) {
      putUnit(0xD800 + ((code - 0x10000) >> 10));
      putUnit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      putUnit(code);
    }
  }
  // The terminator is always written, so empty text gives two zero bytes.
  putUnit(0);
  return out;
}

std::string wideToUtf8(std::wstring_view text) {
  std::string out;
  for (wchar_t unit : text) {
    const auto value = static_cast<uint32_t>(unit);
    appendUtf8(out, isCodePoint(value) ? value : 0xFFFD);
  }
  return out;
}

std::string wideToUtf8(const wchar_t* text) { return text ? wideToUtf8(std::wstring_view(text)) : std::string(); }

std::wstring utf8ToWide(std::string_view text) {
  std::wstring out;
  size_t i = 0;
  bool valid = true;
  while (i < text.size()) {
    out.push_back(static_cast<wchar_t>(nextCodePoint(text, &i, &valid)));
  }
  return out;
}

bool decodeUtf8(std::string_view text, std::u32string* out) {
  out->clear();
  size_t i = 0;
  bool valid = true;
  while (i < text.size()) {
    const char32_t code = nextCodePoint(text, &i, &valid);
    // *out keeps the code points decoded before the fault.
    if (!valid) return false;
    out->push_back(code);
  }
  return true;
}

}  // namespace plat
