// The registry: keys under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER holding
// string, binary and DWORD values. Backed by one text file in the config
// folder, read at open and written whole and atomically under a file lock.
// Results are ERROR_SUCCESS or an error code, as the system's calls return them.
// Key paths use backslashes; a leading backslash is ignored, as are empty
// components. Key and value names compare without regard to ASCII case and
// keep the spelling they were created with. Key names may not hold control
// characters (ERROR_INVALID_PARAMETER) and components are at most 255 bytes.
//
// Every change is written to the file at once: under the lock the file is
// read again, the one change is applied to what it holds, and the whole is
// written to a temporary file, synced and renamed over the old one. So two
// processes changing different values lose neither, and a crash at any moment
// leaves the old or the new file. Opening and creating keys re-reads the file
// when another process has changed it. A file that cannot be parsed is
// reported on stderr, moved aside as "registry.txt.damaged-<UTC time>", and
// the store starts empty. All functions are safe to call from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// An open key whose key another handle or process has deleted.
constexpr DWORD ERROR_KEY_DELETED = 1018;

extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_CURRENT_USER;

namespace plat {

// The file that holds the registry: configDirectory() + "/registry.txt".
std::string registryFilePath();

LONG regOpenKey(HKEY root, const std::string& subKey, HKEY* result);
LONG regCreateKey(HKEY root, const std::string& subKey, HKEY* result, bool* created = nullptr);
LONG regCloseKey(HKEY key);
LONG regDeleteValue(HKEY key, const std::string& name);
// Deletes the key with everything below it. The roots cannot be deleted.
LONG regDeleteKey(HKEY root, const std::string& subKey);

// Raw access. REG_SZ data is UTF-16LE with its terminator, as the system
// stores it. query: with data null, size receives the needed size; with a
// buffer too small, ERROR_MORE_DATA and size receives the needed size.
LONG regQueryValue(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size);
LONG regSetValue(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size);

// Typed conveniences (strings as UTF-8). The getters succeed only for a value
// of the matching type (a DWORD of exactly 4 bytes); a string is read up to its
// first NUL, malformed UTF-16 becoming U+FFFD.
bool regGetDword(HKEY key, const std::string& name, DWORD* value);
bool regSetDword(HKEY key, const std::string& name, DWORD value);
bool regGetString(HKEY key, const std::string& name, std::string* value);
bool regSetString(HKEY key, const std::string& name, const std::string& value);
bool regGetBinary(HKEY key, const std::string& name, std::vector<BYTE>* value);
bool regSetBinary(HKEY key, const std::string& name, const void* data, DWORD size);

}  // namespace plat
