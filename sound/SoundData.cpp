/*
 * Loads a whole file with the platform file calls.
 */
#include "sound/SoundData.h"

#include "platform/files.h"

namespace sound_data {

bool readWholeFile(const std::string& path, std::vector<BYTE>& bytes) {
  plat::FileHandle file = plat::createFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                           plat::FILE_ATTRIBUTE_NORMAL);
  if (!file) return false;
  DWORD size = plat::getFileSize(file);
  // A size of 0xFFFFFFFF is taken as failure; an empty file skips the read and succeeds.
  bool ok = size != 0xFFFFFFFF;
  if (ok) {
    bytes.resize(size);
    DWORD done = 0;
    ok = size == 0 || (plat::readFile(file, bytes.data(), size, &done) && done == size);
  }
  plat::closeFile(file);
  // No partial bytes are left behind on failure.
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace sound_data
