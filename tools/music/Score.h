// The score format of saltrun-synth: a readable text that names instruments
// (patches), reusable phrases (patterns) and the notes of one sound stream.
//
//   # comment                         from a '#' that starts a word to the end of the line
//   rate 44100                        sample rate
//   channels 2                        1 or 2
//   length 13200ms                    length of the stream
//   beat 606.125ms                    length of one beat, for times given in beats
//   seed 153                          seed of the noise generators
//   quality 0.5                       Ogg Vorbis quality, -0.1 .. 1
//   peak -3                           the stream is scaled to this peak, in dBFS
//   loop on                           tails past the end sound again from the start
//   reverb mix=0.15 room=0.6 damp=0.4 width=1
//
//   patch <name>                      an instrument; any number of lines of
//     osc <sine|triangle|saw|square|noise> [ratio=1] [level=1] [detune=0] [fixed=<Hz>]
//     fm ratio=<r> index=<i> [decay=<time>] [floor=0]   phase modulation of the sines
//     pitch from=<semitones> decay=<time>               pitch swoop onto the note
//     vibrato rate=<Hz> depth=<cents> [delay=<time>]
//     filter <lowpass|highpass|bandpass> cutoff=<Hz> [q=0.707] [env=<octaves>] [decay=<time>] [track=0]
//     amp attack=<time> decay=<time> sustain=<0..1> release=<time>
//     gain <factor>
//   end
//
//   pattern <name> ... end            events with times relative to where it is played
//   section <start> <end> [gain=1] ... end
//                                     events relative to <start>, kept inside the range:
//                                     rendered on their own and faded out before <end>
//
// Events (at top level, in a pattern or in a section):
//   note <time> <patch> <pitch>[+<pitch>...] <duration> [vel=1] [pan=0]
//   play <pattern> <time> [transpose=0] [vel=1] [times=1] [every=<time>]
//   repeat <count> <time> every=<time> [to=<time>] [vel=<from>:<to>] ... end
//                                     the inner events, <count> times; the interval
//                                     glides from every to to
//
// Times: 120ms, 1.5s, 4b (beats) or a bare number of milliseconds. Pitches:
// note names with octave (A4 = 440 Hz, C#3, Bb2) or a frequency (55hz).
// Decay and release times are the time to fall by 60 dB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace music {

enum class Shape { Sine, Triangle, Saw, Square, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

struct Oscillator {
  Shape shape = Shape::Sine;
  double ratio = 1.0;
  double level = 1.0;
  double detuneCents = 0.0;
  double fixedHz = 0.0;  // when non-zero the oscillator ignores the note's pitch
};

struct Patch {
  std::string name;
  std::vector<Oscillator> oscillators;
  double fmRatio = 0.0;  // 0: no phase modulation
  double fmIndex = 0.0;
  double fmDecay = 0.0;  // 0: the index stays
  double fmFloor = 0.0;
  double pitchFrom = 0.0;  // semitones
  double pitchDecay = 0.0;
  double vibratoRate = 0.0;
  double vibratoDepth = 0.0;  // cents
  double vibratoDelay = 0.0;
  FilterType filter = FilterType::None;
  double cutoff = 20000.0;
  double resonance = 0.707;
  double filterEnvelope = 0.0;  // octaves above the cutoff at the note's start
  double filterDecay = 0.0;
  double keyTrack = 0.0;
  double attack = 0.002;
  double decay = 0.5;
  double sustain = 1.0;
  double release = 0.1;
  double gain = 1.0;
};

// One note of the flattened score, with absolute times in seconds.
struct NoteEvent {
  double start = 0.0;
  double duration = 0.0;
  int patch = 0;
  double frequency = 440.0;
  double velocity = 1.0;
  double pan = 0.0;  // -1 left .. 1 right
  int section = -1;  // -1: the top level
};

struct Section {
  double start = 0.0;
  double end = 0.0;
  double gain = 1.0;
};

struct Reverb {
  double mix = 0.0;
  double room = 0.5;
  double damp = 0.5;
  double width = 1.0;
};

struct Score {
  int rate = 44100;
  int channels = 2;
  double length = 0.0;  // seconds
  double beat = 0.5;
  uint32_t seed = 1;
  double quality = 0.5;
  double peakDb = -3.0;
  bool loop = false;
  Reverb reverb;
  std::vector<Patch> patches;
  std::vector<Section> sections;
  std::vector<NoteEvent> notes;
};

// Parses a score. On a fault returns false and sets `error` to
// "line <n>: <what>"; the score is then incomplete and must not be used.
bool parseScore(std::string_view text, Score* score, std::string* error);

}  // namespace music
