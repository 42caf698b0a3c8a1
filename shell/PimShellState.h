// Process-wide state that the application object and the program entry share
// (shell internals).
#pragma once

#include <cstdint>

#include "platform/system.h"

class PimApp;

namespace pim_shell {

// What a full-screen application hides of the device's shell.
inline constexpr DWORD kShellBarsHidden =
    plat::SHFS_HIDETASKBAR | plat::SHFS_HIDESIPBUTTON | plat::SHFS_HIDESTARTICON;

// The window settings of an application that names none.
inline constexpr const wchar_t* kDefaultTitle = L"PIM Korvane default application";
inline constexpr const wchar_t* kDefaultClassName = L"class PIM Korvane default application";

// The application as the window procedure knows it: set by WM_CREATE,
// cleared when that application goes.
extern PimApp* windowApplication;
// The rotation code last announced with PIM_WM_ROTATION_CHANGED.
extern uint32_t lastRotation;

// Forgets the user's key-click mode, so that the next application of this
// process reads it afresh before writing its own.
void forgetUserKeyClick();

}  // namespace pim_shell
