// libvorbisfile decoding the benchmark file, for comparison with Tremor.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include "bench/sound/MemoryStream.h"

namespace {

void BM_LibvorbisfileDecode(benchmark::State& state) {
  const auto bytes = bench_sound::readFile(BENCH_OGG_FILE);
  bench_sound::MemoryStream stream{&bytes, 0};
  OggVorbis_File file;
  // The callbacks read the in-memory copy, so bytes and stream must live until ov_clear.
  ov_callbacks callbacks{bench_sound::readStream, bench_sound::seekStream<ogg_int64_t>, bench_sound::closeStream,
                         bench_sound::tellStream};
  if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) {
    state.SkipWithError("cannot open the file");
    return;
  }
  // libvorbisfile reports the total in seconds as a double.
  const double seconds = ov_time_total(&file, -1);
  std::vector<char> buffer(32768);
  for (auto _ : state) {
    // Seeks back to sample 0 so each iteration decodes the whole file.
    ov_pcm_seek(&file, 0);
    int section = 0;
    long total = 0;
    // Requests little-endian, 16-bit, signed samples. The loop stops at 0 (end) or a negative
    // error.
    for (long got; (got = ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section)) > 0;)
      total += got;
    benchmark::DoNotOptimize(total);
  }
  ov_clear(&file);
  // Seconds times iterations over elapsed time gives the multiple of real time.
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LibvorbisfileDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
