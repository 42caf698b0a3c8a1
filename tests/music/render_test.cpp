// The renderer: sections keep to their ranges, loops wrap, output repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/music/Analysis.h"
#include "tools/music/Renderer.h"
#include "tools/music/Score.h"
#include "tools/music/VorbisWriter.h"

namespace {

// Parses the score text and records a failed parse as a non-fatal test failure carrying the
// parser's message. The score is returned either way, so the test goes on with whatever the parser
// filled in.
music::Score parse(const std::string& text) {
  music::Score score;
  std::string error;
  EXPECT_TRUE(music::parseScore(text, &score, &error)) << error;
  return score;
}

// At rate 8000 the times become frames: 100ms is frame 800, 300ms is 2400, and 500ms is 4000. The
// second note starts 50ms into its section, at 350ms, which is frame 2800.
TEST(RenderTest, SectionsKeepToTheirRanges) {
  // The first section's note would ring for a second; the second section
  // starts right after it.
  const music::Score score = parse(R"(
    rate 8000
    length 1s
    reverb mix=0.3 room=0.8
    patch long
      osc saw
      amp attack=1ms decay=2s sustain=1 release=1s
    end
    section 100ms 300ms
      note 0 long A3 1s
    end
    section 300ms 500ms
      note 50ms long E4 20ms
    end
  )");
  const music::Rendered pcm = music::render(score);
  // A length of 1s at rate 8000 gives 8000 frames.
  ASSERT_EQ(pcm.frames(), 8000u);
  // Nothing may sound before the first section begins at frame 800.
  EXPECT_EQ(analysis::peak(pcm.samples, 2, 0, 800), 0.0);
  EXPECT_GT(analysis::peak(pcm.samples, 2, 800, 2400), 0.1);
  // Silent for the last few milliseconds of each range, and nothing of the
  // first range's note or reverb reaches the second range.
  EXPECT_EQ(analysis::peak(pcm.samples, 2, 2370, 2400), 0.0);
  // Left alone, the note's 1s release and the reverb's 0.8 room would carry on past frame 2400.
  // They must be cut off there.
  EXPECT_EQ(analysis::peak(pcm.samples, 2, 2400, 2800), 0.0);
  EXPECT_GT(analysis::peak(pcm.samples, 2, 2800, 4000), 0.01);
  // The 20ms note ends at 370ms, which is frame 2960. From frame 3970 to the end, which also
  // covers the time after the last section, every sample is zero.
  EXPECT_EQ(analysis::peak(pcm.samples, 2, 3970, 8000), 0.0);
  // The test expects the loudest sample to sit at -3 dB of full scale, which is 10^(-3/20), about
  // 0.708.
  EXPECT_NEAR(analysis::peak(pcm.samples, 2, 0, 8000), std::pow(10.0, -3.0 / 20.0), 1e-6);
  // The long note is set for a second inside a 200ms section, so it must raise a warning, and it
  // is checked as the first one.
  ASSERT_FALSE(pcm.warnings.empty());
  EXPECT_NE(pcm.warnings[0].find("rings past the end of its section"), std::string::npos);
}

// The note starts at 600ms and lasts 390ms, so it ends at 990ms, frame 7920. Its 400ms release and
// the reverb run past the 1s end.
TEST(RenderTest, ALoopingScoreWrapsItsTailsToTheStart) {
  const char* const base = R"(
    rate 8000
    length 1s
    reverb mix=0.2
    patch tone
      osc triangle
      amp attack=5ms decay=1s sustain=0.8 release=400ms
    end
    note 600ms tone 200hz 390ms
  )";
  // The same score is rendered twice, the second time with "loop on" appended.
  for (bool loop : {false, true}) {
    const music::Rendered pcm = music::render(parse(std::string(base) + (loop ? "loop on\n" : "")));
    ASSERT_EQ(pcm.frames(), 8000u);
    // The largest sample-to-sample change in the last 100 frames is the scale against which the
    // seam is judged.
    const double lastStep = analysis::largestStep(pcm.samples, 2, 7900, 8000);
    const double seam = analysis::jump(pcm.samples, 2, 7999, 0);
    if (loop) {
      EXPECT_GT(analysis::peak(pcm.samples, 2, 0, 400), 0.01) << "the release should sound at the start";
      // A seam no bigger than 1.5 times the nearby steps shows that the wrapped tail carries the
      // waveform on instead of jumping.
      EXPECT_LE(seam, 1.5 * lastStep) << "the end must run on into the start";
    } else {
      // Without looping, the first half is silent, because the only note starts at 600ms.
      EXPECT_EQ(analysis::peak(pcm.samples, 2, 0, 4000), 0.0);
    }
  }
}

// Seed 99 fixes the noise, so two renders and their two encodings must match byte for byte.
TEST(RenderTest, OutputIsTheSameOnEveryRun) {
  const music::Score score = parse(R"(
    rate 22050
    channels 1
    length 500ms
    seed 99
    reverb mix=0.2
    patch hiss
      osc noise
      osc saw detune=12
      filter bandpass cutoff=2000 q=2 env=1
      amp attack=1ms decay=100ms sustain=0 release=20ms
    end
    repeat 5 0 every=80ms
      note 0 hiss C5 30ms
    end
  )");
  const music::Rendered first = music::render(score);
  const music::Rendered second = music::render(score);
  EXPECT_EQ(first.samples, second.samples);
  EXPECT_EQ(first.channels, 1);
  std::vector<uint8_t> encodedFirst, encodedSecond;
  std::string error;
  // The encoder is also given the score's quality and seed, so the encoded bytes can be compared
  // as well.
  ASSERT_TRUE(music::encodeOggVorbis(first, score.quality, score.seed, &encodedFirst, &error)) << error;
  ASSERT_TRUE(music::encodeOggVorbis(second, score.quality, score.seed, &encodedSecond, &error)) << error;
  EXPECT_EQ(encodedFirst, encodedSecond);
  ASSERT_GE(encodedFirst.size(), 4u);
  // Every Ogg stream begins with the capture pattern "OggS".
  EXPECT_EQ(std::string(encodedFirst.begin(), encodedFirst.begin() + 4), "OggS");
}

}  // namespace
