// Base64 round trips: any bytes encode and decode back to themselves; any
// text decodes without reading or writing outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/CBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBase64 base64;
  uint32_t length = static_cast<uint32_t>(size);
  std::vector<char> text(CBase64::EncodeCapacity(length));
  int32_t written = base64.Encode(data, length, text.data());
  if (written != static_cast<int32_t>(text.size())) std::abort();
  uint32_t textLength = static_cast<uint32_t>(written - 1);
  std::vector<uint8_t> bytes(CBase64::DecodeCapacity(textLength));
  base64.Decode(text.data(), textLength, bytes.data());
  if (CBase64::DataLength(text.data(), textLength) != length) std::abort();
  if (size && std::memcmp(bytes.data(), data, size) != 0) std::abort();

  // The input itself as text.
  std::vector<uint8_t> raw(CBase64::DecodeCapacity(length));
  int32_t decoded = base64.Decode(reinterpret_cast<const char*>(data), length, raw.data());
  if (decoded != static_cast<int32_t>(raw.size())) std::abort();
  if (CBase64::DataLength(reinterpret_cast<const char*>(data), length) > raw.size()) std::abort();
  return 0;
}
