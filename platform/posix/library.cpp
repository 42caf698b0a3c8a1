/*
 * Loads shared libraries by explicit path and hands back a heap PlatLibrary wrapping the dlopen
 * handle, which callers pass to libraryFunction for symbols and finally to freeLibrary. Failures
 * go both to the caller's string and to setLastError.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/kernel.h"

namespace plat {

struct PlatLibrary {
  void* handle;
};

LibraryHandle loadLibrary(const std::string& path, std::string* error) {
  // A name without a folder would be searched for in the loader's paths.
  if (path.find('/') == std::string::npos || path.find('\0') != std::string::npos) {
    setLastError(ERROR_FILE_NOT_FOUND);
    if (error) *error = "not a path: " + path;
    return nullptr;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    if (error) *error = reason ? reason : "cannot load " + path;
    // An existing file that will not load is reported as invalid data, and a missing one as not
    // found.
    setLastError(::access(path.c_str(), F_OK) == 0 ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return new PlatLibrary{handle};
}

void* libraryFunction(LibraryHandle library, const std::string& name) {
  if (!library) return nullptr;
  return ::dlsym(library->handle, name.c_str());
}

// The wrapper is deleted even when dlclose fails, so the handle must not be used again either way.
bool freeLibrary(LibraryHandle library) {
  if (!library) return false;
  bool closed = ::dlclose(library->handle) == 0;
  delete library;
  return closed;
}

}  // namespace plat
