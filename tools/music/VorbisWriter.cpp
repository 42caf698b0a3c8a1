/*
 * Encodes interleaved float PCM into one in-memory Ogg Vorbis stream, using libvorbis in
 * quality-driven VBR mode and libogg for paging. The three header packets are flushed onto pages
 * of their own first. The audio is then fed in chunks of at most 4096 frames, and each chunk is
 * drained into blocks, packets and full pages before the next one is fed. A final zero-length
 * write marks the end of the stream, and a last flush writes out whatever page is still open. All
 * encoder state is cleared before a successful return.
 */
#include "tools/music/VorbisWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace music {
namespace {

// Pages are stored back to back, header bytes then body bytes, in the order libogg hands them out;
// that concatenation is the file image.
void append(std::vector<uint8_t>* out, const ogg_page& page) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

}  // namespace

bool encodeOggVorbis(const Rendered& pcm, double quality, uint32_t serial, std::vector<uint8_t>* out,
                     std::string* error) {
  out->clear();
  vorbis_info info;
  vorbis_info_init(&info);
  // A non-zero result means libvorbis has no mode for this channel count, rate and quality. At
  // that point only the info struct has been initialised, so it is the only thing cleared.
  if (vorbis_encode_init_vbr(&info, pcm.channels, pcm.rate, static_cast<float>(quality)) != 0) {
    vorbis_info_clear(&info);
    if (error) *error = "the Vorbis encoder refuses " + std::to_string(pcm.channels) + " channels at " +
                        std::to_string(pcm.rate) + " Hz";
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "saltrun-synth");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // The caller chooses the serial, so the same PCM, quality and serial give the same bytes.
  ogg_stream_init(&stream, static_cast<int>(serial));

  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // The three header packets are flushed at once so that the first audio packet starts on a fresh
  // page, as the Ogg Vorbis format requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) append(out, page);

  const size_t frames = pcm.frames();
  const size_t channels = static_cast<size_t>(pcm.channels);
  constexpr size_t Chunk = 4096;
  size_t done = 0;
  bool finished = false;
  while (!finished) {
    // This is the number of frames still left, capped at Chunk; once all frames are in, it is 0,
    // and that pass signals end of stream. Example: 10000 frames are fed as 4096, 4096 and 1808,
    // then 0.
    const size_t count = std::min(Chunk, frames - done);
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (size_t n = 0; n < count; ++n)
        for (size_t c = 0; c < channels; ++c) buffer[c][n] = pcm.samples[(done + n) * channels + c];
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      done += count;
    }
    // One write can yield zero or more blocks; every packet they produce is paged out before more
    // audio is accepted.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          append(out, page);
          if (ogg_page_eos(&page)) finished = true;
        }
      }
    }
    // The loop also ends after the end-of-stream pass even if no page carrying the eos flag came
    // out; the flush after the loop then writes the remaining page.
    if (count == 0) finished = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) append(out, page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

}  // namespace music
