// Access to the display's frame buffer for the painter and the primitives.
//
// The frame buffer is locked while pixels are written: pimLockFrameBuffer
// returns its address and keeps it in a process-wide cache until
// pimUnlockFrameBuffer, which also presents the frame buffer. Locks do not
// nest; PimFrameBufferLock locks only when the frame buffer is not locked
// yet, so a presentation that locks once around many primitives presents once.
// Used on the user-interface thread only; the cache has no lock.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class PimBitmap;
struct PimDisplayProperties;

// Opens the game display for `window` and fills `properties` from the raw
// frame buffer when the driver reports one, otherwise from the display
// library. The display library opens the display unless the driver hands
// out a frame pointer. Returns 0, or -1 when the display cannot be opened.
int pimOpenDisplay(HWND window, PimDisplayProperties* properties);
// Fills `properties` from the raw frame buffer; false (and nothing filled)
// when the display driver exposes none.
bool pimReadRawFrameBuffer(PimDisplayProperties* properties);

// The frame buffer's address (the cached one while locked), or null when the
// display is not open.
uint8_t* pimLockFrameBuffer();
// Presents the frame buffer and clears the cache; nothing when not locked.
void pimUnlockFrameBuffer();
bool pimFrameBufferLocked();

// Scope of one primitive: points every frame-buffer bitmap given at the
// current address (locking when needed) and unlocks at the end if it locked.
// ok() is false when a frame-buffer bitmap has no address; heap bitmaps pass
// through unchanged.
class PimFrameBufferLock {
 public:
  explicit PimFrameBufferLock(PimBitmap* first, PimBitmap* second = nullptr);
  ~PimFrameBufferLock();
  PimFrameBufferLock(const PimFrameBufferLock&) = delete;
  PimFrameBufferLock& operator=(const PimFrameBufferLock&) = delete;
  bool ok() const { return ok_; }

 private:
  bool locked_ = false;
  bool ok_ = true;
};
