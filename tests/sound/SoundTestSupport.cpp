#include "tests/sound/SoundTestSupport.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace sound_test {

TempHome::TempHome() {
  plat::selectBackend(plat::Backend::Headless);
  std::string pattern = (std::filesystem::temp_directory_path() / "saltrun-sound-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::setenv("SALTRUN_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  ::unsetenv("SALTRUN_HOME");
}

namespace {
void put32(std::vector<BYTE>& out, DWORD value) {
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

std::vector<BYTE> makeWave(const WaveSpec& spec, const std::vector<BYTE>& pcm) {
  std::vector<BYTE> format;
  WORD block = static_cast<WORD>(spec.channels * spec.bits / 8);
  put16(format, 1);
  put16(format, spec.channels);
  put32(format, spec.rate);
  put32(format, spec.rate * block);
  put16(format, block);
  put16(format, spec.bits);
  format.resize(spec.fmtSize, 0);

  std::vector<BYTE> out;
  putTag(out, "RIFF");
  put32(out, 0);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, spec.fmtSize);
  out.insert(out.end(), format.begin(), format.end());
  if (!spec.chunkBeforeData.empty()) {
    putTag(out, spec.chunkBeforeData.c_str());
    put32(out, spec.chunkSize);
    out.resize(out.size() + spec.chunkSize, 0);
  }
  putTag(out, "data");
  put32(out, spec.dataSizeOverride >= 0 ? static_cast<DWORD>(spec.dataSizeOverride) : static_cast<DWORD>(pcm.size()));
  out.insert(out.end(), pcm.begin(), pcm.end());
  DWORD riffSize = static_cast<DWORD>(out.size() - 8);
  std::memcpy(out.data() + 4, &riffSize, 4);
  return out;
}

std::vector<int16_t> rampFrames(size_t frames) {
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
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

std::vector<BYTE> encodeOgg(const std::vector<int16_t>& samples, int channels, long rate) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  std::vector<BYTE> out;
  auto emit = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) emit(page);

  const size_t frames = samples.size() / channels;
  const size_t chunk = 4096;
  for (size_t done = 0, count = 0;; done += count) {
    count = std::min(chunk, frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) emit(page);
      }
    }
    if (count == 0) break;
  }
  while (ogg_stream_flush(&stream, &page)) emit(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

std::string writeDeviceFile(const std::string& name, const std::vector<BYTE>& bytes) {
  std::filesystem::path path = std::filesystem::path(plat::dataDirectory()) / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return "\\" + name;
}

size_t soundingFrames(const std::vector<int16_t>& capture) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < capture.size(); i += 2)
    if (capture[i] != 0 || capture[i + 1] != 0) ++count;
  return count;
}

void advance(DWORD milliseconds, DWORD step) {
  for (DWORD done = 0; done < milliseconds; done += step) plat::advanceClock(std::min(step, milliseconds - done));
}

}  // namespace sound_test
