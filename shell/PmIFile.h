// A file as the sound sources read it: an abstract interface whose virtual
// operations keep this slot order (destructor first).
#pragma once

#include <cstdint>

class PmIFile {
public:
  virtual ~PmIFile() = default;
  // Closes the file; further operations fail until it is opened again.
  virtual void close() = 0;
  // Reads elementSize × count bytes; the number of bytes read, 0 at the end of
  // the file or on failure.
  virtual uint32_t read(void* buffer, uint32_t elementSize, uint32_t count) = 0;
  // Writes elementSize × count bytes; the number of bytes written.
  virtual uint32_t write(const void* buffer, uint32_t elementSize, uint32_t count) = 0;
  // origin: 0 from the beginning, 1 from the current position, 2 from the end.
  // A position beyond the end is allowed.
  virtual bool seek(int32_t offset, int origin) = 0;
  // The current position, or 0xFFFFFFFF on failure.
  virtual uint32_t tell() = 0;
  // The size in bytes (low 32 bits), or 0xFFFFFFFF on failure.
  virtual uint32_t size() = 0;
  virtual bool flush() = 0;
  // Moves the position one byte forward; whether that succeeded.
  virtual bool stepForward() = 0;
};
