// Stands in for a running game: registers the game's single-instance name and
// a window of its class and title, prints "ready", then
//   closes   runs its message loop; when the window is destroyed prints
//            "closed" and exits
//   stuck    never looks at its messages again (a hung game), until standard
//            input closes
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/kernel.h"
#include "platform/window.h"

namespace {

LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    plat::postQuitMessage(0);
    return 0;
  }
  return plat::defWindowProc(window, message, wParam, lParam);
}

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "closes" && mode != "stuck") {
    std::fprintf(stderr, "usage: setup_game_window closes|stuck\n");
    return 2;
  }
  HANDLE instance = plat::createMutex(false, "Saltrun Velmo.");
  plat::WindowClass windowClass;
  windowClass.className = "Saltrun Velmo.";
  windowClass.procedure = procedure;
  if (!plat::registerClass(windowClass)) return 1;
  HWND window = plat::createWindow(0, "Saltrun Velmo.", "Saltrun", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                   nullptr);
  if (!window) return 1;
  say("ready");
  if (mode == "stuck") {
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
  } else {
    plat::setHeadlessIdleLimit(120000);
    MSG message;
    while (plat::getMessage(&message, nullptr, 0, 0) > 0) plat::dispatchMessage(&message);
    say("closed");
  }
  plat::closeHandle(instance);
  return 0;
}
