// A file on the platform's file functions, with handheld paths. Only open,
// close, stepForward and destruction take the object's lock; the other
// operations are for one thread at a time.
#pragma once

#include <string>

#include "platform/files.h"
#include "shell/PimMonitor.h"
#include "shell/PmIFile.h"

class PmFile : public PmIFile, private PimMonitor {
public:
  PmFile() = default;
  // Closes the file under the lock.
  ~PmFile() override;

  void close() override;
  // Fails (0) when elementSize × count does not fit in 32 bits.
  uint32_t read(void* buffer, uint32_t elementSize, uint32_t count) override;
  uint32_t write(const void* buffer, uint32_t elementSize, uint32_t count) override;
  bool seek(int32_t offset, int origin) override;
  uint32_t tell() override;
  uint32_t size() override;
  bool flush() override;
  // When the forward move fails, tries to move one byte back instead.
  bool stepForward() override;
  // Opens `path` (a handheld path, UTF-8) with the platform's createFile
  // arguments; an open file is closed first. True when the file is open.
  virtual bool open(const std::string& path, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                    DWORD flagsAndAttributes);

  bool isOpen() const { return file_ != nullptr; }

private:
  void closeLocked();
  plat::FileHandle file_ = nullptr;
};
