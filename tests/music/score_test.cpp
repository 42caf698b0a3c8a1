// The score parser: what a score means, and the faults it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/music/Score.h"

namespace {

// Each case pairs a faulty score with part of the expected error. The check uses find, so only
// that substring has to appear, and line numbers count from 1.
TEST(ScoreTest, ReportsFaultsWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A pattern that plays itself must be refused as nesting too deeply. Two nested repeats of 10000
  // would make 100 million events and must hit the event limit. A section is refused if length has
  // not been given before it.
  const Case cases[] = {
      {"length 1s\nfoo 3\n", "line 2: unknown word \"foo\""},
      {"length 1s\nnote 0 nothing C4 1s\n", "line 2: unknown patch \"nothing\""},
      {"note 0 p C4 1s\n", "the score gives no length"},
      {"length 1s\npatch p\n osc sine\n", "has no end"},
      {"length 1s\npatch p\nend\n", "has no osc"},
      {"length 1s\npatch p\n osc sine level=x\nend\n", "line 3: \"x\" is not a number"},
      {"length 1s\npatch p\n osc sine bogus=1\nend\n", "line 3: unknown setting \"bogus\""},
      {"length 1s\npatch p\n osc hum\nend\n", "unknown shape"},
      {"length 1s\npatch p\n osc sine\nend\nnote 0 p H4 1s\n", "line 5: \"H4\" is not a pitch"},
      {"length 1s\npatch p\n osc sine\nend\nnote 0 p C4.5 1s\n", "is not a pitch"},
      {"length 1s\npatch p\n osc sine\nend\nnote -1 p C4 1s\n", "is outside"},
      {"length 1s\npatch p\n osc sine\nend\nnote 0 p C4\n", "note needs"},
      {"length 1s\npattern a\n play a 0\nend\nplay a 0\n", "nest too deeply"},
      {"length 1s\nplay nowhere 0\n", "unknown pattern"},
      {"length 1s\nsection 500ms 200ms\nend\n", "must end after it starts"},
      {"length 1s\nsection 0 600ms\nend\nsection 500ms 900ms\nend\n", "sections overlap"},
      {"length 1s\nsection 0 2s\nend\n", "ends after the stream"},
      {"section 0 1s\nend\n", "length must be given before"},
      {"length 1s\nrepeat 10000 0 every=0\n repeat 10000 0 every=0\n end\nend\n", "too many events"},
      {"length 1s\nrepeat 3 0\nend\n", "repeat needs every="},
      {"length abc\n", "\"abc\" is not a number"},
      {"length 1s\nend\n", "\"end\" without a block"},
      {"length 1s\nloop maybe\n", "loop takes on or off"},
      {"length 1s\nchannels 3\n", "outside"},
      {"length 1s\npattern a\nend\npattern a\nend\n", "defined twice"},
  };
  // Each case gets a fresh score and a fresh error string. Only the failure and its message are
  // checked, not what the parser partly filled in.
  for (const Case& c : cases) {
    music::Score score;
    std::string error;
    const std::string text = c.text;
    EXPECT_FALSE(music::parseScore(text, &score, &error)) << text;
    EXPECT_NE(error.find(c.message), std::string::npos) << "score:\n" << text << "error: " << error;
  }
}

// With beat 500ms, 1.5b is 0.75s and 1b is 0.5s. "C#3+55hz" yields two notes, C#3 and 55 Hz. Notes
// come out in the order their statements appear, not sorted by start time, so the repeat's notes
// at 0s follow the play's.
TEST(ScoreTest, TimesPitchesPatternsAndRepeats) {
  const char* const text = R"(
    length 4s
    beat 500ms        # comment after a setting
    patch p
      osc sine
    end
    pattern up
      note 0 p A4 100ms
      note 1b p C#3+55hz 1s vel=0.5 pan=-1
    end
    note 1.5b p A4 100ms
    play up 1s transpose=12 vel=0.5 times=2 every=1s
    repeat 3 0 every=100ms to=25ms vel=1:0
      note 0 p Bb2 10ms
    end
    section 3s 4s
      note 250ms p E4 10ms
    end
  )";
  music::Score score;
  std::string error;
  ASSERT_TRUE(music::parseScore(text, &score, &error)) << error;
  struct Expected {
    double start;
    double frequency;
    double velocity;
    int section;
  };
  // Frequencies use the MIDI numbering 440 * 2^((n - 69) / 12), where C#3 is 49 and Bb2 is 46.
  const double cSharp3 = 440.0 * std::pow(2.0, (49 - 69) / 12.0);
  const double bFlat2 = 440.0 * std::pow(2.0, (46 - 69) / 12.0);
  // The play at 1s with transpose=12 doubles each frequency, so A4 becomes 880. With vel=0.5, the
  // pattern note's own 0.5 becomes 0.25. times=2 every=1s repeats the pattern at 2s. The repeat's
  // vel=1:0 runs 1, 0.5, 0 over its three notes, and to=25ms brings the starts to 0, 0.1 and 0.15.
  // The section note at 250ms lands at 3.25s in section 0, and E4 is five semitones below A4.
  const Expected expected[] = {
      {0.75, 440.0, 1.0, -1},
      {1.0, 880.0, 0.5, -1},   {1.5, 2 * cSharp3, 0.25, -1}, {1.5, 110.0, 0.25, -1},
      {2.0, 880.0, 0.5, -1},   {2.5, 2 * cSharp3, 0.25, -1}, {2.5, 110.0, 0.25, -1},
      {0.0, bFlat2, 1.0, -1},  {0.1, bFlat2, 0.5, -1},       {0.15, bFlat2, 0.0, -1},
      {3.25, 440.0 * std::pow(2.0, -5 / 12.0), 1.0, 0},
  };
  ASSERT_EQ(score.notes.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const music::NoteEvent& note = score.notes[i];
    EXPECT_NEAR(note.start, expected[i].start, 1e-9) << "note " << i;
    EXPECT_NEAR(note.frequency, expected[i].frequency, 1e-6) << "note " << i;
    EXPECT_NEAR(note.velocity, expected[i].velocity, 1e-9) << "note " << i;
    EXPECT_EQ(note.section, expected[i].section) << "note " << i;
  }
  // notes[2] is the pattern's C#3 note, and it carries the pan=-1 from its line.
  EXPECT_EQ(score.notes[2].pan, -1.0);
  // notes[1] is the first pattern note played, and it keeps its 100ms length.
  EXPECT_NEAR(score.notes[1].duration, 0.1, 1e-12);
  ASSERT_EQ(score.sections.size(), 1u);
  EXPECT_EQ(score.sections[0].start, 3.0);
  EXPECT_EQ(score.sections[0].end, 4.0);
}

}  // namespace
