// The text manifest a skin container is built from:
//
//     # comment
//     version 7
//     entry <name> <picture.png> <x> <y> <colour-key>
//
// <colour-key> is `none` or a COLORREF in hex (0x00BBGGRR) given in the
// expanded RGB565 form the store compares against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skintool {

constexpr uint32_t kNoColorKey = 0xFFFFFFFF;
constexpr size_t kMaxNameLength = 63;  // 64 bytes with the terminating NUL

struct ManifestEntry {
  std::string name;
  std::string picture;  // relative to the pictures folder
  int32_t x = 0;
  int32_t y = 0;
  uint32_t colorKey = kNoColorKey;
  int line = 0;  // for messages
};

struct Manifest {
  int version = 0;
  std::vector<ManifestEntry> entries;  // in manifest order
};

// Parses manifest text. On failure returns nothing and sets `error` to
// "<source>:<line>: <reason>".
std::optional<Manifest> parseManifest(std::string_view text, const std::string& source, std::string& error);

// True when `key` is `none` or a colour whose channels keep their value
// through RGB565 (red and blue low 3 bits, green low 2 bits clear), i.e. a
// key that expanded pixels can actually equal.
bool isExpandedColorKey(uint32_t key);

}  // namespace skintool
