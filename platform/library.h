// Shared libraries loaded at run time, as an installer loads a package's
// setup library. A library is loaded by the full path of its file, never
// searched for, with every symbol bound at once and kept private to it.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace plat {

struct PlatLibrary;
using LibraryHandle = PlatLibrary*;

// Null on failure with lastError set (ERROR_FILE_NOT_FOUND when the file is
// missing or `path` has no folder part, ERROR_INVALID_DATA otherwise) and,
// when `error` is given, the loader's reason.
LibraryHandle loadLibrary(const std::string& path, std::string* error = nullptr);
// The address of an exported function or object; null when there is none.
void* libraryFunction(LibraryHandle library, const std::string& name);
// Releases the handle (a library marked as never unloaded stays mapped).
bool freeLibrary(LibraryHandle library);

}  // namespace plat
