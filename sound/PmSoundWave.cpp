/*
 * RIFF WAVE source that keeps the whole image in bytes_ and serves PCM by copying from inside it.
 * parseBytes, run by loadBytes under the lock, checks the header and copies the format chunk into
 * format_. It also records where the data chunk's PCM begins and how long it is. fill, saveTo and
 * getDurationMs all work from those two numbers. setPcm builds a new image around fresh PCM with
 * the current format, so later fills and saves see the new data.
 */
#include "sound/PmSoundWave.h"

#include <algorithm>
#include <cstring>

#include "sound/SoundData.h"

using sound_data::readU32;
using sound_data::writeU32;

PmSoundWave::~PmSoundWave() { release(); }

void PmSoundWave::release() {
  format_.clear();
  bytes_.clear();
  pcmOffset_ = 0;
  pcmLength_ = 0;
}

bool PmSoundWave::parseBytes() {
  const BYTE* bytes = bytes_.data();
  const uint64_t size = bytes_.size();
  // The 20 bytes cover the RIFF tag, its size, the WAVE tag, the fmt tag and the format chunk's
  // size, all read below.
  if (!bytes || size < 20) return false;
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0 ||
      std::memcmp(bytes + 12, "fmt", 3) != 0)
    return false;
  const uint64_t fmtSize = readU32(bytes + 16);
  // The whole format chunk must lie inside the image.
  if (20 + fmtSize > size) return false;
  // At least the 18-byte record, and never fewer bytes than its cbSize claims,
  // so whoever copies 18 + cbSize bytes stays inside.
  std::vector<BYTE> format(std::max<uint64_t>(fmtSize, 18), 0);
  std::memcpy(format.data(), bytes + 20, fmtSize);
  // cbSize is read little-endian from bytes 16 and 17 of the record; a 16-byte chunk leaves them
  // zero.
  WORD cbSize = static_cast<WORD>(format[16] | format[17] << 8);
  if (format.size() < 18u + cbSize) format.resize(18u + cbSize, 0);

  uint64_t position = 20 + fmtSize;
  // An optional fact chunk is skipped by its stated length; with a 16-byte format it sits at 36
  // and the data header follows at 44 plus its length.
  if (position + 8 <= size && std::memcmp(bytes + position, "fact", 4) == 0)
    position += 8 + static_cast<uint64_t>(readU32(bytes + position + 4));
  if (position + 8 > size || std::memcmp(bytes + position, "data", 4) != 0) return false;
  // With fmtSize 16 and no fact chunk, for example, the data header is at 36 and the PCM at 44.
  pcmOffset_ = static_cast<DWORD>(position + 8);
  // A data chunk that claims more than the image holds plays what is there.
  pcmLength_ = static_cast<DWORD>(std::min<uint64_t>(readU32(bytes + position + 4), size - pcmOffset_));
  // format_ is set only on success, so a failed parse leaves it empty.
  format_ = std::move(format);
  return true;
}

bool PmSoundWave::loadMemory(const BYTE* bytes, DWORD length) {
  return loadBytes([&](SoundBytes& held) { return held.copy(bytes, length); });
}

bool PmSoundWave::loadFile(const std::string& path) {
  return loadBytes([&](SoundBytes& held) { return held.readFile(path); });
}

bool PmSoundWave::loadResource(HINSTANCE, int id, const std::string& type) {
  return loadBytes([&](SoundBytes& held) { return held.useResource(id, type); });
}

DWORD PmSoundWave::getFileSize() {
  Guard guard(*this);
  // An 18-byte format and 1000 bytes of PCM give 20 + 18 + 8 + 1000 = 1046. A size that does not
  // fit 32 bits reports 0.
  uint64_t size = format_.empty() ? 0 : 20 + format_.size() + 8 + static_cast<uint64_t>(pcmLength_);
  return size > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(size);
}

DWORD PmSoundWave::saveTo(BYTE* buffer, DWORD capacity) {
  Guard guard(*this);
  DWORD written = 0;
  uint64_t size = format_.empty() ? 0 : 20 + format_.size() + 8 + static_cast<uint64_t>(pcmLength_);
  if (buffer && size != 0 && size <= capacity) {
    BYTE* out = buffer;
    std::memcpy(out, "RIFF", 4);
    // The RIFF size counts everything after its own 8-byte header.
    writeU32(out + 4, static_cast<DWORD>(size - 8));
    std::memcpy(out + 8, "WAVEfmt ", 8);
    writeU32(out + 16, static_cast<DWORD>(format_.size()));
    std::memcpy(out + 20, format_.data(), format_.size());
    out += 20 + format_.size();
    std::memcpy(out, "data", 4);
    writeU32(out + 4, pcmLength_);
    // Only the format and the PCM are written; a fact chunk of the loaded image is not carried
    // over.
    if (pcmLength_) std::memcpy(out + 8, bytes_.data() + pcmOffset_, pcmLength_);
    written = static_cast<DWORD>(size);
  }
  return written;
}

void PmSoundWave::unload() {
  Guard guard(*this);
  release();
}

const WAVEFORMATEX* PmSoundWave::getFormat() {
  Guard guard(*this);
  return format_.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(format_.data());
}

void PmSoundWave::setFormat(const WAVEFORMATEX* format) {
  if (!format) return;
  Guard guard(*this);
  const auto* bytes = reinterpret_cast<const BYTE*>(format);
  format_.assign(bytes, bytes + 18 + format->cbSize);
  // The data chunk's stated length, stored in the 4 bytes just before the PCM, is read again and
  // clamped to the bytes held, as in parseBytes.
  if (!bytes_.empty() && pcmOffset_ >= 8)
    pcmLength_ = std::min(readU32(bytes_.data() + pcmOffset_ - 4), bytes_.size() - pcmOffset_);
}

DWORD PmSoundWave::getDurationMs() {
  Guard guard(*this);
  DWORD duration = 0;
  if (!format_.empty()) {
    DWORD perSecond = reinterpret_cast<const WAVEFORMATEX*>(format_.data())->nAvgBytesPerSec;
    if (perSecond) duration = static_cast<DWORD>(static_cast<uint64_t>(pcmLength_) * 1000 / perSecond);
  }
  return duration;
}

DWORD PmSoundWave::fill(PmFillRequest& request) {
  Guard guard(*this);
  DWORD delivered = 0;
  if (!format_.empty() && !bytes_.empty() && request.buffer) {
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(format_.data());
    // A zero nBlockAlign is treated as 1 so that the byte positions stay defined.
    const DWORD block = format->nBlockAlign ? format->nBlockAlign : 1;
    const uint64_t start = sound_data::frameBytesAt(request.startMs, format->nAvgBytesPerSec, block);
    // Never past the PCM that is there, whatever the fragment asks for.
    const uint64_t end = std::min(sound_data::frameBytesAt(request.endMs, format->nAvgBytesPerSec, block),
                                  static_cast<uint64_t>(pcmLength_ - pcmLength_ % block));
    // The PCM end is cut to whole frames first (1002 bytes with 4-byte frames end at 1000).
    // position adds request.offset bytes to the fragment's start.
    const uint64_t position = start + request.offset;
    if (position < end) {
      delivered = static_cast<DWORD>(std::min<uint64_t>(request.capacity, end - position));
      std::memcpy(request.buffer, bytes_.data() + pcmOffset_ + position, delivered);
    }
  }
  // capacity is overwritten with the bytes delivered, as PmFillRequest describes for a WAVE
  // source.
  request.capacity = delivered;
  return delivered;
}

void PmSoundWave::buildImage(const BYTE* pcm, DWORD pcmLength) {
  // A fresh image laid out as saveTo writes it: RIFF header, fmt chunk, then data chunk.
  std::vector<BYTE> image(20 + format_.size() + 8 + pcmLength);
  std::memcpy(image.data(), "RIFF", 4);
  writeU32(image.data() + 4, static_cast<DWORD>(image.size() - 8));
  std::memcpy(image.data() + 8, "WAVEfmt ", 8);
  writeU32(image.data() + 16, static_cast<DWORD>(format_.size()));
  std::memcpy(image.data() + 20, format_.data(), format_.size());
  BYTE* chunk = image.data() + 20 + format_.size();
  std::memcpy(chunk, "data", 4);
  writeU32(chunk + 4, pcmLength);
  if (pcmLength) std::memcpy(chunk + 8, pcm, pcmLength);
  bytes_.adopt(std::move(image));
  // The offsets now point inside the new image: with an 18-byte format the PCM starts at 46.
  pcmOffset_ = static_cast<DWORD>(20 + format_.size() + 8);
  pcmLength_ = pcmLength;
}

DWORD PmSoundWave::setPcm(const BYTE* bytes, DWORD length) {
  Guard guard(*this);
  DWORD taken = 0;
  // A format is needed to build the image around; null bytes are accepted only with a length of 0.
  if (!format_.empty() && (bytes || length == 0)) {
    buildImage(bytes, length);
    taken = length;
  }
  return taken;
}
