// Small things several screens share.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// One step of a screen's own animation loops (fades, the splash).
constexpr uint32_t kFrameMs = 10;

// The device's power key (VK_F18 on the handheld).
constexpr UINT kPowerKey = 0x81;

// A rectangle's size, its edges included.
inline int32_t rectWidth(const RECT& r) { return r.right - r.left + 1; }
inline int32_t rectHeight(const RECT& r) { return r.bottom - r.top + 1; }
