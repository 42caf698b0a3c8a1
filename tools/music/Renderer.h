// Renders a parsed score to PCM: each note through its patch (oscillators,
// phase modulation, pitch and filter envelopes, amplitude envelope), the
// sections each on their own and faded inside their range, the top level
// with its tails wrapped round when the score loops, a shared reverb, and the
// whole scaled to the score's peak.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/music/Score.h"

namespace music {

struct Rendered {
  int rate = 44100;
  int channels = 2;
  std::vector<float> samples;  // interleaved, channels per frame
  std::vector<std::string> warnings;

  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Frames of a stream of `seconds` at `rate`: rounded up, so a range that ends
// at the stream's length is whole.
size_t framesFor(double seconds, int rate);

Rendered render(const Score& score);

}  // namespace music
