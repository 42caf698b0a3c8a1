// How long the build spends rendering and encoding the game's recordings.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tools/music/Renderer.h"
#include "tools/music/Score.h"
#include "tools/music/VorbisWriter.h"

namespace {

// Reads the whole named file from the build-time SALTRUN_SCORES_DIR as text and parses it into a
// Score.
music::Score load(const char* name) {
  std::ifstream file(std::string(SALTRUN_SCORES_DIR) + "/" + name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  music::Score score;
  std::string error;
  music::parseScore(text, &score, &error);
  return score;
}

void BM_Render(benchmark::State& state, const char* name) {
  const music::Score score = load(name);
  // Renders the whole score on every iteration. audio_seconds records the score's length so render
  // time can be compared with playing time.
  for (auto _ : state) benchmark::DoNotOptimize(music::render(score).samples.data());
  state.counters["audio_seconds"] = score.length;
}

void BM_Encode(benchmark::State& state, const char* name) {
  const music::Score score = load(name);
  // Rendered once outside the loop, so only the encoding is timed. The bytes counter reports the
  // size of the last encoding.
  const music::Rendered pcm = music::render(score);
  std::vector<uint8_t> bytes;
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(music::encodeOggVorbis(pcm, score.quality, score.seed, &bytes, &error));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

// BENCHMARK_CAPTURE passes the file name as the extra argument and names the runs
// BM_Render/effects and so on.
BENCHMARK_CAPTURE(BM_Render, effects, "effects.score")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, music, "music.score")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, effects, "effects.score")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, music, "music.score")->Unit(benchmark::kMillisecond);

}  // namespace
