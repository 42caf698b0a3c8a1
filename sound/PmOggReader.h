// Reads fragments of one Ogg Vorbis stream held in memory as 16-bit PCM.
// Decoded PCM is kept in blocks, so a fragment played again (an effect, a
// half of the music) costs a copy instead of a seek and a decode; a stream
// whose PCM would pass kKeepLimitBytes is decoded on every read instead. Two
// decoders let two fragments read by turns go on without seeking each other
// away. Not locked: the owning source serialises its calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/waveout.h"

class PmOggDecoder;

class PmOggReader {
public:
  // Frames a block holds: 8192 frames (186 ms of 44.1 kHz).
  static constexpr uint32_t kBlockFrames = 8192;
  // Longest PCM kept: 16 MB (95 s of 44.1 kHz stereo).
  static constexpr uint64_t kKeepLimitBytes = 16u << 20;

  // `keepLimitBytes`: the longest PCM kept (tests lower it).
  explicit PmOggReader(uint64_t keepLimitBytes = kKeepLimitBytes);
  ~PmOggReader();
  PmOggReader(const PmOggReader&) = delete;
  PmOggReader& operator=(const PmOggReader&) = delete;

  // Opens the stream in `data` (which must outlive the reader); false when it
  // is not Ogg Vorbis.
  bool open(const BYTE* data, DWORD size);
  void close();
  bool isOpen() const;
  const WAVEFORMATEX& format() const;
  DWORD durationMs();
  // Copies up to `length` bytes (whole frames) of the fragment [startMs,
  // endMs) from `byteOffset` into it; an end below one frame means the
  // stream's end. Returns the bytes delivered: fewer at the fragment's end or
  // at a decoding error, which ends the fragment there.
  DWORD read(DWORD startMs, DWORD endMs, DWORD byteOffset, BYTE* destination, DWORD length);
  // Bytes of decoded PCM kept now.
  size_t keptBytes() const;

private:
  // Delivers frames from kept blocks, decoding a block first when needed.
  // Returns the frames delivered; fewer than wanted on an error.
  uint64_t readKept(int64_t frame, uint64_t frames, BYTE* destination);
  // Decodes block `index` whole; false on an error (nothing kept then).
  bool decodeBlock(size_t index);
  // Reads straight from a decoder, as many calls as it takes.
  uint64_t readDirect(int64_t frame, uint64_t frames, BYTE* destination);
  // A decoder standing at `frame`, else the one not used last (the second is
  // opened on first need), seeked there; null when seeking fails.
  PmOggDecoder* decoderAt(int64_t frame);

  const uint64_t keepLimitBytes_;
  const BYTE* data_ = nullptr;
  DWORD size_ = 0;
  std::unique_ptr<PmOggDecoder> decoders_[2];
  PmOggDecoder* lastUsed_ = nullptr;
  // Decoded PCM, written whole before it is read, so never zeroed first.
  struct Block {
    std::unique_ptr<BYTE[]> bytes;  // null until decoded
    size_t size = 0;
  };
  // The frames the blocks cover (0: nothing is kept) and the blocks; the
  // last may be shorter.
  int64_t keptFrames_ = 0;
  std::vector<Block> blocks_;
  size_t keptBytes_ = 0;
};
