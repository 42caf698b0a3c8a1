/*
 * Decodes Ogg Vorbis from a memory block with the Tremor library. Open wraps the bytes in a
 * MemorySource that the library reads through the callbacks below, checks the stream and derives a
 * 16-bit PCM format. Read decodes a window given in milliseconds plus a byte offset into it, and
 * seeks only when the library's position differs from the target. ReadNext continues from where
 * decoding stopped. After a successful open the library owns the MemorySource and frees it through
 * closeMemory.
 */
#include "sound/PmOggDecoder.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The memory the library reads from; deleted by the close callback.
struct MemorySource {
  // Not owned: the caller's buffer must outlive the decoder.
  const BYTE* data;
  size_t size;
  size_t position;
  bool valid;
};

// Copies whole elements only. Example: size 4, count 10 and 6 bytes left give 6 bytes, cut to 4,
// so the call returns 1.
size_t readMemory(void* destination, size_t size, size_t count, void* source) {
  auto* memory = static_cast<MemorySource*>(source);
  if (!memory || !memory->valid || size == 0) return 0;
  // seekMemory keeps position within size, so this subtraction cannot wrap.
  size_t bytes = std::min(size * count, memory->size - memory->position);
  bytes -= bytes % size;
  std::memcpy(destination, memory->data + memory->position, bytes);
  memory->position += bytes;
  return bytes / size;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* memory = static_cast<MemorySource*>(source);
  if (!memory || !memory->valid) return -1;
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(memory->position); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(memory->size); break;
    default: return -1;
  }
  // A target past the end lands at the end, and a negative one at 0. Both still report success.
  ogg_int64_t target = std::clamp<ogg_int64_t>(base + offset, 0, static_cast<ogg_int64_t>(memory->size));
  memory->position = static_cast<size_t>(target);
  return 0;
}

int closeMemory(void* source) {
  delete static_cast<MemorySource*>(source);
  return 0;
}

long tellMemory(void* source) {
  auto* memory = static_cast<MemorySource*>(source);
  return memory ? static_cast<long>(memory->position) : -1;
}

}  // namespace

// Keeps the library's file type out of the header.
struct PmOggDecoder::State {
  OggVorbis_File file{};
};

PmOggDecoder::PmOggDecoder() : state_(std::make_unique<State>()) {}

PmOggDecoder::~PmOggDecoder() { close(); }

bool PmOggDecoder::open(const BYTE* data, DWORD size) {
  close();
  if (!data || size == 0) return false;
  auto* memory = new MemorySource{data, size, 0, true};
  ov_callbacks callbacks{readMemory, seekMemory, closeMemory, tellMemory};
  if (ov_open_callbacks(memory, &state_->file, nullptr, 0, callbacks) != 0) {
    // On failure the library does not close the data source.
    delete memory;
    state_->file = OggVorbis_File{};
    return false;
  }
  vorbis_info* info = ov_info(&state_->file, -1);
  // Only 1 to 8 channels and rates from 1 to 1000000 are accepted. ov_clear releases the memory
  // source through closeMemory.
  if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1 || info->rate > 1000000) {
    ov_clear(&state_->file);
    return false;
  }
  format_ = {};
  format_.wFormatTag = WAVE_FORMAT_PCM;
  format_.nChannels = static_cast<WORD>(info->channels);
  format_.nSamplesPerSec = static_cast<DWORD>(info->rate);
  format_.wBitsPerSample = 16;
  // Example: stereo gives 4 bytes per frame; at 44100 Hz that makes 176400 bytes per second.
  format_.nBlockAlign = static_cast<WORD>(info->channels * 2);
  format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
  format_.cbSize = 0;
  open_ = true;
  return true;
}

void PmOggDecoder::close() {
  if (open_) ov_clear(&state_->file);
  open_ = false;
}

DWORD PmOggDecoder::durationMs() {
  if (!open_) return 0;
  ogg_int64_t total = ov_time_total(&state_->file, -1);
  // Clamped to 32 bits. Returns 0 when no file is open or the total is not positive.
  return total > 0 ? static_cast<DWORD>(std::min<ogg_int64_t>(total, 0xFFFFFFFF)) : 0;
}

int64_t PmOggDecoder::position() { return open_ ? ov_pcm_tell(&state_->file) : -1; }

int64_t PmOggDecoder::targetFrame(DWORD startMs, DWORD byteOffset) const {
  if (!open_) return -1;
  // Example: at 44100 Hz stereo, startMs 1000 and byteOffset 8820 give 8820/4 + 44100 = 46305.
  return static_cast<int64_t>(byteOffset / format_.nBlockAlign + uint64_t{startMs} * format_.nSamplesPerSec / 1000);
}

long PmOggDecoder::read(DWORD startMs, DWORD endMs, DWORD byteOffset, BYTE* destination, DWORD length) {
  if (!open_) return -1;
  const uint64_t frameBytes = format_.nBlockAlign;
  const uint64_t rate = format_.nSamplesPerSec;
  const ogg_int64_t target = targetFrame(startMs, byteOffset);
  ogg_int64_t position = ov_pcm_tell(&state_->file);
  if (position != target) {
    if (ov_pcm_seek(&state_->file, target) != 0) return -1;
    position = target;
  }
  // Rounded down to whole frames. An endMs of 0 gives endSample 0, which means no end limit.
  uint64_t wanted = length - length % frameBytes;
  const ogg_int64_t endSample = static_cast<ogg_int64_t>(endMs * rate / 1000);
  if (endSample >= 1) {
    // Returning 0 at or past the end marks the end of the fragment.
    if (position >= endSample) return 0;
    // Example: at 44100 Hz stereo, endMs 2000 gives endSample 88200; from position 88000 at most
    // 200 × 4 = 800 bytes are read.
    wanted = std::min<uint64_t>(wanted, static_cast<uint64_t>(endSample - position) * frameBytes);
  }
  if (wanted == 0) return 0;
  int bitstream = 0;
  // Capped at 2^30 to fit the int parameter. ov_read may deliver fewer bytes than requested.
  return ov_read(&state_->file, reinterpret_cast<char*>(destination), static_cast<int>(std::min<uint64_t>(wanted, 1 << 30)),
                 &bitstream);
}

long PmOggDecoder::readNext(BYTE* destination, DWORD length) {
  if (!open_) return -1;
  int bitstream = 0;
  // Neither seeks nor applies an end limit.
  return ov_read(&state_->file, reinterpret_cast<char*>(destination), static_cast<int>(length), &bitstream);
}

bool PmOggDecoder::seek(int64_t frame) {
  if (!open_ || frame < 0) return false;
  // Skips the library seek when the position already matches.
  return ov_pcm_tell(&state_->file) == frame || ov_pcm_seek(&state_->file, frame) == 0;
}

int64_t PmOggDecoder::totalFrames() {
  if (!open_) return 0;
  ogg_int64_t total = ov_pcm_total(&state_->file, -1);
  // Returns 0 when no file is open or the total is unknown.
  return total > 0 ? total : 0;
}
