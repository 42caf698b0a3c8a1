#include "platform/posix/lock_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plat::detail {

std::unique_ptr<LockFile> LockFile::open(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return nullptr;
  return std::unique_ptr<LockFile>(new LockFile(descriptor));
}

LockFile::~LockFile() { ::close(descriptor_); }

bool LockFile::apply(int slot, short type, bool wait) {
  // Open-file-description locks: owned by this open file, not by the process,
  // and not dropped when some other descriptor of the file is closed.
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = slot;
  request.l_len = 1;
  int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  for (;;) {
    if (::fcntl(descriptor_, command, &request) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool LockFile::lockExclusive(int slot) { return apply(slot, F_WRLCK, true); }
bool LockFile::tryLockExclusive(int slot) { return apply(slot, F_WRLCK, false); }
bool LockFile::lockShared(int slot) { return apply(slot, F_RDLCK, true); }
bool LockFile::tryLockShared(int slot) { return apply(slot, F_RDLCK, false); }
void LockFile::unlock(int slot) { apply(slot, F_UNLCK, false); }

}  // namespace plat::detail
