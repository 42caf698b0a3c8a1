// A second process for the platform core tests. Commands:
//   hold-mutex <name>   open the named mutex, print "exists" or "new", hold it
//                       until standard input closes
//   own-mutex <name>    open the named mutex and take it, print "owned", keep
//                       it until standard input closes
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/kernel.h"

namespace {

void waitForEndOfInput() {
  char buffer[64];
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
}

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: platform_core_helper <command> <arguments>\n");
    return 2;
  }
  std::string command = argv[1];
  if (command == "hold-mutex" || command == "own-mutex") {
    bool exists = false;
    HANDLE mutex = plat::createMutex(false, argv[2], &exists);
    if (!mutex) return 3;
    if (command == "own-mutex") {
      if (plat::waitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 4;
      say("owned");
    } else {
      say(exists ? "exists" : "new");
    }
    waitForEndOfInput();
    if (command == "own-mutex") plat::releaseMutex(mutex);
    plat::closeHandle(mutex);
    return 0;
  }
  std::fprintf(stderr, "platform_core_helper: unknown command %s\n", command.c_str());
  return 2;
}
