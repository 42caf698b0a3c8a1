/*
 * Maps device paths onto per-user folders and serves file handles over POSIX descriptors,
 * reporting failures through the kernel's thread-local last error. Each device path goes through
 * mapDevicePath. It refuses escapes, sends a leading Temp component to the cache folder and
 * everything else to the data folder, matches case against existing entries, and refuses results
 * whose existing part resolves outside that folder. createFile registers each PlatFile in a
 * process-wide live set. descriptorOf checks that set before every read, write, seek, size or
 * flush, and closeFile removes the entry before closing, so a stale handle gets
 * ERROR_INVALID_HANDLE. Folders honour SALTRUN_HOME, then the XDG variables, then fallbacks under
 * HOME.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "platform/kernel.h"

namespace plat {

// The object behind a FileHandle; it owns its descriptor until closeFile.
struct PlatFile {
  int descriptor;
};
namespace {

// Null-tolerant, so an unset variable or a relative value counts as not absolute.
bool isAbsolute(const char* value) { return value && value[0] == '/'; }

void makeDirectories(const std::string& path) {
  // mkdir -p; failures show up later when the folder is used.
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    // The last pass, with no slash left, makes the whole path; e.g. "/a/b" tries "/a" and then
    // "/a/b".
    std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    // An existing prefix is passed over; the first other failure ends the walk. New folders get
    // mode 0700, private to the user.
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

// HOME only when absolute, so the XDG fallbacks built from it stay absolute.
std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  return isAbsolute(home) ? home : "/tmp";
}

// `sub` under SALTRUN_HOME, or `variable`/saltrun, or `fallback`/saltrun.
std::string folder(const char* sub, const char* variable, const std::string& fallback) {
  std::string path;
  const char* override = std::getenv("SALTRUN_HOME");
  // An empty SALTRUN_HOME counts as unset; a set one takes the place of the saltrun level rather
  // than adding one.
  if (override && *override) {
    path = std::string(override) + "/" + sub;
    // Said once per run: every later failure follows from it.
    static std::once_flag reported;
    struct stat info;
    // Only an existing non-folder is reported; a missing SALTRUN_HOME is left for makeDirectories
    // to create.
    if (::stat(override, &info) == 0 && !S_ISDIR(info.st_mode))
      std::call_once(reported, [override] {
        std::fprintf(stderr, "saltrun: SALTRUN_HOME (%s) is not a folder; settings cannot be kept\n", override);
      });
  } else {
    const char* base = std::getenv(variable);
    // A relative XDG value gives way to `fallback`; e.g. XDG_CONFIG_HOME=cfg yields
    // $HOME/.config/saltrun.
    path = (isAbsolute(base) ? std::string(base) : fallback) + "/saltrun";
  }
  // Every call tries again to create the folder, so a folder removed while running comes back.
  makeDirectories(path);
  return path;
}

// Unlisted errno values fall to ERROR_INVALID_PARAMETER. A folder where a file was meant, a link
// loop and a read-only file system all read as ERROR_ACCESS_DENIED.
DWORD errorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_INVALID_PARAMETER;
  }
}

void failWithErrno() { setLastError(errorFromErrno(errno)); }

// The name in `directory` that equals `name` without regard to ASCII case,
// preferring an exact match; `name` itself when none exists.
std::string matchCase(const std::string& directory, const std::string& name) {
  struct stat info;
  std::string exact = directory + "/" + name;
  // lstat, so a link whose target is missing still counts as an exact match.
  if (::lstat(exact.c_str(), &info) == 0) return name;
  DIR* listing = ::opendir(directory.c_str());
  if (!listing) return name;
  std::string result = name;
  // Among several case variants, whichever readdir lists first wins.
  while (dirent* entry = ::readdir(listing)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      result = entry->d_name;
      break;
    }
  }
  ::closedir(listing);
  return result;
}

// Compares whole components: with base "/d", both "/d" and "/d/x" are within, but "/dx" is not.
bool within(const std::string& path, const std::string& base) {
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

// Empty when the path, or any folder on the way, does not exist.
std::string realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The handles handed out and not yet closed; guarded by `mutex`.
struct OpenFiles {
  std::mutex mutex;
  std::unordered_set<PlatFile*> live;
};

OpenFiles& openFiles() {
  // Never freed, so handles stay checkable while static objects are destroyed at exit.
  static auto* instance = new OpenFiles;
  return *instance;
}

// The descriptor of an open file, or -1 with ERROR_INVALID_HANDLE.
int descriptorOf(FileHandle file) {
  auto& files = openFiles();
  std::lock_guard guard(files.mutex);
  if (!file || !files.live.count(file)) {
    setLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return file->descriptor;
}

}  // namespace

// Each of these is SALTRUN_HOME/<sub> or <base>/saltrun, created on every call.
std::string configDirectory() { return folder("config", "XDG_CONFIG_HOME", homeDirectory() + "/.config"); }
std::string dataDirectory() { return folder("data", "XDG_DATA_HOME", homeDirectory() + "/.local/share"); }
std::string cacheDirectory() { return folder("cache", "XDG_CACHE_HOME", homeDirectory() + "/.cache"); }

std::string runtimeDirectory() {
  const char* override = std::getenv("SALTRUN_HOME");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // SALTRUN_HOME wins and gives its run folder; otherwise an absolute XDG_RUNTIME_DIR gives
  // XDG_RUNTIME_DIR/saltrun.
  if ((override && *override) || isAbsolute(runtime)) return folder("run", "XDG_RUNTIME_DIR", runtime ? runtime : "");
  // Without a runtime folder, a private one in /tmp; but /tmp is shared, so
  // use it only when it is a real folder of ours that nobody else may enter.
  std::string shared = "/tmp/saltrun-" + std::to_string(::getuid());
  ::mkdir(shared.c_str(), 0700);
  struct stat info;
  // lstat does not follow a link planted at that name. Clear 077 bits mean no group or other
  // access.
  if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
      (info.st_mode & 077) == 0)
    return folder("run", "XDG_RUNTIME_DIR", shared);
  std::string fallback = cacheDirectory() + "/run";
  makeDirectories(fallback);
  return fallback;
}

std::optional<std::string> mapDevicePath(const std::string& devicePath) {
  if (devicePath.find('\0') != std::string::npos) return std::nullopt;
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  // A leading pair of separators, in either style, is refused.
  if (devicePath.size() >= 2 && separator(devicePath[0]) && separator(devicePath[1])) return std::nullopt;

  std::vector<std::string> components;
  size_t start = 0;
  // `<=` also takes the component after a trailing separator; e.g. "a/b/" gives "a", "b" and an
  // empty one, which is dropped.
  while (start <= devicePath.size()) {
    size_t end = start;
    while (end < devicePath.size() && !separator(devicePath[end])) ++end;
    std::string component = devicePath.substr(start, end - start);
    // Any ".." is refused outright rather than resolved, and so is any component holding a colon.
    if (component == "..") return std::nullopt;
    if (component.find(':') != std::string::npos) return std::nullopt;
    // Empty and "." components drop out, so "/a//./b" maps like "a/b".
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }

  std::string base;
  size_t first = 0;
  // A first component Temp, in any case, selects the cache folder and is dropped; e.g. "/temp/x"
  // becomes <cache>/x.
  if (!components.empty() && ::strcasecmp(components[0].c_str(), "Temp") == 0) {
    base = cacheDirectory();
    first = 1;
  } else {
    base = dataDirectory();
  }
  std::string realBase = realPath(base);
  // The resolved base is the boundary for the containment check below.
  if (realBase.empty()) return std::nullopt;

  std::string path = base;
  std::string deepestExisting = base;
  for (size_t i = first; i < components.size(); ++i) {
    // Each component takes the case of an existing entry. Once a component is missing, the rest
    // keep their case as given.
    path += "/" + matchCase(path, components[i]);
    struct stat info;
    // Only the existing prefix can be resolved by realPath, so the deepest one is kept.
    if (::lstat(path.c_str(), &info) == 0) deepestExisting = path;
  }
  // Links may point anywhere; what counts is where the existing part leads.
  if (!within(realPath(deepestExisting), realBase)) return std::nullopt;
  return path;
}

FileHandle createFile(const std::string& devicePath, DWORD access, DWORD /*shareMode*/, DWORD disposition,
                      DWORD /*flagsAndAttributes*/) {
  auto path = mapDevicePath(devicePath);
  if (!path) {
    setLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  bool reading = access & GENERIC_READ;
  bool writing = access & GENERIC_WRITE;
  // O_NOFOLLOW makes open fail with ELOOP on a link as the last component, which reads as
  // ERROR_ACCESS_DENIED.
  int flags = O_CLOEXEC | O_NOFOLLOW;
  flags |= writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY;
  struct stat before;
  // Existence is taken before opening, for the ERROR_ALREADY_EXISTS report at the end.
  bool existed = ::stat(path->c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) {
    setLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    // Needs write access; without O_CREAT, a missing file fails.
    case TRUNCATE_EXISTING:
      if (!writing) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      flags |= O_TRUNC;
      break;
    default: setLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  if ((flags & O_TRUNC) && !writing) {
    // CREATE_ALWAYS without write access still empties the file, as the system does.
    flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  int descriptor;
  do {
    descriptor = ::open(path->c_str(), flags, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    // ENOENT with a creating disposition means a missing parent folder. With OPEN_EXISTING or
    // TRUNCATE_EXISTING it means the file itself.
    if (errno == ENOENT && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING)
      setLastError(ERROR_PATH_NOT_FOUND);
    else
      failWithErrno();
    return nullptr;
  }
  // Registered before it is returned; only registered handles pass descriptorOf and closeFile.
  auto* file = new PlatFile{descriptor};
  {
    auto& files = openFiles();
    std::lock_guard guard(files.mutex);
    files.live.insert(file);
  }
  bool reportExisting = existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS);
  // Success still sets the last error: ERROR_ALREADY_EXISTS when OPEN_ALWAYS or CREATE_ALWAYS
  // found the file, else ERROR_SUCCESS.
  setLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return file;
}

bool readFile(FileHandle file, void* buffer, DWORD bytes, DWORD* bytesRead) {
  // Zeroed first, so a refused handle reports 0 bytes.
  if (bytesRead) *bytesRead = 0;
  int descriptor = descriptorOf(file);
  if (descriptor < 0) return false;
  if (bytes > 0 && !buffer) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DWORD total = 0;
  auto* out = static_cast<char*>(buffer);
  // Loops over short reads until all bytes arrive or the file ends; e.g. asking 100 bytes with 60
  // left returns true with 60.
  while (total < bytes) {
    ssize_t count = ::read(descriptor, out + total, bytes - total);
    if (count < 0) {
      if (errno == EINTR) continue;
      failWithErrno();
      // A failure after partial data still reports what was read.
      if (bytesRead) *bytesRead = total;
      return false;
    }
    if (count == 0) break;
    total += static_cast<DWORD>(count);
  }
  if (bytesRead) *bytesRead = total;
  return true;
}

bool writeFile(FileHandle file, const void* buffer, DWORD bytes, DWORD* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  int descriptor = descriptorOf(file);
  if (descriptor < 0) return false;
  if (bytes > 0 && !buffer) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DWORD total = 0;
  auto* in = static_cast<const char*>(buffer);
  // Short writes are continued until every byte is taken or a call fails.
  while (total < bytes) {
    ssize_t count = ::write(descriptor, in + total, bytes - total);
    if (count < 0) {
      if (errno == EINTR) continue;
      failWithErrno();
      if (bytesWritten) *bytesWritten = total;
      return false;
    }
    total += static_cast<DWORD>(count);
  }
  if (bytesWritten) *bytesWritten = total;
  return true;
}

DWORD setFilePointer(FileHandle file, LONG distance, DWORD method) {
  int descriptor = descriptorOf(file);
  if (descriptor < 0) return INVALID_SET_FILE_POINTER;
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: setLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  // `distance` is a signed 32-bit offset; e.g. FILE_CURRENT with -10 moves back ten bytes.
  off_t position = ::lseek(descriptor, distance, whence);
  if (position < 0) {
    // With whence already checked, EINVAL means a position before the start.
    setLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : errorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // Clearing the last error tells a real position apart from one equal to
  // INVALID_SET_FILE_POINTER.
  setLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

DWORD getFileSize(FileHandle file) {
  int descriptor = descriptorOf(file);
  if (descriptor < 0) return INVALID_FILE_SIZE;
  struct stat info;
  if (::fstat(descriptor, &info) != 0) {
    failWithErrno();
    return INVALID_FILE_SIZE;
  }
  // Sizes beyond 32 bits are truncated.
  return static_cast<DWORD>(info.st_size);
}

bool flushFileBuffers(FileHandle file) {
  int descriptor = descriptorOf(file);
  if (descriptor < 0) return false;
  // EINVAL, a descriptor that cannot be synced, counts as success.
  if (::fsync(descriptor) != 0 && errno != EINVAL) {
    failWithErrno();
    return false;
  }
  return true;
}

bool closeFile(FileHandle file) {
  {
    auto& files = openFiles();
    std::lock_guard guard(files.mutex);
    // The entry is erased under the lock first, so a second close of the same handle fails and
    // never closes the descriptor twice.
    if (!file || !files.live.erase(file)) {
      setLastError(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  int result = ::close(file->descriptor);
  delete file;
  // close() reports write-back errors; the descriptor is gone either way.
  if (result != 0 && errno != EINTR) {
    failWithErrno();
    return false;
  }
  return true;
}

bool deleteFile(const std::string& devicePath) {
  auto path = mapDevicePath(devicePath);
  if (!path) {
    setLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  struct stat info;
  // lstat, so a link to a folder is removed as a link, while a real folder is refused.
  if (::lstat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    setLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (::unlink(path->c_str()) != 0) {
    failWithErrno();
    return false;
  }
  return true;
}

bool createDirectory(const std::string& devicePath) {
  auto path = mapDevicePath(devicePath);
  if (!path) {
    setLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Only the last level is made, with mode 0700. A missing parent gives ERROR_PATH_NOT_FOUND, and
  // an existing entry gives ERROR_ALREADY_EXISTS.
  if (::mkdir(path->c_str(), 0700) != 0) {
    setLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                 : errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
    return false;
  }
  return true;
}

bool fileExists(const std::string& devicePath) {
  auto path = mapDevicePath(devicePath);
  if (!path) return false;
  struct stat info;
  // stat follows links, so a dangling link counts as missing, while folders count as existing.
  return ::stat(path->c_str(), &info) == 0;
}

}  // namespace plat
