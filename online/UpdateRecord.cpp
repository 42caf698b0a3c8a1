/*
 * Converts the resume record and the byte-count record to and from fixed little-endian byte images
 * for the registry, using put32 and get32 for every integer.
 */
#include "online/UpdateRecord.h"

#include <algorithm>
#include <cstring>

const char* const kUpdateRegistryKey = "Software\\Velmo\\Saltrun";

namespace {

void put32(uint8_t* at, uint32_t value) {
  // Least significant byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

}  // namespace

// Reads at most 259 bytes, so a name that fills the array without a NUL still ends inside it.
std::string UpdateRecord::name() const { return std::string(fileName, strnlen(fileName, kNameBytes - 1)); }

void UpdateRecord::setName(const std::string& name) {
  std::memset(fileName, 0, sizeof fileName);
  std::memcpy(fileName, name.data(), std::min(name.size(), kNameBytes - 1));
}

std::array<uint8_t, UpdateRecord::kSize> UpdateRecord::encode() const {
  std::array<uint8_t, kSize> bytes{};
  put32(&bytes[0], build);
  put32(&bytes[4], partsWritten);
  put32(&bytes[8], totalParts);
  // The 12 bytes of integers plus the 260-byte name fill all 272 bytes; the last byte is then
  // forced to NUL whatever the array held.
  std::memcpy(&bytes[12], fileName, kNameBytes);
  bytes[kSize - 1] = 0;
  return bytes;
}

UpdateRecord UpdateRecord::decode(const uint8_t* bytes, size_t size) {
  UpdateRecord record;
  // A null pointer or a wrong length gives the fresh zeroed record.
  if (!bytes || size != kSize) return record;
  record.build = get32(bytes);
  record.partsWritten = get32(bytes + 4);
  record.totalParts = get32(bytes + 8);
  std::memcpy(record.fileName, bytes + 12, kNameBytes);
  record.fileName[kNameBytes - 1] = 0;
  return record;
}

std::array<uint8_t, UpdateProgress::kSize> UpdateProgress::encode() const {
  std::array<uint8_t, kSize> out{};
  put32(&out[0], build);
  put32(&out[4], parts);
  // The 64-bit count is split into its low and then its high 32-bit word, and decode joins them in
  // the same order.
  put32(&out[8], static_cast<uint32_t>(bytes));
  put32(&out[12], static_cast<uint32_t>(bytes >> 32));
  return out;
}

bool UpdateProgress::decode(const uint8_t* in, size_t size, UpdateProgress* progress) {
  if (!in || size != kSize) return false;
  progress->build = get32(in);
  progress->parts = get32(in + 4);
  progress->bytes = get32(in + 8) | uint64_t{get32(in + 12)} << 32;
  return true;
}
