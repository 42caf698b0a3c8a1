/*
 * Keeps one process-wide frame-buffer address: the driver's raw frame pointer when it has one,
 * otherwise the display library's begin-draw result. Unlock calls end-draw only in the begin-draw
 * case. PimFrameBufferLock locks only when nothing is locked yet, unlocks only what it locked, and
 * points each display-storage bitmap at the cached address.
 */
#include "graphics/PimFrameBuffer.h"

#include "graphics/PimBitmap.h"
#include "platform/display.h"

namespace {

uint8_t* cachedAddress = nullptr;
// True when the address came from the display library's begin-draw, which
// must be paired with an end-draw; a raw frame pointer needs no unlock.
bool beganDraw = false;

}  // namespace

uint8_t* pimLockFrameBuffer() {
  // While locked, repeated calls return the cached address and query nothing.
  if (cachedAddress != nullptr) return cachedAddress;
  plat::RawFrameBufferInfo raw{};
  if (plat::getRawFrameBuffer(&raw) && raw.framePointer != nullptr) {
    cachedAddress = static_cast<uint8_t*>(raw.framePointer);
    beganDraw = false;
  } else {
    cachedAddress = static_cast<uint8_t*>(plat::gxBeginDraw());
    beganDraw = cachedAddress != nullptr;
  }
  return cachedAddress;
}

void pimUnlockFrameBuffer() {
  if (cachedAddress == nullptr) return;
  if (beganDraw) plat::gxEndDraw();
  cachedAddress = nullptr;
  beganDraw = false;
}

bool pimFrameBufferLocked() { return cachedAddress != nullptr; }

PimFrameBufferLock::PimFrameBufferLock(PimBitmap* first, PimBitmap* second) {
  for (PimBitmap* bitmap : {first, second}) {
    if (bitmap == nullptr || bitmap->storage() != PimStorage::Display) continue;
    if (!pimFrameBufferLocked()) {
      if (pimLockFrameBuffer() != nullptr) locked_ = true;
    }
    // Reads the current address even when another scope took the lock, so each bitmap ends up
    // attached to it; a failed lock leaves null and makes ok() false.
    uint8_t* address = pimFrameBufferLocked() ? pimLockFrameBuffer() : nullptr;
    if (bitmap->pixels() != address) bitmap->attach(address);
    if (address == nullptr) ok_ = false;
  }
}

PimFrameBufferLock::~PimFrameBufferLock() {
  if (locked_) pimUnlockFrameBuffer();
}
