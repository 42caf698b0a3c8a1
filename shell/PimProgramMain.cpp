// main() of every framework program: the conventional --help and --version,
// then the program entry.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/wintypes.h"
#include "shell/PimMain.h"

namespace {
int moduleInstance;  // its address is the module instance handle
}

int main(int argc, char** argv) {
  std::string name = argc > 0 && argv[0] ? argv[0] : "saltrun";
  if (auto slash = name.rfind('/'); slash != std::string::npos) {
    name = name.substr(slash + 1);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("Usage: %s [--help] [--version]\n", name.c_str());
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", name.c_str(), SALTRUN_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", name.c_str(), argv[i]);
    return 2;
  }
  return pimWinMain(&moduleInstance, nullptr, L"", SW_SHOW);
}
