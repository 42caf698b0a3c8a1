// Input of the simulated device: the pen, the keys, the window focus and the
// screen rotation. The real backend feeds these from SDL2 (mouse and touch in
// the window, the keyboard, focus changes, Ctrl+R); tests call them directly on
// the headless backend. Every function may be called from any thread; input
// is posted to the top-level window (the first one created), so it arrives
// through the message loop in order, as the device delivers it.
#pragma once

#include "platform/wintypes.h"

namespace plat {

constexpr WPARAM MK_LBUTTON = 0x1;

// A pen message (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP) at a point in
// system coordinates (see systemMetrics). False when there is no window.
bool injectPen(UINT message, int x, int y);
// WM_KEYDOWN or WM_KEYUP for a virtual key; `repeat` marks an auto-repeated
// key down (lParam bit 30), as a held key produces.
bool injectKey(UINT virtualKey, bool down, bool repeat = false);
// WM_SETFOCUS or WM_KILLFOCUS, as when the desktop window gains or loses focus.
bool injectFocus(bool gained);
// WM_CLOSE, as when the user closes the desktop window.
bool injectClose();

// The simulated device's rotation: the registry value "Angle" under
// HKEY_LOCAL_MACHINE "\System\GDI\Rotation" (0, 90, 180 or 270). setDeviceRotation
// writes the value, turns the screen (system metrics, the real window) and, with
// `notify`, sends WM_SETTINGCHANGE (0, 0) to the top-level window; call it on
// the window thread when notifying. Other values are refused.
bool setDeviceRotation(DWORD angle, bool notify = true);
// The current angle; read from the registry the first time.
DWORD deviceRotation();
// The next angle of the Ctrl+R cycle 0 -> 90 -> 270 -> 0.
DWORD nextDeviceRotation(DWORD angle);

}  // namespace plat
