// Internal to the platform layer: the registry store in memory and its text
// form, one file for both trees:
//
//   SALTRUN REGISTRY 2
//   [HKEY_LOCAL_MACHINE\Software\Velmo\Saltrun]
//   "Options"=hex:01,02,03,...   (long data wraps: a line ending in a
//     04,05                          backslash continues on the next)
//   "Count"=dword:00000007
//   "Name"="text, \"quoted\", with \\ escapes and UTF-8 as is"
//   @="the key's default value"
//   "Other"=hex(7):41,00,00,00
//   END 412 5c1f09a2
//
// The last line gives the length of everything before it and its CRC-32, so a
// file cut short or changed is told from a whole one. Files of format 1, which
// have no end line, still load.
// Strings are REG_SZ values that are well-formed UTF-16 with one terminator;
// every other value that is not a 4-byte DWORD or a binary is written as
// hex(<type>) so that any value survives a round trip byte for byte. Lines
// starting with ';' or '#' are comments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace plat::detail {

// Limits on key paths, the same for the API and for reading a file: without
// them a hostile file's deep key registers every prefix and is written back
// with every prefix's full path, growing with the square of its depth.
constexpr size_t kLongestKeyComponent = 255;
constexpr int kDeepestKey = 32;          // components below the root
constexpr size_t kLongestKeyPath = 1024;  // root name included
constexpr size_t kMostKeys = 10000;      // in both trees together

// Lower-cases ASCII letters: key and value names compare without regard to case.
std::string foldCase(std::string_view text);

struct RegistryValue {
  std::string name;  // as first spelled; empty for the default value
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const RegistryValue&) const = default;
};

struct RegistryKey {
  std::string path;  // "HKEY_CURRENT_USER\ControlPanel\Volume", as first spelled
  std::map<std::string, RegistryValue> values;  // by folded name
  bool operator==(const RegistryKey&) const = default;
};

// Every key of both trees, by folded full path. A key's ancestors exist too.
using RegistryStore = std::map<std::string, RegistryKey>;

// Adds the key at `path` (canonical root name first) and its missing ancestors.
void addRegistryKey(RegistryStore& store, const std::string& path);

// Why a full key path (root first) breaks the limits above; nothing when it
// keeps them. Empty components are not checked here.
std::optional<std::string> keyPathFault(std::string_view path);

std::string formatRegistry(const RegistryStore& store);

// The store, or nothing with `error` set to the first fault and its line.
std::optional<RegistryStore> parseRegistry(std::string_view text, std::string* error);

}  // namespace plat::detail
