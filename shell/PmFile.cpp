/*
 * Implements the file interface on the platform's file calls. Open replaces any open file under
 * the lock, and read and write turn elementSize × count into a checked 32-bit byte count. Seek,
 * tell, size and flush pass straight to the handle.
 */
#include "shell/PmFile.h"

#include "platform/kernel.h"

namespace {

// elementSize × count as a 32-bit byte count, or false when it does not fit.
bool byteCount(uint32_t elementSize, uint32_t count, DWORD* bytes) {
  // Example: 65536 × 65536 is 2^32, which exceeds 0xFFFFFFFF, so the call fails with
  // ERROR_INVALID_PARAMETER.
  uint64_t total = static_cast<uint64_t>(elementSize) * count;
  if (total > 0xFFFFFFFFull) {
    plat::setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *bytes = static_cast<DWORD>(total);
  return true;
}

}  // namespace

PmFile::~PmFile() {
  Guard guard(*this);
  closeLocked();
}

// The caller holds the lock. Nulling the handle makes a second close harmless and makes isOpen
// false.
void PmFile::closeLocked() {
  if (file_) plat::closeFile(file_);
  file_ = nullptr;
}

void PmFile::close() {
  Guard guard(*this);
  closeLocked();
}

// Returns bytes, not elements. A failed platform read gives 0 even when some bytes were read.
uint32_t PmFile::read(void* buffer, uint32_t elementSize, uint32_t count) {
  DWORD bytes = 0;
  DWORD done = 0;
  if (!byteCount(elementSize, count, &bytes)) return 0;
  if (!plat::readFile(file_, buffer, bytes, &done)) return 0;
  return done;
}

uint32_t PmFile::write(const void* buffer, uint32_t elementSize, uint32_t count) {
  DWORD bytes = 0;
  DWORD done = 0;
  if (!byteCount(elementSize, count, &bytes)) return 0;
  // The platform result is not checked; the byte count written is returned either way.
  plat::writeFile(file_, buffer, bytes, &done);
  return done;
}

bool PmFile::seek(int32_t offset, int origin) {
  return plat::setFilePointer(file_, offset, static_cast<DWORD>(origin)) != plat::INVALID_SET_FILE_POINTER;
}

// A move of 0 from the current position returns that position.
uint32_t PmFile::tell() { return plat::setFilePointer(file_, 0, plat::FILE_CURRENT); }

uint32_t PmFile::size() { return plat::getFileSize(file_); }

bool PmFile::flush() { return plat::flushFileBuffers(file_); }

// Returns false whenever the forward move fails, even when the step back succeeds.
bool PmFile::stepForward() {
  Guard guard(*this);
  bool moved = plat::setFilePointer(file_, 1, plat::FILE_CURRENT) != plat::INVALID_SET_FILE_POINTER;
  if (!moved) plat::setFilePointer(file_, -1, plat::FILE_CURRENT);
  return moved;
}

bool PmFile::open(const std::string& path, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                  DWORD flagsAndAttributes) {
  Guard guard(*this);
  // Reopening would otherwise leak the file already open.
  closeLocked();
  file_ = plat::createFile(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
  return file_ != nullptr;
}
