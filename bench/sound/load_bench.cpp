// What the whole sound system costs while the music and two effects play:
// the real backend (SDL2, here its disk driver writing to /dev/null, which
// paces itself like a sound card), the players' workers decoding Ogg Vorbis,
// the music thread and the mixer. "cpu_percent" is the process's CPU time as
// a share of one core over the wall time played; "wakeups_per_s" the
// process's voluntary context switches (a thread blocking, to be woken later)
// per second, the scheduler work that dominates when little is computed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "game/SoundWrapper.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/waveout.h"
#include "sound/PimSoundFragmentLoop.h"
#include "sound/PmSoundOGG.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Summed over the threads alive now; every thread of the measurement lives
// through it.
long voluntarySwitches() {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  return total;
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

void BM_MusicAndTwoEffects(benchmark::State& state) {
  plat::selectBackend(plat::Backend::Real);
  const saltrun_testing::TemporaryHome home;
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  if (plat::waveOutGetNumDevs() == 0) {
    state.SkipWithError("no SDL disk audio driver");
    return;
  }
  std::filesystem::copy_file(BENCH_OGG_FILE, std::filesystem::path(plat::dataDirectory()) / "music.ogg",
                             std::filesystem::copy_options::overwrite_existing);
  auto effects = std::make_unique<PmSoundOGG>(false);
  if (!effects->loadFile("\\music.ogg")) {
    state.SkipWithError("cannot load the file");
    return;
  }
  SoundWrapper sounds(std::move(effects), [] { return true; });
  PimSoundFragmentLoop music;
  music.loadFile("\\music.ogg", PimSoundFragmentLoop::KIND_OGG);
  music.insertFragment(0, 19396);
  music.appendFragment(0, 9698);
  music.appendFragment(9698, 19396);

  const auto seconds = std::chrono::seconds(state.range(0));
  for (auto _ : state) {
    music.start();
    const long switchesBefore = voluntarySwitches();
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - wallBefore < seconds) {
      // Keep both players busy: whichever is free takes the next effect.
      sounds.playEffect(SoundWrapper::EFFECT_BIG_WIN);
      sounds.playEffect(SoundWrapper::EFFECT_MENU);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    const long switches = voluntarySwitches() - switchesBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    music.stop(false);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["wakeups_per_s"] = switches / wall;
  }
}
BENCHMARK(BM_MusicAndTwoEffects)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
