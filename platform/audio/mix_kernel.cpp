// The mixer's inner loops, built at -O3 so that they vectorise. Plain loops
// over interleaved frames; no calls inside.
#include <algorithm>

#include "platform/audio/mixer.h"

namespace plat::audio {

void accumulate(int32_t* acc, const int16_t* in, size_t frames, int32_t gainLeft, int32_t gainRight) {
  const size_t samples = frames * 2;
  if (gainLeft == kUnityGain && gainRight == kUnityGain) {
    for (size_t i = 0; i < samples; ++i) acc[i] += in[i];
    return;
  }
  for (size_t i = 0; i < samples; i += 2) {
    acc[i] += (in[i] * gainLeft) >> 16;
    acc[i + 1] += (in[i + 1] * gainRight) >> 16;
  }
}

void saturate(int16_t* out, const int32_t* acc, size_t frames, int32_t gainLeft, int32_t gainRight) {
  const size_t samples = frames * 2;
  if (gainLeft == kUnityGain && gainRight == kUnityGain) {
    for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    return;
  }
  // Clamping first keeps the product in 32 bits; a sum beyond full scale is
  // clipped either way.
  for (size_t i = 0; i < samples; i += 2) {
    int32_t left = std::clamp(acc[i], -32768, 32767);
    int32_t right = std::clamp(acc[i + 1], -32768, 32767);
    out[i] = static_cast<int16_t>((left * gainLeft) >> 16);
    out[i + 1] = static_cast<int16_t>((right * gainRight) >> 16);
  }
}

void widen(int16_t* out, const BYTE* in, size_t frames, WORD channels, WORD bits) {
  if (bits == 8) {
    if (channels == 2) {
      for (size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>((in[i] - 128) << 8);
    } else {
      for (size_t i = 0; i < frames; ++i) out[i * 2] = out[i * 2 + 1] = static_cast<int16_t>((in[i] - 128) << 8);
    }
    return;
  }
  // Little-endian 16-bit samples, read bytewise: the buffer may be unaligned.
  const size_t samples = frames * channels;
  if (channels == 2) {
    for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(in[i * 2] | (in[i * 2 + 1] << 8));
  } else {
    for (size_t i = 0; i < samples; ++i)
      out[i * 2] = out[i * 2 + 1] = static_cast<int16_t>(in[i * 2] | (in[i * 2 + 1] << 8));
  }
}

}  // namespace plat::audio
