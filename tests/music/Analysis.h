// Level measurements over interleaved PCM, in frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace analysis {

inline double peak(const std::vector<float>& samples, int channels, size_t first, size_t last) {
  double result = 0.0;
  for (size_t i = first * channels; i < last * channels && i < samples.size(); ++i)
    result = std::max(result, static_cast<double>(std::fabs(samples[i])));
  return result;
}

inline double rms(const std::vector<float>& samples, int channels, size_t first, size_t last) {
  double sum = 0.0;
  size_t count = 0;
  for (size_t i = first * channels; i < last * channels && i < samples.size(); ++i, ++count)
    sum += static_cast<double>(samples[i]) * samples[i];
  return count ? std::sqrt(sum / count) : 0.0;
}

inline double decibels(double level) { return level > 0 ? 20.0 * std::log10(level) : -400.0; }

// The largest step between neighbouring frames of any channel in [first, last).
inline double largestStep(const std::vector<float>& samples, int channels, size_t first, size_t last) {
  double result = 0.0;
  for (size_t frame = std::max<size_t>(first, 1); frame < last; ++frame)
    for (int c = 0; c < channels; ++c)
      result = std::max(result, static_cast<double>(std::fabs(samples[frame * channels + c] -
                                                              samples[(frame - 1) * channels + c])));
  return result;
}

// The step when playback jumps from frame `from` straight to frame `to`.
inline double jump(const std::vector<float>& samples, int channels, size_t from, size_t to) {
  double result = 0.0;
  for (int c = 0; c < channels; ++c)
    result = std::max(result, static_cast<double>(std::fabs(samples[to * channels + c] - samples[from * channels + c])));
  return result;
}

}  // namespace analysis
