// One presentation of the 480 × 640 frame buffer in the real window (run under
// a display, e.g. Xvfb): CPU time per frame, which excludes the wait that paces
// frames to about 60 per second.
//
// BM_RealWindowPresent changes one pixel and names nothing, so the whole frame
// goes to the window, as for any writer that does not say what it changed.
// Both include the message loop's pumping of window events between frames, as
// the figures measured before did. BM_RealWindowPresentChanged times
// gxEndDraw alone and names the changed rectangle, as the display painter
// does: the whole frame, the reel view of a spinning frame (the
// game's 201 × 81 design pixels at (22, 143), doubled) and one button pressed
// (SPIN, 59 × 48 at (180, 268), doubled).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 640;

bool openWindow(benchmark::State& state) {
  static HWND window = [] {
    plat::selectBackend(plat::Backend::Real);
    plat::WindowClass windowClass;
    windowClass.procedure = plat::defWindowProc;
    windowClass.className = "bench";
    plat::registerClass(windowClass);
    return plat::createWindow(0, "bench", "bench", 0, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr);
  }();
  if (!window || !plat::gxOpenDisplay(window, 0)) {
    state.SkipWithError("no display (run under Xvfb)");
    return false;
  }
  return true;
}

void BM_RealWindowPresent(benchmark::State& state) {
  if (!openWindow(state)) return;
  uint16_t value = 0;
  for (auto _ : state) {
    auto* pixels = static_cast<uint16_t*>(plat::gxBeginDraw());
    pixels[value % (kWidth * kHeight)] = value;  // a changed frame each time
    ++value;
    plat::gxEndDraw();
    plat::pumpPendingMessages();
  }
}
// Every iteration waits for the next frame (16.7 ms): a fixed count keeps a
// run short.
constexpr int kFrames = 300;
BENCHMARK(BM_RealWindowPresent)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// Arguments: left, top, width, height of the changed rectangle.
void BM_RealWindowPresentChanged(benchmark::State& state) {
  if (!openWindow(state)) return;
  const RECT area{static_cast<LONG>(state.range(0)), static_cast<LONG>(state.range(1)),
                  static_cast<LONG>(state.range(0) + state.range(2) - 1),
                  static_cast<LONG>(state.range(1) + state.range(3) - 1)};
  uint16_t value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The frame's time passes outside the measurement, so that the
    // presentation finds its frame due and does not sleep: what is timed is
    // the presentation's own work. BM_FramePacingSleep is the sleep's part.
    std::this_thread::sleep_for(std::chrono::milliseconds(17));
    plat::pumpPendingMessages();
    auto* pixels = static_cast<uint16_t*>(plat::gxBeginDraw());
    for (LONG y = area.top; y <= area.bottom; y += 8) {
      pixels[y * kWidth + area.left + value % (area.right - area.left + 1)] = value;
    }
    ++value;
    plat::markFrameChanged(area);
    state.ResumeTiming();
    plat::gxEndDraw();
  }
  state.counters["pixels"] = static_cast<double>(state.range(2) * state.range(3));
}
BENCHMARK(BM_RealWindowPresentChanged)
    ->ArgNames({"x", "y", "w", "h"})
    ->Args({0, 0, kWidth, kHeight})
    ->Args({44, 286, 402, 162})
    ->Args({360, 536, 118, 96})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMicrosecond);

// What waking from the sleep that paces each frame costs the window thread:
// one 16.7 ms sleep, the wait itself not counted.
void BM_FramePacingSleep(benchmark::State& state) {
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
  }
}
BENCHMARK(BM_FramePacingSleep)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
