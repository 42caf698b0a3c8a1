// What the whole sound system costs while the music and two effects play:
// the real backend (SDL2, here its disk driver writing to /dev/null, which
// paces itself like a sound card), the players' workers decoding Ogg Vorbis,
// the music thread and the mixer. "cpu_percent" is the process's CPU time as
// a share of one core over the wall time played; "driver_percent" the share
// of the benchmark's own loop that keeps both effect players busy (a thread
// that wakes every 50 ms, which the game does not have); "sound_percent" the
// difference, the sound system's own share. "wakeups_per_s" counts the
// process's voluntary context switches (a thread blocking, to be woken later)
// per second, the scheduler work that dominates when little is computed.
//
// The second argument is a warm-up played before the measurement: sources
// keep what they decoded, so after the music's first pass (19.4 s) nothing is
// decoded any more; the game plays for minutes. BM_IdleDevice is the floor:
// the device running with nothing to play.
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

double cpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

bool openDiskDevice(benchmark::State& state) {
  plat::selectBackend(plat::Backend::Real);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  if (plat::waveOutGetNumDevs() != 0) return true;
  state.SkipWithError("no SDL disk audio driver");
  return false;
}

void BM_MusicAndTwoEffects(benchmark::State& state) {
  const saltrun_testing::TemporaryHome home;
  if (!openDiskDevice(state)) return;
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

  // Keeps both players busy: whichever is free takes the next effect.
  auto drive = [&](std::chrono::seconds length) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < length) {
      sounds.playEffect(SoundWrapper::EFFECT_BIG_WIN);
      sounds.playEffect(SoundWrapper::EFFECT_MENU);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  for (auto _ : state) {
    music.start();
    drive(std::chrono::seconds(state.range(1)));
    const long switchesBefore = voluntarySwitches();
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double driverBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wallBefore = std::chrono::steady_clock::now();
    drive(std::chrono::seconds(state.range(0)));
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    const double driver = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - driverBefore;
    const long switches = voluntarySwitches() - switchesBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    music.stop(false);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["driver_percent"] = 100.0 * driver / wall;
    state.counters["sound_percent"] = 100.0 * (cpu - driver) / wall;
    state.counters["wakeups_per_s"] = switches / wall;
  }
}
BENCHMARK(BM_MusicAndTwoEffects)
    ->ArgNames({"s", "warmup"})
    ->Args({10, 0})
    ->Args({10, 25})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_IdleDevice(benchmark::State& state) {
  const saltrun_testing::TemporaryHome home;
  if (!openDiskDevice(state)) return;
  for (auto _ : state) {
    const long switchesBefore = voluntarySwitches();
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    const long switches = voluntarySwitches() - switchesBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["wakeups_per_s"] = switches / wall;
  }
}
BENCHMARK(BM_IdleDevice)->ArgName("s")->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
