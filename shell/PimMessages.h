// The framework's own window messages, all above WM_USER, and the widgets'
// notification code. The shell sends some of them; the component toolkit
// uses all of them between elements.
#pragma once

#include "platform/wintypes.h"

constexpr UINT PIM_WM_SHOWING = WM_USER + 0x01;
constexpr UINT PIM_WM_SHOWN = WM_USER + 0x02;
constexpr UINT PIM_WM_CLOSE = WM_USER + 0x03;
constexpr UINT PIM_WM_HIDDEN = WM_USER + 0x04;
constexpr UINT PIM_WM_NOTIFY = WM_USER + 0x05;
constexpr UINT PIM_WM_SETFOCUS = WM_USER + 0x08;
constexpr UINT PIM_WM_KILLFOCUS = WM_USER + 0x09;
constexpr UINT PIM_WM_PENLEAVE = WM_USER + 0x0A;
constexpr UINT PIM_WM_PENENTER = WM_USER + 0x0B;
constexpr UINT PIM_WM_ELEMENT_TIMER = WM_USER + 0x0E;
constexpr UINT PIM_WM_IDLE = WM_USER + 0x0F;
constexpr UINT PIM_WM_ADDED = WM_USER + 0x10;
constexpr UINT PIM_WM_NETQUEUE = WM_USER + 0x1A;  // the net client queued a package
constexpr UINT PIM_WM_DIALOGOPENED = WM_USER + 0x1B;
constexpr UINT PIM_WM_DIALOGCLOSED = WM_USER + 0x1C;
constexpr UINT PIM_WM_ROTATION_CHANGED = WM_USER + 0x1D;

constexpr uint32_t NC_CLICKED = 3;

// Message ranges the framework treats as pen and key input.
constexpr bool pimIsPenMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }
constexpr bool pimIsKeyMessage(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == 0x0312;  // WM_HOTKEY
}
// Left, right or middle button (0x201, 0x204, 0x207 down; one more: up).
constexpr bool pimIsPenDown(UINT message) { return message == 0x0201 || message == 0x0204 || message == 0x0207; }
constexpr bool pimIsPenUp(UINT message) { return message == 0x0202 || message == 0x0205 || message == 0x0208; }
