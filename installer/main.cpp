// saltrun-install: installs a signed update package of the game, or removes
// the game. It lies in the program folder beside the game, which starts it
// from there, and manages the folder it lies in (through links, its real
// place: inside a build's folder it manages the root above), so an
// installation in any prefix updates itself and nothing else.
//
//   saltrun-install <package>    exit 0 installed, 1 refused or failed
//   saltrun-install --remove     exit 0 removed, 1 refused or failed
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "installer/Installation.h"
#include "installer/TerminalProgress.h"
#include "installer/WindowProgress.h"
#include "online/UpdateVerifier.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/kernel.h"
#include "platform/resources.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "usage: saltrun-install <package>\n       saltrun-install --remove\n";

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// A bar on a terminal; otherwise a window where there is a desktop, drawn
// headless where there is none, with one line per stage on stderr for logs.
std::unique_ptr<Progress> makeProgress() {
  if (plat::isTerminal(plat::StandardStream::Error)) return std::make_unique<TerminalProgress>(stderr, true);
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) plat::selectBackend(plat::Backend::Headless);
  if (plat::windowsShown()) {
    // A small window rather than the game's display size.
    ::setenv("SALTRUN_DISPLAY", "320x120", 0);
    auto window = std::make_unique<WindowProgress>();
    if (window->shown()) return window;
  }
  return std::make_unique<TerminalProgress>(stderr, false);
}

// The key packages must be signed with: the game's built-in one. A test
// build of this program names the TEST key at compile time instead; the key
// never comes from the environment or the command line.
const minisign::PublicKey* trustedKey() {
#ifdef SALTRUN_INSTALLER_TEST_KEY
  static const std::optional<minisign::PublicKey> testKey = minisign::parsePublicKey(SALTRUN_INSTALLER_TEST_KEY);
  return testKey ? &*testKey : nullptr;
#else
  return hasBuiltInUpdateKey() ? &builtInUpdateKey() : nullptr;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string argument = argv[1];
  bool removing = argument == "--remove";
  if (!removing && argument.starts_with("-")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string self = plat::moduleDirectory();
  if (self.empty()) {
    std::fputs("saltrun-install: cannot find its own folder\n", stderr);
    return 1;
  }
  Installation installation(Installation::rootOf(self), trustedKey());

  // Decided before any other platform call fixes the backend.
  std::unique_ptr<Progress> progress = makeProgress();

  // One installer at a time for this user's programs.
  bool busy = false;
  HANDLE instance = plat::createMutex(false, "Saltrun Installer", &busy);
  if (busy) {
    std::fputs("saltrun-install: another installation is running\n", stderr);
    if (instance) plat::closeHandle(instance);
    return 1;
  }

  std::string error;
  bool done = removing ? installation.remove(*progress, &error)
                       : installation.install(fs::absolute(argument).string(), *progress, &error);
  if (!done) progress->fail(error);
  progress->finish();
  if (instance) plat::closeHandle(instance);
  return done ? 0 : 1;
}
