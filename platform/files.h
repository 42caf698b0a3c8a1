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
// $SALTRUN_HOME/{config,data,cache,run}. Unset or relative XDG variables fall
// back to ~/.config, ~/.local/share, ~/.cache and /tmp/saltrun-<uid> (or, when
// that is not a private folder of this user, the cache folder's "run"). Created
// (mode 0700) on each call when missing; the environment is read on each call,
// so a test may point SALTRUN_HOME elsewhere between cases.
std::string configDirectory();
std::string dataDirectory();
std::string cacheDirectory();
std::string runtimeDirectory();

// The host path of a handheld path, or nothing when it is refused. Both "\"
// and "/" separate components; empty and "." components are skipped. Refused:
// ".." components, drive letters and other ":" names, network paths ("\\x"),
// NUL characters, and paths whose existing part resolves (through symbolic
// links) outside its folder. Components match existing entries without regard
// to ASCII case, as on the handheld; new names keep the caller's spelling.
std::optional<std::string> mapDevicePath(const std::string& devicePath);

// Error codes the file functions set besides those of wintypes.h.
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// File access with the system's semantics, on handheld paths. Share modes are
// accepted and not enforced. A refused path fails with ERROR_ACCESS_DENIED.
// Handles that are not open files are refused with ERROR_INVALID_HANDLE.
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

// Null on failure (lastError tells why). OPEN_ALWAYS and CREATE_ALWAYS on an
// existing file succeed with lastError ERROR_ALREADY_EXISTS, else 0.
FileHandle createFile(const std::string& devicePath, DWORD access, DWORD shareMode, DWORD disposition,
                      DWORD flagsAndAttributes);
// Reads until `bytes` or the end of the file; at the end it succeeds with 0.
bool readFile(FileHandle file, void* buffer, DWORD bytes, DWORD* bytesRead);
bool writeFile(FileHandle file, const void* buffer, DWORD bytes, DWORD* bytesWritten);
// The new position's low 32 bits, or INVALID_SET_FILE_POINTER. A position
// beyond the end is allowed (a later write fills the gap with zeros); a
// negative one fails with ERROR_NEGATIVE_SEEK.
DWORD setFilePointer(FileHandle file, LONG distance, DWORD method);
// Low 32 bits of the size, or INVALID_FILE_SIZE.
DWORD getFileSize(FileHandle file);
bool flushFileBuffers(FileHandle file);
bool closeFile(FileHandle file);
bool deleteFile(const std::string& devicePath);
bool createDirectory(const std::string& devicePath);
bool fileExists(const std::string& devicePath);

}  // namespace plat
