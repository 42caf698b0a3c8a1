// The registry: keys under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER holding
// string, binary and DWORD values. Backed by one text file in the config
// folder, read at open and written whole and atomically under a file lock.
// Results are ERROR_SUCCESS or an error code, as the system's calls return them.
// Key paths use backslashes; a leading backslash is ignored.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_CURRENT_USER;

namespace plat {

LONG regOpenKey(HKEY root, const std::string& subKey, HKEY* result);
LONG regCreateKey(HKEY root, const std::string& subKey, HKEY* result, bool* created = nullptr);
LONG regCloseKey(HKEY key);
LONG regDeleteValue(HKEY key, const std::string& name);
LONG regDeleteKey(HKEY root, const std::string& subKey);

// Raw access. REG_SZ data is UTF-16LE with its terminator, as the system
// stores it. query: with data null, size receives the needed size; with a
// buffer too small, ERROR_MORE_DATA and size receives the needed size.
LONG regQueryValue(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size);
LONG regSetValue(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size);

// Typed conveniences (strings as UTF-8).
bool regGetDword(HKEY key, const std::string& name, DWORD* value);
bool regSetDword(HKEY key, const std::string& name, DWORD value);
bool regGetString(HKEY key, const std::string& name, std::string* value);
bool regSetString(HKEY key, const std::string& name, const std::string& value);
bool regGetBinary(HKEY key, const std::string& name, std::vector<BYTE>* value);
bool regSetBinary(HKEY key, const std::string& name, const void* data, DWORD size);

}  // namespace plat
