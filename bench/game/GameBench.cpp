// The game headless on the 480 x 640 display: the CPU time of one reel spin
// frame (strip copy, gradient multiply, presentation) and of start-up beyond
// the prescribed animations (their sleeps cost nothing on the virtual clock).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/G2App.h"
#include "game/G2Options.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndSplash.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/PimMain.h"
#include "ui/AnimationControl.h"

namespace {

int instanceHandle;

struct Home {
  Home() {
    std::string pattern = (std::filesystem::temp_directory_path() / "saltrun-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::abort();
    }
    path = pattern;
    ::setenv("SALTRUN_HOME", path.c_str(), 1);
    // No music: deleting a running music loop on the virtual clock can hang
    // in the wave-out reset (see bench/README.md), and it is not measured here.
    G2Options options;
    options.setMusicOn(0);
    options.loadOrSave(false);
  }
  ~Home() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

G2App* startGame() {
  plat::selectBackend(plat::Backend::Headless);
  WndSplash::resetRun();
  WndMainMenu::resetRun();
  WndGame::resetRun();
  pimRegisterAppFactory([]() -> PimApp* { return new G2App; });
  if (!pimStartApplication(&instanceHandle, nullptr)) {
    return nullptr;
  }
  for (int step = 0; step < 5; ++step) {
    plat::advanceClock(10);
    plat::pumpPendingMessages();
  }
  return g2App();
}

void BM_StartUpToInteractiveMenu(benchmark::State& state) {
  Home home;
  for (auto _ : state) {
    G2App* app = startGame();
    if (!app || app->currentScreen() != app->mainMenu()) {
      state.SkipWithError("the menu did not come up");
      break;
    }
    state.PauseTiming();
    pimFinishApplication();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToInteractiveMenu)->Unit(benchmark::kMillisecond);

void BM_SpinFrame(benchmark::State& state) {
  Home home;
  G2App* app = startGame();
  if (!app) {
    state.SkipWithError("no application");
    return;
  }
  auto* game = new WndGame(*app);
  app->setGameScreen(game);
  game->show();
  AnimationControl* reels = game->reels();
  reels->setRecordFrames(true);
  reels->setSoundHook(nullptr);  // frames only: the stop sound waits for the device
  int64_t frames = 0;
  int32_t stop = 1;
  for (auto _ : state) {
    reels->spinTo(stop, (stop + 7) % 22 + 1, (stop + 13) % 22 + 1);
    frames += static_cast<int64_t>(reels->lastFrames().size());
    stop = stop % 22 + 1;
  }
  state.SetItemsProcessed(frames);
  state.counters["frames_per_spin"] =
      benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
  pimFinishApplication();
}
BENCHMARK(BM_SpinFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
