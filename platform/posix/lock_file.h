// Internal to the platform layer: advisory locks on a file shared by every
// process of the user. Locks belong to the open file (open file description),
// so two LockFile objects on the same path exclude each other even inside one
// process. Byte-range locks let one file carry several independent locks.
#pragma once

#include <memory>
#include <string>

namespace plat::detail {

class LockFile {
public:
  // Opens or creates `path` (mode 0600). Null when it cannot be opened.
  static std::unique_ptr<LockFile> open(const std::string& path);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Locks byte `slot`. Blocking variants wait for other holders; try variants
  // return false at once when another holder conflicts.
  bool lockExclusive(int slot = 0);
  bool tryLockExclusive(int slot = 0);
  bool lockShared(int slot = 0);
  bool tryLockShared(int slot = 0);
  void unlock(int slot = 0);

private:
  explicit LockFile(int descriptor) : descriptor_(descriptor) {}
  bool apply(int slot, short type, bool wait);
  int descriptor_;
};

}  // namespace plat::detail
