// The message queue on the headless backend: posting and dispatching, timer
// ticks on the virtual clock, and a round trip through another thread's post.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/backend.h"
#include "platform/window.h"

namespace {

// Hands every message to the default procedure. DoNotOptimize keeps the message value observable,
// so the dispatch call is not optimised away.
LRESULT countingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  benchmark::DoNotOptimize(message);
  return plat::defWindowProc(window, message, wParam, lParam);
}

void tick(HWND, UINT, uintptr_t id, DWORD) { benchmark::DoNotOptimize(id); }

HWND benchWindow() {
  // The static lambda runs once per process. It selects the headless backend and registers the
  // class before createWindow, and every benchmark then shares this one window.
  static HWND window = [] {
    plat::selectBackend(plat::Backend::Headless);
    plat::WindowClass windowClass;
    windowClass.procedure = countingProcedure;
    windowClass.className = "bench";
    plat::registerClass(windowClass);
    return plat::createWindow(0, "bench", "bench", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr);
  }();
  return window;
}

void BM_PostAndDispatch(benchmark::State& state) {
  HWND window = benchWindow();
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      plat::postMessage(window, WM_USER + 1, static_cast<WPARAM>(i), 0);
    }
    // Dispatches everything posted in this iteration.
    benchmark::DoNotOptimize(plat::pumpPendingMessages());
  }
  // Items are messages, for example 100 iterations at Arg(64) count 6400.
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(64)->Arg(1024);

// Ten timers of 10 to 100 ms for one virtual second: about 2900 ticks.
void BM_TimerTicksOnVirtualClock(benchmark::State& state) {
  HWND window = benchWindow();
  // Timer ids 1 to 10 fire every 10, 20, … 100 ms of virtual time.
  for (int id = 1; id <= 10; ++id) {
    plat::setTimer(window, static_cast<uintptr_t>(id), static_cast<UINT>(id * 10), tick);
  }
  size_t ticks = 0;
  for (auto _ : state) {
    // Advances the virtual clock by 1000 ms and adds the ticks that runFor reports.
    ticks += plat::runFor(1000);
  }
  // Kills the timers so that later benchmarks on the shared window get no ticks.
  for (int id = 1; id <= 10; ++id) {
    plat::killTimer(window, static_cast<uintptr_t>(id));
  }
  state.SetItemsProcessed(static_cast<int64_t>(ticks));
}
BENCHMARK(BM_TimerTicksOnVirtualClock);

// A worker posts, the loop waiting in getMessage wakes and answers.
void BM_CrossThreadRoundTrip(benchmark::State& state) {
  HWND window = benchWindow();
  std::atomic<int> requested{0};
  std::atomic<int> answered{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    int sent = 0;
    while (!stop.load()) {
      // Posts only while a request is outstanding and the previous one has been answered, so at
      // most one message is in flight.
      if (requested.load() > sent && answered.load() == sent) {
        plat::postMessage(window, WM_USER + 2, 0, 0);
        ++sent;
      }
    }
  });
  MSG message;
  for (auto _ : state) {
    requested.fetch_add(1);
    // Blocks until the worker's post arrives.
    plat::getMessage(&message, nullptr, 0, 0);
    answered.fetch_add(1);
  }
  // The worker spins on its loads until it sees stop, so it must be set before the join.
  stop = true;
  worker.join();
}
// Real time, since the main thread mostly waits on the worker.
BENCHMARK(BM_CrossThreadRoundTrip)->UseRealTime();

}  // namespace
