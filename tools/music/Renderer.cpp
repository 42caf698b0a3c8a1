/*
 * Renders a Score into normalised float samples at the score's rate. Notes outside any section are
 * mixed by renderNote into one stereo buffer, which a looping score folds onto itself and sends
 * through one ReverbUnit after a silent warm-up pass. Each section's notes are rendered into a
 * separate buffer with a fresh reverb, faded out and added into its range of the main buffer.
 * Finally the whole buffer is scaled so its peak reaches score.peakDb; a mono score is averaged
 * down first and scaled by its own peak.
 */
#include "tools/music/Renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace music {
namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double SixtyDb = 6.907755278982137;  // ln(1000): a "decay" time falls by 60 dB
constexpr int ControlInterval = 16;            // samples between filter updates

// Stereo working buffer, interleaved left/right.
using StereoBuffer = std::vector<float>;

// Hashes two words into one; the last line swaps a zero result for a fixed constant, so the return
// value is never zero.
uint32_t mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h ? h : 0x1234567u;
}

// Correction near the wrap of a phase in [0,1): within one step after the wrap it rises from -1 to
// 0, and within one step before it from 0 to 1. For example, with step 0.01, phase 0 gives -1, and
// phase 0.995 gives t = -0.5 and 0.25.
double polyBlep(double phase, double step) {
  if (phase < step) {
    const double t = phase / step;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - step) {
    const double t = (phase - 1.0) / step;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Per-sample multiplier whose product over sixtyDbTime seconds is 1/1000. One second at 48000 Hz
// gives exp(-6.9078/48000), about 0.999856. A time of zero or less gives 0, so the level vanishes
// after one sample.
double decayFactor(double sixtyDbTime, int rate) {
  if (sixtyDbTime <= 0) return 0.0;
  return std::exp(-SixtyDb / (sixtyDbTime * rate));
}

// Seconds until a note of `patch` held for `duration` has fallen silent.
double noteLength(const Patch& patch, double duration) {
  // 80 dB is 4/3 of 60 dB. With sustain 0 the sound ends when the key is released or when the
  // decay completes, whichever comes first. For example, attack 0.01, decay 0.3, release 0.2 and
  // duration 1 give min(1, 0.41) + 0.267 = 0.677 s.
  const double tail = patch.release * 4.0 / 3.0;  // to -80 dB
  if (patch.sustain <= 0.0) return std::min(duration, patch.attack + patch.decay * 4.0 / 3.0) + tail;
  return duration + tail;
}

// Adds one note into `buffer` (stereo, `frames` long) from frame `first`;
// what would pass the end is dropped.
// `seed` drives the noise; start phases come from the patch and pitch alone,
// so the same note sounds the same wherever it is played (a looped piece
// relies on its repeated bars matching).
void renderNote(const Patch& patch, const NoteEvent& note, int rate, uint32_t seed, StereoBuffer& buffer,
                size_t frames, size_t first) {
  const double lengthSeconds = noteLength(patch, note.duration);
  const size_t total = static_cast<size_t>(std::ceil(lengthSeconds * rate));
  if (first >= frames) return;
  const size_t count = std::min(total, frames - first);

  struct OscillatorState {
    Shape shape;
    double ratio;  // of the note frequency, or 0 for a fixed one
    double fixedStep;
    double level;
    double phase;
  };
  std::vector<OscillatorState> oscillators;
  uint32_t noise = seed;
  // Built from the patch index and the frequency bits only, not from `seed`, which is what keeps
  // start phases repeatable.
  uint32_t phaseSeed = mix(static_cast<uint32_t>(note.patch), std::bit_cast<uint64_t>(note.frequency) >> 20);
  for (size_t i = 0; i < patch.oscillators.size(); ++i) {
    const Oscillator& source = patch.oscillators[i];
    const double detune = std::pow(2.0, source.detuneCents / 1200.0);
    // Spread start phases so stacked detuned voices do not cancel.
    phaseSeed = mix(phaseSeed, static_cast<uint32_t>(i));
    // Sine starts at phase 0; the other shapes take 16 hash bits as a start phase in [0,1).
    const double phase = source.shape == Shape::Sine ? 0.0 : (phaseSeed & 0xFFFF) / 65536.0;
    // A fixed-pitch oscillator has ratio 0 and a per-sample phase step of its own; the render loop
    // picks between the two by testing ratio > 0.
    oscillators.push_back({source.shape, source.fixedHz > 0 ? 0.0 : source.ratio * detune,
                           source.fixedHz > 0 ? source.fixedHz * detune / rate : 0.0, source.level, phase});
  }

  const double baseStep = note.frequency / rate;
  const double gateSamples = note.duration * rate;
  // At least one sample, so the attack ramp t / attackSamples never divides by zero.
  const double attackSamples = std::max(1.0, patch.attack * rate);
  const double decayMultiplier = decayFactor(patch.decay, rate);
  const double releaseMultiplier = decayFactor(patch.release, rate);
  const double pitchMultiplier = decayFactor(patch.pitchDecay, rate);
  const double fmMultiplier = patch.fmDecay > 0 ? decayFactor(patch.fmDecay, rate) : 1.0;
  const double filterMultiplier = decayFactor(patch.filterDecay, rate);
  // The cutoff follows the note pitch raised to patch.keyTrack: with keyTrack 1 the cutoff doubles
  // per octave, and with 0 it stays fixed.
  const double keyTrack = std::pow(note.frequency / 261.6256, patch.keyTrack);
  const double amplitude = note.velocity * patch.gain;
  // Equal-power pan maps pan -1..1 to an angle of 0..π/2. At the centre cos and sin are both √½,
  // so the √2 factor gives unity gain on each side; at pan -1 the left gain is √2 and the right is
  // 0.
  const double panAngle = (note.pan + 1.0) * Pi / 4.0;
  const float leftGain = static_cast<float>(std::cos(panAngle) * std::sqrt(2.0) * amplitude);
  const float rightGain = static_cast<float>(std::sin(panAngle) * std::sqrt(2.0) * amplitude);

  double decayLevel = 1.0;
  double releaseLevel = 1.0;
  double gateLevel = 0.0;
  double pitchOffset = patch.pitchFrom;
  double fmLevel = 1.0;
  double filterLevel = 1.0;
  double fmPhase = 0.0;
  // Filter state (topology-preserving state variable filter).
  double ic1 = 0.0, ic2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0 / patch.resonance;
  float* out = buffer.data() + 2 * first;

  for (size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n);
    // Amplitude envelope.
    double level;
    // decayLevel advances only after the attack. gateLevel keeps the last gated level, so the
    // release starts from wherever the note was, even mid-attack.
    if (t < gateSamples) {
      if (t < attackSamples) {
        level = t / attackSamples;
      } else {
        level = patch.sustain + (1.0 - patch.sustain) * decayLevel;
        decayLevel *= decayMultiplier;
      }
      gateLevel = level;
    } else {
      level = gateLevel * releaseLevel;
      releaseLevel *= releaseMultiplier;
    }

    // Pitch: swoop, then vibrato.
    double pitch = 1.0;
    // Swoop in semitones shrinking toward 0. An offset of 12 starts one octave up, since exp2(1) =
    // 2.
    if (pitchOffset != 0.0) {
      pitch = std::exp2(pitchOffset / 12.0);
      pitchOffset *= pitchMultiplier;
    }
    if (patch.vibratoDepth > 0.0) {
      const double seconds = t / rate;
      // Vibrato depth is in cents and fades in linearly over 0.2 s once vibratoDelay has passed.
      const double ramp = std::clamp((seconds - patch.vibratoDelay) / 0.2, 0.0, 1.0);
      pitch *= std::exp2(patch.vibratoDepth / 1200.0 * ramp * std::sin(2.0 * Pi * patch.vibratoRate * seconds));
    }
    const double step = baseStep * pitch;

    double modulation = 0.0;
    if (patch.fmRatio > 0.0) {
      // The FM index moves from fmIndex toward fmFloor. With fmDecay at zero or less the
      // multiplier is 1, so the index holds at fmIndex. The modulation is applied only to Sine
      // oscillators.
      const double index = patch.fmFloor + (patch.fmIndex - patch.fmFloor) * fmLevel;
      modulation = index * std::sin(2.0 * Pi * fmPhase);
      fmLevel *= fmMultiplier;
      fmPhase += step * patch.fmRatio;
      fmPhase -= std::floor(fmPhase);
    }

    double sample = 0.0;
    for (OscillatorState& oscillator : oscillators) {
      const double increment = oscillator.ratio > 0.0 ? step * oscillator.ratio : oscillator.fixedStep;
      double value = 0.0;
      switch (oscillator.shape) {
        case Shape::Sine: value = std::sin(2.0 * Pi * oscillator.phase + modulation); break;
        case Shape::Triangle: value = 4.0 * std::fabs(oscillator.phase - 0.5) - 1.0; break;
        // A naive saw with the polyBlep step subtracted at its wrap. Square applies one blep at
        // the rising edge (phase 0) and one at the falling edge (phase 0.5, through `shifted`).
        case Shape::Saw: value = 2.0 * oscillator.phase - 1.0 - polyBlep(oscillator.phase, increment); break;
        case Shape::Square: {
          double shifted = oscillator.phase + 0.5;
          shifted -= std::floor(shifted);
          value = (oscillator.phase < 0.5 ? 1.0 : -1.0) + polyBlep(oscillator.phase, increment) -
                  polyBlep(shifted, increment);
          break;
        }
        case Shape::Noise:
          // Xorshift on the per-note noise state; the division maps the 32-bit value into [-1, 1).
          noise ^= noise << 13;
          noise ^= noise >> 17;
          noise ^= noise << 5;
          value = static_cast<double>(noise) / 2147483648.0 - 1.0;
          break;
      }
      sample += value * oscillator.level;
      oscillator.phase += increment;
      oscillator.phase -= std::floor(oscillator.phase);
    }

    if (patch.filter != FilterType::None) {
      // Coefficients are recomputed every ControlInterval samples, while filterLevel still decays
      // every sample. filterEnvelope counts octaves above the cutoff. The clamp to 10
      // Hz..0.45·rate keeps the tangent finite.
      if (n % ControlInterval == 0) {
        double cutoff = patch.cutoff * keyTrack;
        if (patch.filterEnvelope != 0.0) cutoff *= std::exp2(patch.filterEnvelope * filterLevel);
        cutoff = std::clamp(cutoff, 10.0, 0.45 * rate);
        const double g = std::tan(Pi * cutoff / rate);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
      }
      filterLevel *= filterMultiplier;
      // Trapezoidal state-variable step: v1 is the band output and v2 the low output; highpass is
      // the input minus k·band minus low.
      const double v3 = sample - ic2;
      const double v1 = a1 * ic1 + a2 * v3;
      const double v2 = ic2 + a2 * ic1 + a3 * v3;
      ic1 = 2.0 * v1 - ic1;
      ic2 = 2.0 * v2 - ic2;
      switch (patch.filter) {
        case FilterType::Lowpass: sample = v2; break;
        case FilterType::Bandpass: sample = v1; break;
        case FilterType::Highpass: sample = sample - k * v1 - v2; break;
        case FilterType::None: break;
      }
    }

    // The envelope is applied after the filter, so filter state builds even while the level is
    // near zero.
    const float value = static_cast<float>(sample * level);
    out[2 * n] += value * leftGain;
    out[2 * n + 1] += value * rightGain;
  }
}

// A stereo reverb of parallel damped combs into series all-passes, per channel.
class ReverbUnit {
public:
  // Delay lengths are scaled by rate/44100. The right channel adds Spread to each length so the
  // two channels decorrelate; at 48000 Hz the first left comb holds 1116·1.088, about 1214
  // samples.
  ReverbUnit(const music::Reverb& settings, int rate) : settings(settings) {
    static constexpr int Combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int Allpasses[4] = {556, 441, 341, 225};
    constexpr int Spread = 23;
    const double scale = rate / 44100.0;
    for (int channel = 0; channel < 2; ++channel) {
      for (int i = 0; i < 8; ++i)
        combs[channel][i].line.assign(static_cast<size_t>((Combs[i] + channel * Spread) * scale), 0.0f);
      for (int i = 0; i < 4; ++i)
        allpasses[channel][i].line.assign(static_cast<size_t>((Allpasses[i] + channel * Spread) * scale), 0.0f);
    }
    // Feedback is 0.7 + 0.28·room, so room 0.5 gives 0.84.
    feedback = static_cast<float>(settings.room * 0.28 + 0.7);
    damping = static_cast<float>(settings.damp * 0.4);
  }

  // Processes `buffer` in place; with `write` false only the state advances.
  void process(StereoBuffer& buffer, bool write) {
    // width splits the wet signal between same-channel (wet1) and cross-channel (wet2) output:
    // width 1 gives wet1 = wet and wet2 = 0.
    const float wet = static_cast<float>(settings.mix * 3.0);
    const float wet1 = wet * static_cast<float>(settings.width / 2.0 + 0.5);
    const float wet2 = wet * static_cast<float>((1.0 - settings.width) / 2.0);
    const size_t frames = buffer.size() / 2;
    for (size_t n = 0; n < frames; ++n) {
      // Both channels are fed the same scaled mono sum; they differ only through their delay
      // lengths.
      const float input = (buffer[2 * n] + buffer[2 * n + 1]) * 0.015f;
      float outputs[2];
      for (int channel = 0; channel < 2; ++channel) {
        float sum = 0.0f;
        for (Comb& comb : combs[channel]) {
          float& cell = comb.line[comb.position];
          const float output = cell;
          // One-pole lowpass inside the comb's feedback path: a higher damping weights the
          // previous store more and dulls the tail.
          comb.store = output * (1.0f - damping) + comb.store * damping;
          cell = input + comb.store * feedback;
          if (++comb.position == comb.line.size()) comb.position = 0;
          sum += output;
        }
        for (Allpass& allpass : allpasses[channel]) {
          float& cell = allpass.line[allpass.position];
          const float delayed = cell;
          // All-pass step with a fixed feedback of 0.5.
          const float output = delayed - sum;
          cell = sum + delayed * 0.5f;
          if (++allpass.position == allpass.line.size()) allpass.position = 0;
          sum = output;
        }
        outputs[channel] = sum;
      }
      if (write) {
        buffer[2 * n] += outputs[0] * wet1 + outputs[1] * wet2;
        buffer[2 * n + 1] += outputs[1] * wet1 + outputs[0] * wet2;
      }
    }
  }

private:
  struct Comb {
    std::vector<float> line;
    size_t position = 0;
    float store = 0.0f;
  };
  struct Allpass {
    std::vector<float> line;
    size_t position = 0;
  };
  music::Reverb settings;
  std::array<std::array<Comb, 8>, 2> combs;
  std::array<std::array<Allpass, 4>, 2> allpasses;
  float feedback;
  float damping;
};

// Rounds to the nearest frame, so two notes at the same time in seconds always start on the same
// frame.
size_t startFrame(double seconds, int rate) { return static_cast<size_t>(std::llround(seconds * rate)); }

}  // namespace

// The 1e-6 tolerance stops float error from adding a frame: 88200.0000001 frames becomes 88200,
// not 88201.
size_t framesFor(double seconds, int rate) { return static_cast<size_t>(std::ceil(seconds * rate - 1e-6)); }

Rendered render(const Score& score) {
  Rendered rendered;
  rendered.rate = score.rate;
  rendered.channels = score.channels;
  const int rate = score.rate;
  const size_t frames = framesFor(score.length, rate);

  // The top level. A looping score renders its tails past the end and folds
  // them back onto the start, and runs the reverb round twice, so the last
  // sample leads into the first as if the piece had played before.
  double longest = 0.0;
  // Only main-level notes count, since sections are rendered into their own buffers.
  for (const NoteEvent& note : score.notes)
    if (note.section < 0)
      longest = std::max(longest, note.start + noteLength(score.patches[static_cast<size_t>(note.patch)], note.duration));
  const size_t extended = score.loop ? std::max(frames, framesFor(longest, rate)) : frames;
  StereoBuffer main(2 * extended, 0.0f);
  for (size_t i = 0; i < score.notes.size(); ++i) {
    const NoteEvent& note = score.notes[i];
    if (note.section >= 0) continue;
    // Noise seed per note index, computed the same way as in the section loop.
    renderNote(score.patches[static_cast<size_t>(note.patch)], note, rate, score.seed ^ static_cast<uint32_t>(i * 2654435761u),
               main, extended, startFrame(note.start, rate));
  }
  if (score.loop) {
    // Wraps each frame past the end onto the start: with 1000 frames and 1300 extended, frame 1150
    // adds onto frame 150.
    for (size_t n = frames; n < extended; ++n) {
      main[2 * (n % frames)] += main[2 * n];
      main[2 * (n % frames) + 1] += main[2 * n + 1];
    }
  }
  main.resize(2 * frames);
  if (score.reverb.mix > 0.0) {
    ReverbUnit reverb(score.reverb, rate);
    if (score.loop) {
      // A pass over a copy that writes nothing, so the real pass starts with the reverb state left
      // after one full loop.
      StereoBuffer warmUp = main;
      reverb.process(warmUp, false);
    }
    reverb.process(main, true);
  }

  // Sections: each on its own, so nothing of one effect sounds in another's
  // range; faded out before the range ends.
  for (size_t s = 0; s < score.sections.size(); ++s) {
    const Section& section = score.sections[s];
    const size_t first = startFrame(section.start, rate);
    // Section ranges are clipped to the score length, and notes are placed relative to `first`.
    const size_t last = std::min(frames, startFrame(section.end, rate));
    if (last <= first) continue;
    const size_t length = last - first;
    StereoBuffer local(2 * length, 0.0f);
    for (size_t i = 0; i < score.notes.size(); ++i) {
      const NoteEvent& note = score.notes[i];
      if (note.section != static_cast<int>(s)) continue;
      const Patch& patch = score.patches[static_cast<size_t>(note.patch)];
      // Only a warning: renderNote still drops whatever passes `length`, and the fade below masks
      // the cut.
      if (note.start + noteLength(patch, note.duration) > section.end + 1e-9)
        rendered.warnings.push_back("a note of \"" + patch.name + "\" at " + std::to_string(note.start) +
                                    " s rings past the end of its section");
      renderNote(patch, note, rate, score.seed ^ static_cast<uint32_t>(i * 2654435761u), local, length,
                 startFrame(note.start, rate) - first);
    }
    if (score.reverb.mix > 0.0) {
      ReverbUnit reverb(score.reverb, rate);
      reverb.process(local, true);
    }
    // A raised-cosine fade to silence a few milliseconds before the end, so
    // a player that stops at the range's end never cuts a sounding wave.
    const size_t silent = std::min(length / 10, static_cast<size_t>(0.004 * rate));
    const size_t fade = std::min(length / 5, static_cast<size_t>(0.025 * rate));
    const size_t fadeIn = std::min(length / 10, static_cast<size_t>(0.0005 * rate));
    for (size_t n = 0; n < length; ++n) {
      double gain = section.gain;
      if (n < fadeIn) gain *= static_cast<double>(n) / fadeIn;
      const size_t fromEnd = length - n;
      if (fromEnd <= silent) {
        gain = 0.0;
      } else if (fromEnd <= silent + fade) {
        // fromEnd - silent runs from fade down to 1, so the gain falls from 1 (cos π = -1) toward
        // 0.
        gain *= 0.5 - 0.5 * std::cos(Pi * static_cast<double>(fromEnd - silent) / fade);
      }
      main[2 * (first + n)] += static_cast<float>(local[2 * n] * gain);
      main[2 * (first + n) + 1] += static_cast<float>(local[2 * n + 1] * gain);
    }
  }

  float peak = 0.0f;
  for (float sample : main) peak = std::max(peak, std::fabs(sample));
  // peakDb converted to linear: -1 dB gives about 0.891. A silent buffer keeps scale 1.
  const double target = std::pow(10.0, score.peakDb / 20.0);
  const float scale = peak > 0.0f ? static_cast<float>(target / peak) : 1.0f;
  if (score.channels == 1) {
    rendered.samples.resize(frames);
    float monoPeak = 0.0f;
    for (size_t n = 0; n < frames; ++n) {
      // Averaging can cancel and lower the peak, so mono output is normalised by its own peak
      // rather than by the stereo `scale`.
      rendered.samples[n] = 0.5f * (main[2 * n] + main[2 * n + 1]);
      monoPeak = std::max(monoPeak, std::fabs(rendered.samples[n]));
    }
    const float monoScale = monoPeak > 0.0f ? static_cast<float>(target / monoPeak) : 1.0f;
    for (float& sample : rendered.samples) sample *= monoScale;
  } else {
    rendered.samples = std::move(main);
    for (float& sample : rendered.samples) sample *= scale;
  }
  return rendered;
}

}  // namespace music
