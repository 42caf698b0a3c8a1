// Writes the Ogg Vorbis streams the sound tests and benchmarks decode. A
// program of its own: the encoder library and the integer decoder export the
// same symbol names, so they cannot share a process.
//   sound_ogg_maker tone <file>    1 s stereo, sample i = 12000 + (i mod 200) × 10
//   sound_ogg_maker music <file>   20 s stereo of tones with vibrato and noise
//   sound_ogg_maker click <file>   0.1 s stereo of a decaying tone (fuzzing seed)
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool encode(const std::vector<float>& left, const std::vector<float>& right, const char* path) {
  FILE* out = std::fopen(path, "wb");
  // Returns false before any encoder state exists if the file cannot be created.
  if (!out) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  // VBR quality 0.4 on libvorbis's scale, for two channels at 44100 Hz.
  if (vorbis_encode_init_vbr(&info, 2, 44100, 0.4f) != 0) return false;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // Serial number 1 for the single logical stream.
  ogg_stream_init(&stream, 1);
  ogg_page page;
  auto emit = [&] {
    // Each page is written as its header bytes, then its body bytes.
    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
  };
  ogg_packet header, headerComment, headerCode;
  // The three Vorbis header packets are flushed into pages of their own before any audio, since
  // decoders expect the headers first.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  while (ogg_stream_flush(&stream, &page)) emit();

  const size_t frames = left.size();
  for (size_t done = 0, count = 0;; done += count) {
    // At most 4096 frames per call; once every frame is in, count becomes 0.
    count = std::min<size_t>(4096, frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      std::memcpy(buffer[0], left.data() + done, count * sizeof(float));
      std::memcpy(buffer[1], right.data() + done, count * sizeof(float));
    }
    // Writing 0 frames tells libvorbis the input has ended, so this last round drains the final
    // blocks.
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // With no packet pointer, analysis hands its output to the bitrate manager, and
      // vorbis_bitrate_flushpacket takes the packets from there.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) emit();
      }
    }
    // Breaks only after the end-of-input round has sent its packets out.
    if (count == 0) break;
  }
  while (ogg_stream_flush(&stream, &page)) emit();
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // The result of fclose reports a write error that shows up only when the file is closed.
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sound_ogg_maker tone|music|click <file>\n");
    // Exit code 2 for wrong usage, 1 for a failed write.
    return 2;
  }
  std::vector<float> left, right;
  if (std::strcmp(argv[1], "tone") == 0) {
    // 88200 interleaved samples, even i to the left and odd i to the right; sample i is
    // 12000..13990 out of 32768, about 0.366 to 0.427 of full scale.
    for (size_t i = 0; i < 44100 * 2; ++i) (i % 2 ? right : left).push_back((12000 + (i % 200) * 10) / 32768.0f);
  } else if (std::strcmp(argv[1], "music") == 0) {
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    const double notes[] = {220.0, 277.18, 329.63, 440.0, 554.37};
    for (size_t i = 0; i < 44100 * 20; ++i) {
      double t = i / 44100.0;
      // t × 2 picks a new note every half second, cycling through the five notes every 2.5 s.
      double note = notes[static_cast<size_t>(t * 2) % 5];
      // A 5 Hz vibrato moves the pitch by ±0.3 %.
      double vibrato = 1 + 0.003 * std::sin(2 * M_PI * 5 * t);
      // 0.3 + 0.15 plus noise of up to 0.02 peaks below 0.47, inside ±1.
      double tone = 0.3 * std::sin(2 * M_PI * note * vibrato * t) + 0.15 * std::sin(2 * M_PI * note * 2.01 * t);
      left.push_back(static_cast<float>(tone + noise(random)));
      // The right channel is the tone scaled by 0.8, with a noise draw of its own.
      right.push_back(static_cast<float>(0.8 * tone + noise(random)));
    }
  } else if (std::strcmp(argv[1], "click") == 0) {
    for (size_t i = 0; i < 4410; ++i) {
      // A 1 kHz tone starting at 0.5 that decays with a time constant of 800 samples: by sample
      // 4410 it is about 0.5 × e^−5.5 ≈ 0.002.
      float value = static_cast<float>(0.5 * std::exp(-i / 800.0) * std::sin(2 * M_PI * 1000 * i / 44100.0));
      left.push_back(value);
      right.push_back(-value);
    }
  } else {
    std::fprintf(stderr, "unknown signal %s\n", argv[1]);
    return 2;
  }
  if (!encode(left, right, argv[2])) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
