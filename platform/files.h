// Files and folders, and the handheld's paths. A handheld path ("\Temp\x.cab",
// "\Application Data\Saltrun\a", "\TransportDbg.txt") maps into the data folder,
// except "\Temp", which maps into the cache folder. A path that would leave its
// folder (a ".." step, a symbolic link) is refused.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

namespace plat {

// Folders: $XDG_CONFIG_HOME/saltrun, $XDG_DATA_HOME/saltrun,
// $XDG_CACHE_HOME/saltrun, $XDG_RUNTIME_DIR/saltrun; with SALTRUN_HOME set,
// $SALTRUN_HOME/{config,data,cache,run}. Created on first use.
std::string configDirectory();
std::string dataDirectory();
std::string cacheDirectory();
std::string runtimeDirectory();

// The host path of a handheld path, or nothing when it is refused.
std::optional<std::string> mapDevicePath(const std::string& devicePath);

// File access with the system's semantics, on handheld paths.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

struct PlatFile;
using FileHandle = PlatFile*;

// Null on failure (lastError tells why).
FileHandle createFile(const std::string& devicePath, DWORD access, DWORD shareMode, DWORD disposition,
                      DWORD flagsAndAttributes);
bool readFile(FileHandle file, void* buffer, DWORD bytes, DWORD* bytesRead);
bool writeFile(FileHandle file, const void* buffer, DWORD bytes, DWORD* bytesWritten);
// The new position's low 32 bits, or INVALID_SET_FILE_POINTER.
DWORD setFilePointer(FileHandle file, LONG distance, DWORD method);
DWORD getFileSize(FileHandle file);
bool flushFileBuffers(FileHandle file);
bool closeFile(FileHandle file);
bool deleteFile(const std::string& devicePath);
bool createDirectory(const std::string& devicePath);
bool fileExists(const std::string& devicePath);

}  // namespace plat
