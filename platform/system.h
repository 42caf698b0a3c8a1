// System services around the window: the message box, the shell bars of the
// handheld, key click and system sounds. On the desktop the shell bars and
// sounds have no equivalent; every call is recorded (both backends), so tests
// can check what the program asked for. Window showing and foreground changes
// (window.h) are recorded here too.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace plat {

// Flags of the shell's full-screen call.
constexpr DWORD SHFS_SHOWTASKBAR = 0x01;
constexpr DWORD SHFS_HIDETASKBAR = 0x02;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x04;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x08;
constexpr DWORD SHFS_SHOWSTARTICON = 0x10;
constexpr DWORD SHFS_HIDESTARTICON = 0x20;

// Shows or hides the task bar, input-panel button and start icon. Recorded.
bool shFullScreen(HWND window, DWORD flags);

// A modal message box: the real backend shows an SDL2 message box, or without
// a display writes the text to stderr and takes the default button; headless
// takes the answer set by setMessageBoxAnswer (default: the default button)
// and writes the text to stderr as well. Returns IDOK, IDCANCEL, IDYES or
// IDNO. Recorded.
int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
// Headless: the answer of the following message boxes; 0 restores the default.
void setMessageBoxAnswer(int answer);

// The system's key click or another system sound. Recorded.
void playSystemSound(const std::string& name);

// What was recorded, oldest first: "fullscreen 0x2a", "show 6", "foreground",
// "messagebox <type hex>|<caption>|<text>", "sound <name>", "remote show 5"...
std::vector<std::string> systemCalls();
void clearSystemCalls();
// Appends one entry; for the platform's own parts.
void recordSystemCall(const std::string& entry);

}  // namespace plat
