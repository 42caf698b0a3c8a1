// Input of the simulated device, posted to the top-level window, and the
// device's rotation, kept in the registry as the system keeps it.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/input.h"
#include "platform/registry.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

constexpr const char* kRotationKey = "\\System\\GDI\\Rotation";
constexpr const char* kAngleValue = "Angle";

// -1 until read from the registry.
std::atomic<int> currentAngle{-1};

// Only quarter turns count; any other value is treated as invalid.
bool validAngle(DWORD angle) { return angle == 0 || angle == 90 || angle == 180 || angle == 270; }

// Falls back to 0 when the key or value is missing or the value is not a valid angle.
DWORD readAngle() {
  DWORD angle = 0;
  HKEY key = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, kRotationKey, &key) == ERROR_SUCCESS) {
    if (!regGetDword(key, kAngleValue, &angle) || !validAngle(angle)) {
      angle = 0;
    }
    regCloseKey(key);
  }
  return angle;
}

}  // namespace

// wParam reports the button held for every message except WM_LBUTTONUP.
bool injectPen(UINT message, int x, int y) {
  WPARAM buttons = message == WM_LBUTTONUP ? 0 : MK_LBUTTON;
  return postMessage(detail::mainWindow(), message, buttons, MAKELPARAM(x, y));
}

// Worked values: a fresh key down gives 0x00000001, a repeated one 0x40000001, a key up
// 0xC0000001.
bool injectKey(UINT virtualKey, bool down, bool repeat) {
  // Repeat count 1; bit 30: the key was down before; bit 31: released.
  uint32_t flags = 1;
  if (!down) {
    flags |= (1u << 30) | (1u << 31);
  } else if (repeat) {
    flags |= 1u << 30;
  }
  return postMessage(detail::mainWindow(), down ? WM_KEYDOWN : WM_KEYUP, virtualKey, static_cast<LPARAM>(flags));
}

bool injectFocus(bool gained) {
  return postMessage(detail::mainWindow(), gained ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

bool injectClose() { return postMessage(detail::mainWindow(), WM_CLOSE, 0, 0); }

// The first call reads the registry and caches the result; later calls use the cache until
// setDeviceRotation stores a new angle.
DWORD deviceRotation() {
  int angle = currentAngle.load();
  if (angle < 0) {
    angle = static_cast<int>(readAngle());
    currentAngle.store(angle);
  }
  return static_cast<DWORD>(angle);
}

// 180 and any other value also map to 0, so the cycle never reaches 180.
DWORD nextDeviceRotation(DWORD angle) {
  switch (angle) {
    case 0:
      return 90;
    case 90:
      return 270;
    default:
      return 0;
  }
}

// The cache and the window change only after the registry write succeeds, so a failure leaves the
// old angle everywhere.
bool setDeviceRotation(DWORD angle, bool notify) {
  if (!validAngle(angle)) {
    return false;
  }
  HKEY key = nullptr;
  if (regCreateKey(HKEY_LOCAL_MACHINE, kRotationKey, &key) != ERROR_SUCCESS) {
    return false;
  }
  bool written = regSetDword(key, kAngleValue, angle);
  regCloseKey(key);
  if (!written) {
    return false;
  }
  currentAngle.store(static_cast<int>(angle));
  detail::nativeWindow().rotationChanged(angle);
  if (notify) {
    sendMessage(detail::mainWindow(), WM_SETTINGCHANGE, 0, 0);
  }
  return true;
}

// Scales a window pixel proportionally into the system size and clamps it to 0..size-1. With width
// 480 to 240: pixel 479 gives 239, pixel 480 gives 240 clamped to 239, and a negative pixel gives
// 0. A zero or negative size yields 0.
void detail::windowPixelToSystem(int windowX, int windowY, int windowWidth, int windowHeight, int systemWidth,
                                 int systemHeight, int* x, int* y) {
  auto scaled = [](int pixel, int from, int to) {
    if (from <= 0 || to <= 0) return 0;
    const int64_t point = pixel < 0 ? -1 : static_cast<int64_t>(pixel) * to / from;
    return static_cast<int>(std::clamp<int64_t>(point, 0, to - 1));
  };
  *x = scaled(windowX, windowWidth, systemWidth);
  *y = scaled(windowY, windowHeight, systemHeight);
}

// At 90 or 270 degrees the panel's width and height swap; any other index returns 0.
int systemMetrics(int index) {
  const detail::ScreenGeometry& geometry = detail::screenGeometry();
  DWORD angle = deviceRotation();
  bool turned = angle == 90 || angle == 270;
  switch (index) {
    case SM_CXSCREEN:
      return turned ? geometry.panelHeight : geometry.panelWidth;
    case SM_CYSCREEN:
      return turned ? geometry.panelWidth : geometry.panelHeight;
    default:
      return 0;
  }
}

}  // namespace plat
