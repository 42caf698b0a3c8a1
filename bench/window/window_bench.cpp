// One presentation of the 480 × 640 frame buffer in the real window (run under
// a display, e.g. Xvfb): CPU time per frame, which excludes the wait that paces
// frames to about 60 per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/window.h"

namespace {

void BM_RealWindowPresent(benchmark::State& state) {
  static HWND window = [] {
    plat::selectBackend(plat::Backend::Real);
    plat::WindowClass windowClass;
    windowClass.procedure = plat::defWindowProc;
    windowClass.className = "bench";
    plat::registerClass(windowClass);
    return plat::createWindow(0, "bench", "bench", 0, 0, 0, 480, 640, nullptr, nullptr, nullptr);
  }();
  if (!window || !plat::gxOpenDisplay(window, 0)) {
    state.SkipWithError("no display (run under Xvfb)");
    return;
  }
  uint16_t value = 0;
  for (auto _ : state) {
    auto* pixels = static_cast<uint16_t*>(plat::gxBeginDraw());
    pixels[value % (480 * 640)] = value;  // a changed frame each time
    ++value;
    plat::gxEndDraw();
    plat::pumpPendingMessages();
  }
}
BENCHMARK(BM_RealWindowPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
