// runner: starts the game program that lies in the same folder as itself, so
// that a menu entry or a link can point at the launcher wherever the game is
// installed. No window, no message loop, no command line read or passed on.
#include <string>

#include "platform/process.h"
#include "platform/resources.h"
#include "platform/system.h"

namespace {

constexpr const char* kProgramName = "saltrun";

}  // namespace

int main() {
  std::string folder = plat::moduleDirectory();
  std::string path = folder.empty() ? kProgramName : (folder == "/" ? "/" : folder + "/") + kProgramName;
  if (folder.empty() || plat::createProcess(path) == 0) {
    plat::messageBox(nullptr, path, "File not found", MB_ICONERROR);
  }
  // The launcher has nothing to report to whoever started it.
  return 0;
}
