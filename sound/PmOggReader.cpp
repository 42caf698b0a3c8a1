/*
 * Serves fragment reads from an Ogg Vorbis stream held in memory. When the whole stream's PCM fits
 * the keep limit, it copies from decoded blocks; otherwise it decodes straight through on each
 * read. read turns the request into a frame range clipped to the fragment and the stream end.
 * readKept fills that range from blocks, with decodeBlock decoding a missing block once, and
 * readDirect covers what the blocks could not. Both paths get their decoder from decoderAt, which
 * prefers a decoder already standing at the wanted frame and otherwise seeks the one not used
 * last.
 */
#include "sound/PmOggReader.h"

#include <algorithm>
#include <cstring>

#include "sound/PmOggDecoder.h"

namespace {
// The most one library read is asked for.
constexpr uint64_t kReadLimit = 1u << 30;
}  // namespace

PmOggReader::PmOggReader(uint64_t keepLimitBytes) : keepLimitBytes_(keepLimitBytes) {
  decoders_[0] = std::make_unique<PmOggDecoder>();
}

PmOggReader::~PmOggReader() = default;

bool PmOggReader::open(const BYTE* data, DWORD size) {
  close();
  if (!decoders_[0]->open(data, size)) return false;
  data_ = data;
  size_ = size;
  const uint64_t frameBytes = format().nBlockAlign;
  const int64_t total = decoders_[0]->totalFrames();
  // Keeping is all or nothing. A stream of 100000 frames of 4 bytes (400000 bytes) under the limit
  // gets ceil(100000 / 8192) = 13 empty blocks, each filled only when first read. An unknown
  // length (0 or less) keeps nothing.
  if (total > 0 && static_cast<uint64_t>(total) <= keepLimitBytes_ / frameBytes) {
    keptFrames_ = total;
    blocks_.resize(static_cast<size_t>((total + kBlockFrames - 1) / kBlockFrames));
  }
  return true;
}

void PmOggReader::close() {
  decoders_[0]->close();
  // The second decoder is destroyed rather than closed; decoderAt opens a new one on the next
  // stream's bytes when it is needed.
  decoders_[1].reset();
  // Cleared so that it never points at the second decoder just destroyed.
  lastUsed_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  keptFrames_ = 0;
  blocks_.clear();
  blocks_.shrink_to_fit();
  keptBytes_ = 0;
}

bool PmOggReader::isOpen() const { return decoders_[0]->isOpen(); }

const WAVEFORMATEX& PmOggReader::format() const { return decoders_[0]->format(); }

DWORD PmOggReader::durationMs() { return decoders_[0]->durationMs(); }

size_t PmOggReader::keptBytes() const { return keptBytes_; }

DWORD PmOggReader::read(DWORD startMs, DWORD endMs, DWORD byteOffset, BYTE* destination, DWORD length) {
  if (!isOpen() || !destination) return 0;
  const uint64_t frameBytes = format().nBlockAlign;
  const int64_t first = decoders_[0]->targetFrame(startMs, byteOffset);
  uint64_t frames = length / frameBytes;
  // endMs in frames: at 44100 Hz, 1500 ms gives 66150. An end under one frame gives 0, which the
  // check below takes as no fragment end.
  const int64_t endFrame = static_cast<int64_t>(uint64_t{endMs} * format().nSamplesPerSec / 1000);
  if (endFrame >= 1) {
    if (first >= endFrame) return 0;
    frames = std::min<uint64_t>(frames, static_cast<uint64_t>(endFrame - first));
  }
  uint64_t done = 0;
  if (keptFrames_ > 0) {
    // The kept blocks cover the whole stream: nothing lies beyond them.
    if (first >= keptFrames_) return 0;
    frames = std::min<uint64_t>(frames, static_cast<uint64_t>(keptFrames_ - first));
    done = readKept(first, frames, destination);
  }
  // Unkept streams, and a block that would not decode: straight from a
  // decoder, which ends the fragment where the stream fails.
  if (done < frames) done += readDirect(first + static_cast<int64_t>(done), frames - done, destination + done * frameBytes);
  // Only whole frames are counted, so the result is a multiple of nBlockAlign even when length is
  // not.
  return static_cast<DWORD>(done * frameBytes);
}

uint64_t PmOggReader::readKept(int64_t frame, uint64_t frames, BYTE* destination) {
  const uint64_t frameBytes = format().nBlockAlign;
  uint64_t done = 0;
  while (done < frames) {
    const int64_t at = frame + static_cast<int64_t>(done);
    // Frame 20000, for example, lies in block 2 (20000 / 8192), 3616 frames into it.
    const size_t index = static_cast<size_t>(at / kBlockFrames);
    if (!blocks_[index].bytes && !decodeBlock(index)) break;
    const Block& block = blocks_[index];
    const uint64_t inBlock = static_cast<uint64_t>(at) - uint64_t{index} * kBlockFrames;
    const uint64_t have = block.size / frameBytes;
    // A block shorter than its span, from a stream that ended early, stops here; read then tries
    // the rest straight from a decoder.
    if (inBlock >= have) break;
    const uint64_t count = std::min(frames - done, have - inBlock);
    std::memcpy(destination + done * frameBytes, block.bytes.get() + inBlock * frameBytes, count * frameBytes);
    done += count;
  }
  return done;
}

bool PmOggReader::decodeBlock(size_t index) {
  const uint64_t frameBytes = format().nBlockAlign;
  const int64_t first = static_cast<int64_t>(index) * kBlockFrames;
  // The last block holds only the frames left: with keptFrames_ at 20000, block 2 spans 20000 -
  // 16384 = 3616 frames.
  const uint64_t frames = std::min<uint64_t>(kBlockFrames, static_cast<uint64_t>(keptFrames_ - first));
  PmOggDecoder* decoder = decoderAt(first);
  if (!decoder) return false;
  const size_t room = static_cast<size_t>(frames * frameBytes);
  auto bytes = std::make_unique_for_overwrite<BYTE[]>(room);
  size_t got = 0;
  while (got < room) {
    long count = decoder->readNext(bytes.get() + got, static_cast<DWORD>(room - got));
    // On a decoding error the buffer is dropped and the block stays undecoded, so a later read
    // tries it again.
    if (count < 0) return false;
    if (count == 0) break;
    got += static_cast<size_t>(count);
  }
  // A stream that ends early keeps what it gave; reads past it find the end.
  if (got == 0) return false;
  Block& block = blocks_[index];
  block.bytes = std::move(bytes);
  // A trailing partial frame is dropped so that readKept's frame arithmetic stays exact.
  block.size = got - got % frameBytes;
  keptBytes_ += block.size;
  return true;
}

uint64_t PmOggReader::readDirect(int64_t frame, uint64_t frames, BYTE* destination) {
  const uint64_t frameBytes = format().nBlockAlign;
  PmOggDecoder* decoder = decoderAt(frame);
  if (!decoder) return 0;
  uint64_t done = 0;
  while (done < frames) {
    // Each request is capped at kReadLimit so that the byte count fits the DWORD the decoder
    // takes.
    const uint64_t room = std::min((frames - done) * frameBytes, kReadLimit);
    long count = decoder->readNext(destination + done * frameBytes, static_cast<DWORD>(room));
    // Zero (the end) or a negative value (an error) ends the fragment here.
    if (count <= 0) break;
    done += static_cast<uint64_t>(count) / frameBytes;
  }
  return done;
}

PmOggDecoder* PmOggReader::decoderAt(int64_t frame) {
  for (auto& decoder : decoders_) {
    // A decoder already at the frame needs no seek, so two fragments read by turns each keep their
    // own decoder in place.
    if (decoder && decoder->isOpen() && decoder->position() == frame) {
      lastUsed_ = decoder.get();
      return lastUsed_;
    }
  }
  PmOggDecoder* chosen = decoders_[0].get();
  // When the first decoder served last, the seek goes to the second so that the first keeps its
  // position. If the second will not open, the first is seeked instead.
  if (lastUsed_ == chosen) {
    if (!decoders_[1]) {
      auto second = std::make_unique<PmOggDecoder>();
      if (second->open(data_, size_)) decoders_[1] = std::move(second);
    }
    if (decoders_[1]) chosen = decoders_[1].get();
  }
  if (!chosen->seek(frame)) return nullptr;
  lastUsed_ = chosen;
  return chosen;
}
