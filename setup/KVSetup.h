// The install hook libKVSetup.so: the four functions an installer looks up by
// name and calls before and after installing and removing the game. Each
// returns 0 to let the installer go on, or 1 to cancel. Folders are UTF-8
// paths; `parent` is the installer's window (or null) and owns any message
// box the hook shows.
#pragma once

#include "platform/wintypes.h"

constexpr int kSetupContinue = 0;
constexpr int kSetupCancel = 1;

extern "C" {

// Before installing. A first installation goes ahead at once; an update is
// refused while the running game cannot be closed.
int Install_Init(HWND parent, BOOL firstCall, BOOL previouslyInstalled, const char* installFolder);
// After installing; the counts are of what the installer failed to create.
int Install_Exit(HWND parent, const char* installFolder, WORD failedFolders, WORD failedFiles,
                 WORD failedRegistryKeys, WORD failedRegistryValues, WORD failedShortcuts);
// Before removing. Refused while the running game cannot be closed; otherwise
// the game's application data is deleted.
int Uninstall_Init(HWND parent, const char* installFolder);
int Uninstall_Exit(HWND parent);

}

// The names and types an installer resolves them by.
using InstallInitFunction = int (*)(HWND, BOOL, BOOL, const char*);
using InstallExitFunction = int (*)(HWND, const char*, WORD, WORD, WORD, WORD, WORD);
using UninstallInitFunction = int (*)(HWND, const char*);
using UninstallExitFunction = int (*)(HWND);
