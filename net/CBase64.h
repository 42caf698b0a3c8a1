// Base64 with the standard alphabet ("+", "/", "=" fill, no line breaks).
#pragma once

#include <cstdint>

class CBase64 {
public:
  CBase64() = default;
  virtual ~CBase64() = default;

  // Writes 4 characters per started group of 3 bytes and a NUL; returns the
  // characters written plus one. `output` holds at least EncodeCapacity(length).
  int32_t Encode(const void* input, uint32_t length, char* output) const;
  // Decodes groups of four characters (a short last group is completed with
  // zero bits); writes 3 bytes per group and returns 3 × groups, so "=" fill
  // yields counted trailing zero bytes. Characters outside the alphabet read
  // as zero bits. `output` holds at least DecodeCapacity(length).
  int32_t Decode(const char* text, uint32_t length, void* output) const;

  static uint32_t EncodeCapacity(uint32_t length) { return (length + 2) / 3 * 4 + 1; }
  static uint32_t DecodeCapacity(uint32_t length) { return (length + 3) / 4 * 3; }
  // The number of data bytes the text really carries: Decode's count less
  // the bytes that only "=" fill or a short last group produced.
  static uint32_t DataLength(const char* text, uint32_t length);
};
