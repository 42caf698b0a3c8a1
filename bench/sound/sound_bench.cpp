// Decoding through PmSoundOGG::fill against bare Tremor on the same file, and
// what mixing costs per second of audio. "x_realtime" is seconds of audio per
// second of time: the multiple of real time. A source keeps what it decoded,
// so the decoding figures load the file afresh for every iteration (outside
// the timing); the "Kept" figure reads a source that has everything kept.
#include <benchmark/benchmark.h>
#include <tremor/ivorbisfile.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/sound/MemoryStream.h"
#include "platform/audio/mixer.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/waveout.h"
#include "sound/PmSoundOGG.h"
#include "tests/support/TemporaryHome.h"

namespace {

constexpr DWORD kBufferSize = 32768;

// The file in the device's storage of a private home, for loadFile.
std::string deviceCopy() {
  static std::string path = [] {
    plat::selectBackend(plat::Backend::Headless);
    static const saltrun_testing::TemporaryHome home;
    std::filesystem::copy_file(BENCH_OGG_FILE, std::filesystem::path(plat::dataDirectory()) / "music.ogg",
                               std::filesystem::copy_options::overwrite_existing);
    return std::string("\\music.ogg");
  }();
  return path;
}

// Every fragment of the file once; `fresh` reloads the source first (untimed),
// so that nothing decoded before is kept.
void fillWhole(benchmark::State& state, bool fresh) {
  PmSoundOGG source(false);
  if (!source.loadFile(deviceCopy())) {
    state.SkipWithError("cannot load the file");
    return;
  }
  const DWORD duration = source.getDurationMs();
  std::vector<BYTE> buffer(kBufferSize);
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      source.loadFile(deviceCopy());
      state.ResumeTiming();
    }
    DWORD offset = 0;
    for (;;) {
      PmFillRequest request{offset, buffer.data(), kBufferSize, 0, duration};
      DWORD got = source.fill(request);
      if (got == 0) break;
      offset += got;
    }
    benchmark::DoNotOptimize(offset);
  }
  state.counters["x_realtime"] = benchmark::Counter(duration / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PmSoundOggFill(benchmark::State& state) { fillWhole(state, true); }
BENCHMARK(BM_PmSoundOggFill)->Unit(benchmark::kMillisecond);

void BM_PmSoundOggFillKept(benchmark::State& state) { fillWhole(state, false); }
BENCHMARK(BM_PmSoundOggFillKept)->Unit(benchmark::kMicrosecond);

// Two effects on one source: every fill seeks to its own fragment.
void BM_PmSoundOggFillTwoInterleaved(benchmark::State& state) {
  PmSoundOGG source(false);
  if (!source.loadFile(deviceCopy())) {
    state.SkipWithError("cannot load the file");
    return;
  }
  std::vector<BYTE> buffer(kBufferSize);
  const DWORD fragments[2][2] = {{2000, 6000}, {11000, 15000}};
  for (auto _ : state) {
    state.PauseTiming();
    source.loadFile(deviceCopy());
    state.ResumeTiming();
    DWORD offsets[2] = {0, 0};
    for (bool any = true; any;) {
      any = false;
      for (int i = 0; i < 2; ++i) {
        PmFillRequest request{offsets[i], buffer.data(), kBufferSize, fragments[i][0], fragments[i][1]};
        DWORD got = source.fill(request);
        offsets[i] += got;
        any = any || got > 0;
      }
    }
    benchmark::DoNotOptimize(offsets);
  }
  state.counters["x_realtime"] = benchmark::Counter(8.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PmSoundOggFillTwoInterleaved)->Unit(benchmark::kMillisecond);

void BM_TremorDecode(benchmark::State& state) {
  const auto bytes = bench_sound::readFile(BENCH_OGG_FILE);
  bench_sound::MemoryStream stream{&bytes, 0};
  OggVorbis_File file;
  ov_callbacks callbacks{bench_sound::readStream, bench_sound::seekStream<ogg_int64_t>, bench_sound::closeStream,
                         bench_sound::tellStream};
  if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) {
    state.SkipWithError("cannot open the file");
    return;
  }
  const double seconds = ov_time_total(&file, -1) / 1000.0;
  std::vector<char> buffer(kBufferSize);
  for (auto _ : state) {
    ov_pcm_seek(&file, 0);
    int section = 0;
    long total = 0;
    for (long got; (got = ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), &section)) > 0;) total += got;
    benchmark::DoNotOptimize(total);
  }
  ov_clear(&file);
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TremorDecode)->Unit(benchmark::kMillisecond);

// One second of three voices (one at a reduced volume) mixed in device-sized
// periods, as the audio callback does.
void BM_MixThreeVoicesOneSecond(benchmark::State& state) {
  deviceCopy();
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  std::vector<std::vector<int16_t>> pcm(3, std::vector<int16_t>(44100 * 2));
  for (size_t v = 0; v < 3; ++v)
    for (size_t i = 0; i < pcm[v].size(); ++i) pcm[v][i] = static_cast<int16_t>((i * (v + 3)) % 20000 - 10000);
  HWAVEOUT voices[3];
  WAVEHDR headers[3];
  for (int v = 0; v < 3; ++v) {
    plat::waveOutOpen(&voices[v], WAVE_MAPPER, &format, nullptr, 0, CALLBACK_NULL);
    headers[v] = WAVEHDR{};
    headers[v].lpData = reinterpret_cast<char*>(pcm[v].data());
    headers[v].dwBufferLength = 44100 * 4;
    plat::waveOutPrepareHeader(voices[v], &headers[v], sizeof(WAVEHDR));
  }
  plat::waveOutSetVolume(voices[2], 0x80008000);
  auto& mixer = plat::audio::Mixer::instance();
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : state) {
    for (int v = 0; v < 3; ++v) plat::waveOutWrite(voices[v], &headers[v], sizeof(WAVEHDR));
    for (size_t done = 0; done < 44100; done += 1024) {
      mixer.mix(out.data(), std::min<size_t>(1024, 44100 - done), 0);
      benchmark::DoNotOptimize(out.data());
    }
    mixer.deliverFinished(0);
  }
  for (HWAVEOUT voice : voices) plat::waveOutClose(voice);
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixThreeVoicesOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
