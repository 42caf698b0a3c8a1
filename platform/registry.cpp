/*
 * Keeps a Windows-style registry of keys and typed values in one text file in the configuration
 * folder, which several processes share. Each entry point takes the in-process mutex. regOpenKey
 * refreshes the cached store first, while regQueryValue reads the cache as it stands. Every change
 * goes through mutate, which takes the cross-process lock file, reloads the file if its stamp
 * changed, applies the change to a copy and writes the result atomically. Handles are
 * heap-allocated PlatRegistryKey objects listed in openKeys, apart from the two static roots, and
 * each is released with regCloseKey. The typed get and set helpers encode their values on top of
 * regQueryValue and regSetValue.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "platform/files.h"
#include "platform/posix/lock_file.h"
#include "platform/registry_text.h"
#include "platform/unicode.h"

// A handle's target: its key is found by the folded form of this path. Operations on a handle
// whose key was deleted return ERROR_FILE_NOT_FOUND or ERROR_KEY_DELETED.
struct PlatRegistryKey {
  std::string path;  // full path, canonical spelling, e.g. "HKEY_CURRENT_USER\ControlPanel"
};

namespace {
PlatRegistryKey machineRoot{"HKEY_LOCAL_MACHINE"};
PlatRegistryKey userRoot{"HKEY_CURRENT_USER"};
}  // namespace

// HKEY is a pointer to PlatRegistryKey; the roots point at static objects, so regCloseKey never
// frees them.
const HKEY HKEY_LOCAL_MACHINE = &machineRoot;
const HKEY HKEY_CURRENT_USER = &userRoot;

namespace plat {
namespace {

using detail::RegistryKey;
using detail::RegistryStore;
using detail::RegistryValue;
using detail::foldCase;

// 16 MiB; readWhole stops once the text grows past it, so at most one more 64 KiB buffer is read
// beyond this.
constexpr size_t kLargestFile = 16 * 1024 * 1024;

// What identifies one version of the file, to notice another process's write.
struct FileStamp {
  bool exists = false;
  // Device and inode catch a file replaced by rename, which every save does, even when size and
  // modification time match.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// A path that cannot be stat'ed yields a stamp with exists false, which compares equal to every
// other such stamp.
FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  return stamp;
}

// Guarded by mutex. store caches the file named by loadedFrom as of loadedStamp, and openKeys
// lists every live handle other than the roots.
struct State {
  std::mutex mutex;
  RegistryStore store;
  std::string loadedFrom;
  FileStamp loadedStamp;
  std::unordered_set<PlatRegistryKey*> openKeys;
  bool saveFailureReported = false;  // once per run
};

// Allocated once and never destroyed, so it stays usable during static destruction.
State& state() {
  static auto* instance = new State;
  return *instance;
}

// The lock lives in its own file, since the settings file is replaced by rename on each save.
std::string lockPath() { return configDirectory() + "/registry.lock"; }

// Reads the whole file; false on a read error, when it is implausibly large,
// or when it is not a regular file (`why` says which). Never blocks: a FIFO put
// in its place would otherwise hold the open, and the registry lock, for ever.
bool readWhole(const std::string& path, std::string* text, bool* missing, std::string* why) {
  *missing = false;
  text->clear();
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // missing is set only for ENOENT, which lets loadLocked tell a file removed after its stat apart
  // from an unreadable one.
  if (descriptor < 0) {
    *missing = errno == ENOENT;
    *why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    *why = "not a regular file";
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      *why = std::string("cannot be read: ") + std::strerror(errno);
      ok = false;
      break;
    }
    if (count == 0) break;
    text->append(buffer, static_cast<size_t>(count));
    if (text->size() > kLargestFile) {
      *why = "larger than " + std::to_string(kLargestFile) + " bytes";
      ok = false;
      break;
    }
  }
  ::close(descriptor);
  return ok;
}

// Returns the path plus .damaged- and the current UTC time as YYYYMMDDTHHMMSSZ, adding -2, -3 and
// so on while that name is taken; lstat counts even a dangling symbolic link as taken.
std::string asideName(const std::string& path) {
  std::time_t now = std::time(nullptr);
  struct tm parts;
  ::gmtime_r(&now, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
  std::string base = path + ".damaged-" + stamp;
  std::string candidate = base;
  struct stat info;
  for (int n = 2; ::lstat(candidate.c_str(), &info) == 0; ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

// With the file lock held: loads the file into the state unless the state
// already holds this version of it.
void loadLocked(State& s, const std::string& path) {
  FileStamp stamp = stampOf(path);
  // An unchanged stamp means the cache already holds this version, so the file is not read or
  // parsed again.
  if (s.loadedFrom == path && s.loadedStamp == stamp) return;
  s.store.clear();
  s.loadedFrom = path;
  s.loadedStamp = stamp;
  // A missing file leaves an empty store.
  if (!stamp.exists) return;
  std::string text;
  bool missing = false;
  std::string why;
  std::optional<RegistryStore> parsed;
  if (readWhole(path, &text, &missing, &why)) {
    // We never write an empty file: one is what is left of a cut.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) why = "empty";
    else parsed = detail::parseRegistry(text, &why);
  } else if (missing) {
    // The file vanished between stat and open; the reset stamp equals a missing file's, so it is
    // not reread until it reappears.
    s.loadedStamp = FileStamp{};
    return;
  }
  if (parsed) {
    s.store = std::move(*parsed);
    return;
  }
  // An unparsable, empty, oversized or unreadable file is moved aside so that later saves do not
  // overwrite it, and the empty store serves as defaults.
  std::string aside = asideName(path);
  if (::rename(path.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "saltrun: the settings file %s is damaged (%s); it was moved to %s and defaults are used\n",
                 path.c_str(), why.c_str(), aside.c_str());
  } else {
    std::fprintf(stderr, "saltrun: the settings file %s is damaged (%s) and cannot be moved aside (%s); defaults are used\n",
                 path.c_str(), why.c_str(), std::strerror(errno));
  }
  // After a successful rename this is a missing-file stamp, so the next save writes a new file. If
  // the rename failed, the damaged file's stamp is kept, and the file is not parsed or reported
  // again until it changes.
  s.loadedStamp = stampOf(path);
}

// Writes `text` to `path` so that readers see the old or the new file whole.
bool writeAtomically(const std::string& path, const std::string& text, DWORD* error, int* cause) {
  std::string temporary = path + ".new";
  // Whatever a killed save or someone else left there is replaced, never
  // opened: a FIFO would block and a symbolic link would redirect the write.
  ::unlink(temporary.c_str());
  // O_EXCL with O_NOFOLLOW fails rather than reuse anything that appeared after the unlink; 0600
  // limits the file to its owner.
  int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // ENOSPC and EDQUOT map to ERROR_DISK_FULL and any other errno to ERROR_ACCESS_DENIED; cause
  // keeps the errno for the message.
  auto failed = [&](int code) {
    *cause = code;
    *error = (code == ENOSPC || code == EDQUOT) ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    return false;
  };
  if (descriptor < 0) return failed(errno);
  size_t written = 0;
  // write may store fewer bytes than asked, so the loop resumes where it stopped.
  while (written < text.size()) {
    ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      int code = errno;
      ::close(descriptor);
      ::unlink(temporary.c_str());
      return failed(code);
    }
    written += static_cast<size_t>(count);
  }
  // The data is synced before the rename, so after a crash the name does not point at data that
  // never reached the disk.
  if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return failed(code);
  }
  // rename replaces the old file in one step; when it fails, the old file stays as it was and the
  // temporary is removed.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return failed(code);
  }
  // The rename itself must reach the disk before we report success.
  std::string folder = path.substr(0, path.rfind('/'));
  // registryFilePath always holds a slash, so folder is the configuration directory.
  int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return true;
}

// Refreshes the state from the file if another process changed it.
void refresh(State& s) {
  std::string path = registryFilePath();
  // This check runs without the file lock, so an unchanged file costs one stat; only a changed
  // stamp takes the lock and reloads.
  if (s.loadedFrom == path && s.loadedStamp == stampOf(path)) return;
  // If the lock file cannot be opened, the load still runs, unlocked.
  auto lock = detail::LockFile::open(lockPath());
  if (lock) lock->lockExclusive();
  loadLocked(s, path);
}

// Applies `change` to the current file contents under the file lock and
// writes the result; the state changes only when the write succeeded.
// Says once per run that settings are not being saved; the caller gets the
// error of each failure as well.
void reportSaveFailure(State& s, const std::string& path, const std::string& why) {
  // saveFailureReported is never reset, so later failures print nothing, even after a save has
  // succeeded in between.
  if (s.saveFailureReported) return;
  s.saveFailureReported = true;
  std::fprintf(stderr,
               "saltrun: the settings cannot be saved to %s (%s); they are kept in memory and saving is tried "
               "again at the next change\n",
               path.c_str(), why.c_str());
}

// Applies `change` to the current file contents under the file lock and
// writes the result. A change that cannot be written stays in the state, so
// the next successful save writes it too.
template <typename Change>
LONG mutate(State& s, Change change) {
  std::string path = registryFilePath();
  auto lock = detail::LockFile::open(lockPath());
  // Without the lock no change is made, so a concurrent save by another process is not
  // overwritten.
  if (!lock || !lock->lockExclusive()) {
    reportSaveFailure(s, path, "cannot lock " + lockPath() + ": " + std::strerror(errno));
    return ERROR_ACCESS_DENIED;
  }
  // Reloading under the lock applies the change to the newest contents, including other processes'
  // saves.
  loadLocked(s, path);
  // The change works on a copy, so a change that returns an error leaves the cache untouched.
  RegistryStore updated = s.store;
  LONG result = change(updated);
  // An unchanged store is not written, for example when creating a key that already exists.
  if (result != ERROR_SUCCESS || updated == s.store) return result;
  if (updated.size() > detail::kMostKeys) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD error = ERROR_SUCCESS;
  int cause = 0;
  bool written = writeAtomically(path, detail::formatRegistry(updated), &error, &cause);
  // The cache keeps the change even when the write fails. Its stamp stays old, so the next mutate
  // writes the change along with its own, unless another process has rewritten the file, in which
  // case the reload replaces the change.
  s.store = std::move(updated);
  if (!written) {
    reportSaveFailure(s, path, std::strerror(cause));
    return static_cast<LONG>(error);
  }
  // Recording the new stamp keeps refresh from rereading the file just written.
  s.loadedStamp = stampOf(path);
  return ERROR_SUCCESS;
}

// Only pointers are compared, so an unknown or closed handle is rejected before it is
// dereferenced.
bool isValidKey(State& s, HKEY key) { return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || s.openKeys.count(key); }

// The full path of `subKey` below `root`, or nothing when a name is unusable.
std::optional<std::string> childPath(const std::string& root, const std::string& subKey) {
  std::string path = root;
  size_t start = 0;
  // The <= lets an empty subKey, or one ending in a backslash, finish with an empty last
  // component.
  while (start <= subKey.size()) {
    size_t end = subKey.find('\\', start);
    if (end == std::string::npos) end = subKey.size();
    std::string component = subKey.substr(start, end - start);
    if (!component.empty()) {
      // Control characters (below 0x20, and DEL) make the name unusable.
      for (unsigned char c : component)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
      path += '\\';
      path += component;
    }
    start = end + 1;
  }
  if (detail::keyPathFault(path)) return std::nullopt;
  return path;
}

// The caller owns the new handle and must release it with regCloseKey.
HKEY newHandle(State& s, const std::string& path) {
  auto* key = new PlatRegistryKey{path};
  s.openKeys.insert(key);
  return key;
}

}  // namespace

std::string registryFilePath() { return configDirectory() + "/registry.txt"; }

LONG regOpenKey(HKEY root, const std::string& subKey, HKEY* result) {
  auto& s = state();
  std::lock_guard guard(s.mutex);
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (!isValidKey(s, root)) return ERROR_INVALID_HANDLE;
  auto path = childPath(root->path, subKey);
  if (!path) return ERROR_INVALID_PARAMETER;
  // Refreshing makes keys created by other processes visible.
  refresh(s);
  auto found = s.store.find(foldCase(*path));
  // A root opens even before the store has an entry for it.
  bool isRoot = *path == HKEY_LOCAL_MACHINE->path || *path == HKEY_CURRENT_USER->path;
  if (found == s.store.end() && !isRoot) return ERROR_FILE_NOT_FOUND;
  *result = newHandle(s, found != s.store.end() ? found->second.path : *path);
  return ERROR_SUCCESS;
}

LONG regCreateKey(HKEY root, const std::string& subKey, HKEY* result, bool* created) {
  auto& s = state();
  std::lock_guard guard(s.mutex);
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (created) *created = false;
  if (!isValidKey(s, root)) return ERROR_INVALID_HANDLE;
  auto path = childPath(root->path, subKey);
  if (!path) return ERROR_INVALID_PARAMETER;
  bool made = false;
  LONG status = mutate(s, [&](RegistryStore& store) {
    // An existing key is kept as it is, and made stays false.
    if (store.count(foldCase(*path))) return static_cast<LONG>(ERROR_SUCCESS);
    detail::addRegistryKey(store, *path);
    made = true;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  if (status != ERROR_SUCCESS) return status;
  if (created) *created = made;
  *result = newHandle(s, s.store.at(foldCase(*path)).path);
  return ERROR_SUCCESS;
}

LONG regCloseKey(HKEY key) {
  auto& s = state();
  std::lock_guard guard(s.mutex);
  // Closing a root does nothing; an unknown or already-closed handle gives ERROR_INVALID_HANDLE
  // instead of a second delete.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  if (!s.openKeys.erase(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

LONG regDeleteValue(HKEY key, const std::string& name) {
  auto& s = state();
  std::lock_guard guard(s.mutex);
  if (!isValidKey(s, key)) return ERROR_INVALID_HANDLE;
  return mutate(s, [&](RegistryStore& store) {
    auto found = store.find(foldCase(key->path));
    // The handle is still open, but its key is gone from the store.
    if (found == store.end()) return static_cast<LONG>(ERROR_KEY_DELETED);
    if (!found->second.values.erase(foldCase(name))) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

LONG regDeleteKey(HKEY root, const std::string& subKey) {
  auto& s = state();
  std::lock_guard guard(s.mutex);
  if (!isValidKey(s, root)) return ERROR_INVALID_HANDLE;
  auto path = childPath(root->path, subKey);
  if (!path) return ERROR_INVALID_PARAMETER;
  // A root cannot be deleted, though its subkeys can; a subKey that is empty or only backslashes
  // names the root itself.
  if (*path == root->path && (root == HKEY_LOCAL_MACHINE || root == HKEY_CURRENT_USER))
    return ERROR_ACCESS_DENIED;
  std::string folded = foldCase(*path);
  return mutate(s, [&](RegistryStore& store) {
    auto first = store.find(folded);
    if (first == store.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    std::string below = folded + "\\";
    auto last = std::next(first);
    // Folded paths sort each key's descendants after it, though keys whose
    // names continue with a character below '\' may sort among them.
    std::vector<std::string> doomed{folded};
    for (; last != store.end(); ++last) {
      if (last->first.compare(0, folded.size(), folded) != 0) break;
      if (last->first.compare(0, below.size(), below) == 0) doomed.push_back(last->first);
    }
    // Names are collected first and erased after the scan, so erasing does not invalidate the
    // iterator being advanced.
    for (const auto& name : doomed) store.erase(name);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

LONG regQueryValue(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size) {
  auto& s = state();
  std::lock_guard guard(s.mutex);
  if (!isValidKey(s, key)) return ERROR_INVALID_HANDLE;
  // A buffer without a size gives no capacity to check against.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  // Reads the cache without refresh, so another process's saves show up only after an open or a
  // change reloads the file.
  auto found = s.store.find(foldCase(key->path));
  if (found == s.store.end()) return ERROR_FILE_NOT_FOUND;
  auto value = found->second.values.find(foldCase(name));
  if (value == found->second.values.end()) return ERROR_FILE_NOT_FOUND;
  const auto& bytes = value->second.data;
  if (type) *type = value->second.type;
  // With no buffer, only the type and the needed size are returned.
  if (!data) {
    if (size) *size = static_cast<DWORD>(bytes.size());
    return ERROR_SUCCESS;
  }
  // When the buffer is too small, *size receives the needed size and nothing is copied: a 10-byte
  // value with *size 4 returns ERROR_MORE_DATA and sets *size to 10.
  bool fits = *size >= bytes.size();
  *size = static_cast<DWORD>(bytes.size());
  if (!fits) return ERROR_MORE_DATA;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

LONG regSetValue(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size) {
  auto& s = state();
  std::lock_guard guard(s.mutex);
  if (!isValidKey(s, key)) return ERROR_INVALID_HANDLE;
  // Null data with size 0 stores an empty value.
  if (!data && size > 0) return ERROR_INVALID_PARAMETER;
  RegistryValue value{name, type, std::vector<BYTE>(data, data + size)};
  return mutate(s, [&](RegistryStore& store) {
    auto found = store.find(foldCase(key->path));
    if (found == store.end() && (key->path == HKEY_LOCAL_MACHINE->path || key->path == HKEY_CURRENT_USER->path)) {
      // The roots always exist; they enter the file with their first value.
      detail::addRegistryKey(store, key->path);
      found = store.find(foldCase(key->path));
    }
    if (found == store.end()) return static_cast<LONG>(ERROR_KEY_DELETED);
    auto& values = found->second.values;
    auto existing = values.find(foldCase(name));
    // The first spelling of a value's name is kept; only its type and data change.
    if (existing != values.end()) value.name = existing->second.name;
    values[foldCase(name)] = value;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

bool regGetDword(HKEY key, const std::string& name, DWORD* value) {
  BYTE bytes[4];
  DWORD type = 0;
  DWORD size = sizeof bytes;
  // Anything but a 4-byte REG_DWORD fails and leaves *value untouched; a longer value already
  // fails with ERROR_MORE_DATA.
  if (regQueryValue(key, name, &type, bytes, &size) != ERROR_SUCCESS || type != REG_DWORD || size != 4) return false;
  // Little-endian: bytes 78 56 34 12 give 0x12345678. bytes[3] is widened to DWORD first so the
  // shift by 24 cannot overflow int.
  if (value) *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (DWORD(bytes[3]) << 24);
  return true;
}

bool regSetDword(HKEY key, const std::string& name, DWORD value) {
  // Stored little-endian, the layout regGetDword reads.
  BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return regSetValue(key, name, REG_DWORD, bytes, 4) == ERROR_SUCCESS;
}

bool regGetString(HKEY key, const std::string& name, std::string* value) {
  std::vector<BYTE> bytes;
  DWORD type = 0;
  DWORD size = 0;
  // The first query finds the size and the second fills the buffer; if the value grows in between,
  // the second returns ERROR_MORE_DATA and the read fails.
  if (regQueryValue(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  bytes.resize(size);
  if (regQueryValue(key, name, &type, bytes.data(), &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  // Converts using the size the second query reported.
  if (value) *value = utf16BytesToUtf8(bytes.data(), size);
  return true;
}

bool regSetString(HKEY key, const std::string& name, const std::string& value) {
  // Stored as UTF-16 bytes under REG_SZ, which regGetString converts back.
  auto bytes = utf8ToUtf16Bytes(value);
  return regSetValue(key, name, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool regGetBinary(HKEY key, const std::string& name, std::vector<BYTE>* value) {
  DWORD type = 0;
  DWORD size = 0;
  if (regQueryValue(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY) return false;
  std::vector<BYTE> bytes(size);
  if (regQueryValue(key, name, &type, bytes.data(), &size) != ERROR_SUCCESS || type != REG_BINARY) return false;
  // Trims to the size the second query reported, in case the value shrank between the two queries.
  bytes.resize(size);
  if (value) *value = std::move(bytes);
  return true;
}

bool regSetBinary(HKEY key, const std::string& name, const void* data, DWORD size) {
  return regSetValue(key, name, REG_BINARY, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

}  // namespace plat
