/*
 * Encodes and decodes standard Base64 with one alphabet string for encoding and a 256-entry
 * reverse table built at compile time for decoding. Encode packs each three bytes into a 24-bit
 * group and emits four 6-bit characters, filling a short tail with "=". Decode reverses this four
 * characters at a time without checking them, and DataLength works out how many of Decode's bytes
 * are real data.
 */
#include "net/CBase64.h"

#include <array>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A value for every byte, so no input can index outside the table; "=" and
// characters outside the alphabet read as zero bits.
constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(Alphabet[i])] = static_cast<uint8_t>(i);
  return table;
}
constexpr std::array<uint8_t, 256> Table = makeTable();

}  // namespace

int32_t CBase64::Encode(const void* input, uint32_t length, char* output) const {
  const uint8_t* bytes = static_cast<const uint8_t*>(input);
  char* out = output;
  uint32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // Bytes 0x4d, 0x61, 0x6e form 0x4d616e, whose 6-bit pieces 19, 22, 5, 46 give "TWFu".
    uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *out++ = Alphabet[(group >> 18) & 63];
    *out++ = Alphabet[(group >> 12) & 63];
    *out++ = Alphabet[(group >> 6) & 63];
    *out++ = Alphabet[group & 63];
  }
  uint32_t rest = length - i;
  if (rest) {
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
    *out++ = Alphabet[(group >> 18) & 63];
    *out++ = Alphabet[(group >> 12) & 63];
    *out++ = rest == 2 ? Alphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out++ = '\0';
  return static_cast<int32_t>(out - output);
}

int32_t CBase64::Decode(const char* text, uint32_t length, void* output) const {
  if (length == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(output);
  uint32_t groups = 0;
  for (uint32_t i = 0; i < length; i += 4, ++groups) {
    uint32_t group = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      uint8_t value = i + k < length ? Table[static_cast<uint8_t>(text[i + k])] : 0;
      group = (group << 6) | value;
    }
    *out++ = static_cast<uint8_t>(group >> 16);
    *out++ = static_cast<uint8_t>(group >> 8);
    *out++ = static_cast<uint8_t>(group);
  }
  return static_cast<int32_t>(groups * 3);
}

uint32_t CBase64::DataLength(const char* text, uint32_t length) {
  if (length == 0) return 0;
  uint32_t groups = (length + 3) / 4;
  // "TQ==" has length 4: one group, last 4, fill 2, significant 2, so 1 data byte, where Decode
  // reports 3.
  uint32_t last = length - (groups - 1) * 4;  // characters of the last group
  uint32_t fill = 0;
  while (fill < last && text[length - 1 - fill] == '=') ++fill;
  // n significant characters carry n - 1 whole bytes.
  uint32_t significant = last - fill;
  // A lone significant character holds only 6 bits, less than one whole byte.
  uint32_t lastBytes = significant > 1 ? significant - 1 : 0;
  return (groups - 1) * 3 + lastBytes;
}
