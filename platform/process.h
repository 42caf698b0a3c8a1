// Starting other programs (the running program's own file and folder are
// modulePath and moduleDirectory of resources.h). A program is
// started by the full path of its file, never looked up in PATH and never
// through a shell, so nothing in its name or arguments is interpreted. It
// inherits the environment, the working folder and the standard streams;
// every other descriptor the platform opens is close-on-exec.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace plat {

// Starts the program file at `path`. The program receives its path as its
// name and then `arguments`; with none it gets no command line at all.
// Returns the process id, or 0 with lastError set: ERROR_FILE_NOT_FOUND when
// the file (or a folder on the way) is missing, ERROR_ACCESS_DENIED when it
// is no executable file, ERROR_NOT_ENOUGH_MEMORY when no process can be made.
// The caller may collect the program's exit with waitProcess; a program that
// is never collected is released when the caller ends.
DWORD createProcess(const std::string& path, const std::vector<std::string>& arguments = {});

// Waits up to `milliseconds` (real time; INFINITE waits for good) for a
// process started by createProcess to end. WAIT_OBJECT_0 with its exit code
// (128 + signal number when a signal ended it), WAIT_TIMEOUT, or WAIT_FAILED
// when the id is no child of this process or was collected already.
DWORD waitProcess(DWORD processId, DWORD milliseconds, DWORD* exitCode = nullptr);

}  // namespace plat
