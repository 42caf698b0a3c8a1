// saltrun-synth: renders a score (see Score.h) to an Ogg Vorbis file.
// Usage: saltrun-synth <score> <output.ogg> [--wav <output.wav>]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/music/Renderer.h"
#include "tools/music/Score.h"
#include "tools/music/VorbisWriter.h"

namespace {

// Writes to path + ".tmp" and renames that file over path only if the whole write succeeded, so a
// failed write never truncates an existing file at path. Returns false if either the write or the
// rename fails.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  {
    // The inner scope closes the stream before the rename below.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.good()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// 16-bit PCM WAVE, for listening to and inspecting a render.
std::vector<uint8_t> waveImage(const music::Rendered& pcm) {
  std::vector<uint8_t> bytes;
  auto put32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&bytes](uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  // Two bytes per 16-bit sample; samples already holds every channel interleaved, so this is the
  // whole data chunk.
  const uint32_t dataSize = static_cast<uint32_t>(pcm.samples.size() * 2);
  const uint16_t channels = static_cast<uint16_t>(pcm.channels);
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own 8-byte header: the 4-byte WAVE tag, the 24-byte
  // fmt chunk and the 8-byte data header (36 bytes), plus the data.
  put32(36 + dataSize);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  // A 16-byte fmt chunk with format tag 1, plain integer PCM.
  put16(1);
  put16(channels);
  put32(static_cast<uint32_t>(pcm.rate));
  // The byte rate is rate * channels * 2, e.g. 44100 * 2 * 2 = 176400; the block align that
  // follows is one frame, channels * 2 bytes.
  put32(static_cast<uint32_t>(pcm.rate) * channels * 2);
  put16(static_cast<uint16_t>(channels * 2));
  put16(16);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  put32(dataSize);
  for (float sample : pcm.samples) {
    const float clamped = sample > 1.0f ? 1.0f : sample < -1.0f ? -1.0f : sample;
    // Each sample is clamped to -1..1 and scaled by 32767, so full scale maps to +-32767 with
    // truncation toward zero. The int16 value is then stored as its two's-complement bits, low
    // byte first.
    put16(static_cast<uint16_t>(static_cast<int16_t>(clamped * 32767.0f)));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Accepts exactly two arguments, or four with "--wav" as the third. A usage error exits with 2;
  // every other failure exits with 1.
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--wav")) {
    std::fprintf(stderr, "usage: %s <score> <output.ogg> [--wav <output.wav>]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "saltrun-synth: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  music::Score score;
  std::string error;
  if (!music::parseScore(text, &score, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Render warnings are printed but do not stop the program.
  const music::Rendered pcm = music::render(score);
  for (const std::string& warning : pcm.warnings) std::fprintf(stderr, "%s: warning: %s\n", argv[1], warning.c_str());
  std::vector<uint8_t> ogg;
  // The score's seed doubles as the Ogg serial number, so a given score always encodes to the same
  // bytes.
  if (!music::encodeOggVorbis(pcm, score.quality, score.seed, &ogg, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!writeFile(argv[2], ogg)) {
    std::fprintf(stderr, "saltrun-synth: cannot write %s\n", argv[2]);
    return 1;
  }
  // The WAVE copy is written only after the Ogg file was written successfully.
  if (argc == 5 && !writeFile(argv[4], waveImage(pcm))) {
    std::fprintf(stderr, "saltrun-synth: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
