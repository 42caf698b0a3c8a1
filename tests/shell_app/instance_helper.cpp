// A framework program for the single-instance tests. It prints "ready" once
// initialised; when another process brings it forward it prints "forward" and
// closes. "--multiple" allows several instances.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system.h"
#include "shell/PimMain.h"
#include "tests/support/TestShell.h"

namespace {

bool multiple = false;

class HelperApp : public shell_testing::TestApp {
public:
  HelperApp() : TestApp(shell_testing::TestSettings{0, multiple}) {}
  void initialize(const PimDisplayProperties& display) override {
    TestApp::initialize(display);
    std::printf("ready\n");
    std::fflush(stdout);
  }
  bool onIdle(uint32_t) override {
    for (const std::string& call : plat::systemCalls()) {
      if (call == "foreground" && !reported_) {
        reported_ = true;
        std::printf("forward\n");
        std::fflush(stdout);
        pimRequestClose();
      }
    }
    return false;
  }

private:
  bool reported_ = false;
};

PimAppRegistration registration([]() -> PimApp* { return new HelperApp; });

}  // namespace

int main(int argc, char** argv) {
  multiple = argc > 1 && std::strcmp(argv[1], "--multiple") == 0;
  static int instance;
  int result = pimWinMain(&instance, nullptr, L"", SW_SHOW);
  std::printf("exit\n");
  return result;
}
