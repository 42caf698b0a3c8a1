// The program entry of a framework program, and its two halves for tests.
#pragma once

#include "platform/wintypes.h"

// Creates the registered application, enforces a single instance (unless the
// settings allow several: a second start brings the first window forward and
// ends), creates the main window, opens the display and input, initialises the
// application, runs the loop, shuts the application down. Returns 0.
int pimWinMain(HINSTANCE instance, HINSTANCE previousInstance, const wchar_t* commandLine, int showCommand);

// Everything before the loop. False when the program is to end at once
// (another instance runs, or the window could not be created); the
// application object is then deleted again.
bool pimStartApplication(HINSTANCE instance, HINSTANCE previousInstance);
// Everything after the loop: destroys the main window if it still exists and
// drops what is queued, calls shutdown, deletes the application, releases the
// single-instance mutex. Returns the application's exit status.
int pimFinishApplication();
