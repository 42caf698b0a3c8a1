/*
 * Support code for the sound tests. It builds little-endian RIFF WAVE images in memory, generates
 * 16-bit stereo sample patterns, places files in the headless device's data directory and moves
 * the virtual clock. Pacing registers a clock listener that sleeps one real millisecond on each
 * clock move, so that player worker threads keep up. waitForSoundingVoices polls the headless
 * audio backend in real time.
 */
#include "tests/sound/SoundTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/waveout.h"

#include <chrono>
#include <thread>

namespace sound_test {

TempHome::TempHome() { plat::selectBackend(plat::Backend::Headless); }

namespace {
void put32(std::vector<BYTE>& out, DWORD value) {
  // Least significant byte first, as RIFF stores numbers: 44100 (0xAC44) becomes 44 AC 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}
void put16(std::vector<BYTE>& out, WORD value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}
void putTag(std::vector<BYTE>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(tag[i]));
}
}  // namespace

std::vector<BYTE> makeWave(const WaveLayout& layout, const std::vector<BYTE>& pcm) {
  std::vector<BYTE> format;
  // Bytes per frame: 2 channels × 16 bits / 8 = 4.
  WORD block = static_cast<WORD>(layout.channels * layout.bits / 8);
  put16(format, 1);
  put16(format, layout.channels);
  put32(format, layout.rate);
  // Byte rate: 44100 × 4 = 176400 for the default layout.
  put32(format, layout.rate * block);
  put16(format, block);
  put16(format, layout.bits);
  // A fmtSize above 16 pads the chunk with zeros; one below 16 cuts the fields short.
  format.resize(layout.fmtSize, 0);

  std::vector<BYTE> out;
  putTag(out, "RIFF");
  // Placeholder RIFF size, patched at the end once the length of the whole image is known.
  put32(out, 0);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, layout.fmtSize);
  out.insert(out.end(), format.begin(), format.end());
  if (!layout.chunkBeforeData.empty()) {
    putTag(out, layout.chunkBeforeData.c_str());
    put32(out, layout.chunkSize);
    // The extra chunk holds chunkSize zero bytes and sits between "fmt " and "data".
    out.resize(out.size() + layout.chunkSize, 0);
  }
  putTag(out, "data");
  // A non-negative dataSizeOverride declares a data size different from the number of bytes
  // actually appended.
  put32(out, layout.dataSizeOverride >= 0 ? static_cast<DWORD>(layout.dataSizeOverride) : static_cast<DWORD>(pcm.size()));
  out.insert(out.end(), pcm.begin(), pcm.end());
  // The RIFF size counts everything after the "RIFF" tag and its size field, hence the 8
  // subtracted.
  DWORD riffSize = static_cast<DWORD>(out.size() - 8);
  std::memcpy(out.data() + 4, &riffSize, 4);
  return out;
}

std::vector<int16_t> rampFrames(size_t frames) {
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    // The left sample runs 1..30000 and is never zero; frame 30000 starts the ramp again at 1.
    samples[i * 2] = static_cast<int16_t>(i % 30000 + 1);
    samples[i * 2 + 1] = static_cast<int16_t>(-samples[i * 2]);
  }
  return samples;
}

std::vector<int16_t> constantFrames(size_t frames, int16_t level) { return std::vector<int16_t>(frames * 2, level); }

std::vector<BYTE> asBytes(const std::vector<int16_t>& samples) {
  std::vector<BYTE> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

std::vector<BYTE> readTestData(const std::string& name) {
  std::ifstream in(std::filesystem::path(SOUND_TEST_DATA_DIR) / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing test data " + name);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string writeDeviceFile(const std::string& name, const std::vector<BYTE>& bytes) {
  std::filesystem::path path = std::filesystem::path(plat::dataDirectory()) / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Device paths begin with a backslash and name the file relative to the data directory.
  return "\\" + name;
}

size_t soundingFrames(const std::vector<int16_t>& capture) {
  size_t count = 0;
  // Counts stereo pairs; a trailing odd sample is ignored.
  for (size_t i = 0; i + 1 < capture.size(); i += 2)
    if (capture[i] != 0 || capture[i + 1] != 0) ++count;
  return count;
}

void advance(DWORD milliseconds, DWORD step) {
  // The last step is shortened so that the clock moves exactly milliseconds in total: 25 in steps
  // of 10 is 10, 10, 5.
  for (DWORD done = 0; done < milliseconds; done += step) plat::advanceClock(std::min(step, milliseconds - done));
}

// The device's own listener must come first, so that workers are woken by
// the returned buffers before the pause.
Pacing::Pacing() {
  // Touching the wave-out layer here sets up the device, and its listener, before the sleeping
  // listener below is added.
  plat::waveOutGetNumDevs();
  listener_ = plat::addClockListener([](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

Pacing::~Pacing() { plat::removeClockListener(listener_); }

bool waitForSoundingVoices(UINT count) {
  // 5000 rounds with a sleep of at least 1 ms each: about five seconds of real time before giving
  // up.
  for (int round = 0; round < 5000; ++round) {
    if (plat::audioSoundingVoices() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace sound_test
