// The glue between a source and Tremor: decodes a compressed stream held in
// memory through read, seek, close and tell callbacks, and reads PCM by
// fragment and byte offset.
#pragma once

#include <memory>

#include "platform/waveout.h"

class PmOggDecoder {
public:
  PmOggDecoder();
  ~PmOggDecoder();
  PmOggDecoder(const PmOggDecoder&) = delete;
  PmOggDecoder& operator=(const PmOggDecoder&) = delete;

  // Opens the stream in `data` (which must outlive the decoder); false when it
  // is not Ogg Vorbis.
  bool open(const BYTE* data, DWORD size);
  void close();
  bool isOpen() const { return open_; }
  // 16-bit PCM with the stream's channels and rate.
  const WAVEFORMATEX& format() const { return format_; }
  // Total time in milliseconds.
  DWORD durationMs();
  // Reads at most `length` bytes of the fragment [startMs, endMs) from
  // `byteOffset` into it. Returns the bytes read, 0 at the fragment's end, or
  // a negative value on a decoding or seeking error.
  long read(DWORD startMs, DWORD endMs, DWORD byteOffset, BYTE* destination, DWORD length);
  // The sample frame the next read starts at, without seeking; -1 when closed.
  int64_t position();
  // The frame a read of the fragment from `byteOffset` wants.
  int64_t targetFrame(DWORD startMs, DWORD byteOffset) const;
  // Reads sequentially from the current position.
  long readNext(BYTE* destination, DWORD length);
  // Moves to sample frame `frame` unless it is there already; false on failure.
  bool seek(int64_t frame);
  // Sample frames in the stream; 0 when closed or unknown.
  int64_t totalFrames();

private:
  struct State;
  std::unique_ptr<State> state_;
  WAVEFORMATEX format_{};
  bool open_ = false;
};
