// The game's two recordings: the effects stream laid out on the nine time
// ranges the game plays, and the music whose halves loop after the whole.
// Checked on the rendered PCM and on the Ogg Vorbis files the build made.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/music/Analysis.h"
#include "tools/music/Renderer.h"
#include "tools/music/Score.h"

namespace {

constexpr int Rate = 44100;

struct Range {
  int startMs;
  int endMs;
};
// The effects by index, as the game addresses them.
const Range EffectRanges[9] = {{0, 1147},    {1147, 2744}, {3484, 3994}, {4608, 5954},  {1147, 3484},
                               {5954, 6134}, {6134, 7062}, {7062, 9863}, {9863, 13200}};
constexpr int EffectsLengthMs = 13200;
constexpr int MusicLengthMs = 19396;
constexpr int MusicMiddleMs = 9698;

// The sample a millisecond time addresses, as the decoder glue computes it.
size_t frameAt(int milliseconds) { return static_cast<size_t>(milliseconds) * Rate / 1000; }

music::Rendered renderScore(const std::string& name, music::Score* score) {
  const std::string path = std::string(SALTRUN_SCORES_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  EXPECT_TRUE(music::parseScore(text, score, &error)) << path << ": " << error;
  return music::render(*score);
}

// Decodes an Ogg Vorbis file to float PCM; empty when it cannot be read.
music::Rendered decode(const std::string& path) {
  music::Rendered pcm;
  pcm.channels = 0;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return pcm;
  const vorbis_info* info = ov_info(&file, -1);
  pcm.rate = static_cast<int>(info->rate);
  pcm.channels = info->channels;
  int section = 0;
  while (true) {
    float** channels = nullptr;
    const long frames = ov_read_float(&file, &channels, 4096, &section);
    if (frames <= 0) break;
    for (long n = 0; n < frames; ++n)
      for (int c = 0; c < pcm.channels; ++c) pcm.samples.push_back(channels[c][n]);
  }
  ov_clear(&file);
  return pcm;
}

// Checks the layout of an effects stream; `exact` for the PCM before encoding,
// which is exactly silent where nothing sounds.
void checkEffects(const music::Rendered& pcm, bool exact) {
  const int channels = pcm.channels;
  ASSERT_EQ(pcm.rate, Rate);
  ASSERT_EQ(pcm.frames(), frameAt(EffectsLengthMs));
  const double quiet = exact ? 0.0 : 0.002;  // -54 dBFS: coding noise at most
  // Vorbis spreads a little energy over a transform block (about 23 ms).
  const size_t margin = exact ? 0 : frameAt(25);

  // Nothing between the stop sound and the coin payout.
  EXPECT_LE(analysis::peak(pcm.samples, channels, frameAt(3994) + margin, frameAt(4608) - margin), quiet);
  for (int index = 0; index < 9; ++index) {
    const Range range = EffectRanges[index];
    SCOPED_TRACE(testing::Message() << "effect " << index << " (" << range.startMs << "-" << range.endMs << " ms)");
    const size_t first = frameAt(range.startMs);
    const size_t last = frameAt(range.endMs);
    // Audible, at a sensible level, and settled to silence by the end of
    // the range so stopping there never cuts a sounding wave.
    EXPECT_GT(analysis::decibels(analysis::peak(pcm.samples, channels, first, last)), -20.0);
    EXPECT_GT(analysis::decibels(analysis::rms(pcm.samples, channels, first, last)), -40.0);
    const double tail = analysis::peak(pcm.samples, channels, last - frameAt(3), last);
    if (index != 1) {  // effect 1 is cut from the running spin sound
      // After coding, a faint pre-echo of the next effect's onset may reach back.
      EXPECT_LE(tail, exact ? 0.0 : 0.03);
    }
  }
}

TEST(RecordingsTest, EffectsScoreCoversTheNineRanges) {
  music::Score score;
  const music::Rendered pcm = renderScore("effects.score", &score);
  EXPECT_TRUE(pcm.warnings.empty()) << pcm.warnings.front();
  // One section per effect; effect 1 is the first part of effect 4, the
  // running spin sound, and has no section of its own.
  std::vector<std::pair<int, int>> sections;
  for (const music::Section& section : score.sections)
    sections.emplace_back(static_cast<int>(std::lround(section.start * 1000)), static_cast<int>(std::lround(section.end * 1000)));
  std::vector<std::pair<int, int>> expected;
  for (int index : {0, 4, 2, 3, 5, 6, 7, 8}) expected.emplace_back(EffectRanges[index].startMs, EffectRanges[index].endMs);
  EXPECT_EQ(sections, expected);
  checkEffects(pcm, true);
  EXPECT_LE(analysis::decibels(analysis::peak(pcm.samples, pcm.channels, 0, pcm.frames())), -2.9);
}

// The music plays whole, then its halves at random without repeating one at
// once: the end runs on into the start and into the middle, and the middle
// (end of the first half) into itself as plain playback.
void checkMusicSeams(const music::Rendered& pcm, double tolerance) {
  const int channels = pcm.channels;
  const size_t end = frameAt(MusicLengthMs);
  const size_t middle = frameAt(MusicMiddleMs);
  ASSERT_GE(pcm.frames(), end);
  const double natural = std::max(analysis::largestStep(pcm.samples, channels, end - frameAt(10), end),
                                  analysis::largestStep(pcm.samples, channels, middle - frameAt(10), middle + frameAt(10)));
  const std::pair<size_t, size_t> seams[] = {{end - 1, 0}, {end - 1, middle}};
  for (const auto& [from, to] : seams) {
    const double step = analysis::jump(pcm.samples, channels, from, to);
    EXPECT_LE(step, std::max(natural, tolerance)) << "seam from frame " << from << " to " << to;
  }
}

TEST(RecordingsTest, MusicLoopsCleanly) {
  music::Score score;
  const music::Rendered pcm = renderScore("music.score", &score);
  EXPECT_TRUE(score.loop);
  ASSERT_EQ(pcm.frames(), static_cast<size_t>(std::ceil(MusicLengthMs * 44.1)));
  checkMusicSeams(pcm, 0.0);
  const double level = analysis::decibels(analysis::rms(pcm.samples, pcm.channels, 0, pcm.frames()));
  EXPECT_GT(level, -26.0);
  EXPECT_LT(level, -12.0);
  EXPECT_LE(analysis::decibels(analysis::peak(pcm.samples, pcm.channels, 0, pcm.frames())), -2.9);
}

TEST(RecordingsTest, BuiltFilesDecodeAsTheGameExpects) {
#ifndef SALTRUN_SOUNDS_DIR
  GTEST_SKIP() << "the sound assets are not configured in this build";
#else
  const std::string directory = SALTRUN_SOUNDS_DIR;
  const music::Rendered effects = decode(directory + "/sound153.ogg");
  const music::Rendered music = decode(directory + "/sound174.ogg");
  ASSERT_GT(effects.channels, 0) << directory << "/sound153.ogg";
  ASSERT_GT(music.channels, 0) << directory << "/sound174.ogg";
  checkEffects(effects, false);
  EXPECT_EQ(music.rate, Rate);
  ASSERT_EQ(music.frames(), static_cast<size_t>(std::ceil(MusicLengthMs * 44.1)));
  checkMusicSeams(music, 0.02);
  for (const music::Rendered* pcm : {&effects, &music})
    EXPECT_LT(analysis::decibels(analysis::peak(pcm->samples, pcm->channels, 0, pcm->frames())), -1.0)
        << "clipping risk";
#endif
}

}  // namespace
