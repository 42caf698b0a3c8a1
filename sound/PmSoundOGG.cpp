/*
 * Ogg Vorbis source that serves fills in one of two ways. It either hands them to a PmOggReader
 * kept open on the held compressed bytes or, with pre-decoding, decodes the whole stream once at
 * load into decoded_ and copies from it. Loading goes through loadBytes, which takes the file or
 * resource into bytes_ and calls parseBytes under the source's lock. Every public call takes that
 * same lock.
 */
#include "sound/PmSoundOGG.h"

#include <algorithm>
#include <cstring>

#include "sound/PmOggDecoder.h"
#include "sound/PmOggReader.h"
#include "sound/SoundData.h"

namespace {
constexpr DWORD kPreDecodeRead = 4096;
}

PmSoundOGG::PmSoundOGG(bool preDecode) : preDecode_(preDecode), reader_(std::make_unique<PmOggReader>()) {}

PmSoundOGG::~PmSoundOGG() { release(); }

void PmSoundOGG::release() {
  // The reader is closed before bytes_ is cleared, since it decodes straight from those bytes.
  reader_->close();
  format_.clear();
  decoded_.clear();
  decoded_.shrink_to_fit();
  bytes_.clear();
  durationMs_ = 0;
}

bool PmSoundOGG::parseBytes() {
  if (!preDecode_) {
    // bytes_ stays held here, as the reader decodes from it on every fill.
    if (!reader_->open(bytes_.data(), bytes_.size())) return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(&reader_->format());
    format_.assign(bytes, bytes + sizeof(WAVEFORMATEX));
    durationMs_ = reader_->durationMs();
    return true;
  }
  PmOggDecoder decoder;
  if (!decoder.open(bytes_.data(), bytes_.size())) return false;
  const WAVEFORMATEX& format = decoder.format();
  const auto* bytes = reinterpret_cast<const BYTE*>(&format);
  format_.assign(bytes, bytes + sizeof(WAVEFORMATEX));
  // The duration sizes the buffer below: at 176400 bytes per second, 2500 ms gives 441000 bytes.
  durationMs_ = decoder.durationMs();

  // The buffer is sized from the reported duration; a stream that decodes
  // longer is cut there rather than overrunning it.
  decoded_.resize(static_cast<size_t>(static_cast<uint64_t>(format.nAvgBytesPerSec) * durationMs_ / 1000));
  size_t done = 0;
  while (done < decoded_.size()) {
    DWORD room = static_cast<DWORD>(std::min<size_t>(kPreDecodeRead, decoded_.size() - done));
    long got = decoder.readNext(decoded_.data() + done, room);
    // An end of stream or an error stops early and keeps what was decoded so far.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  // Trimmed to whole frames: 4097 bytes with 4-byte frames keep 4096.
  decoded_.resize(done - done % format.nBlockAlign);
  // The compressed bytes are let go and the local decoder ends at return, so fill only copies from
  // decoded_.
  bytes_.clear();
  return true;
}

bool PmSoundOGG::loadMemory(const BYTE*, DWORD) { return false; }

bool PmSoundOGG::loadFile(const std::string& path) {
  return loadBytes([&](SoundBytes& held) { return held.readFile(path); });
}

bool PmSoundOGG::loadResource(HINSTANCE, int id, const std::string& type) {
  return loadBytes([&](SoundBytes& held) { return held.useResource(id, type); });
}

DWORD PmSoundOGG::getFileSize() { return 0; }

DWORD PmSoundOGG::saveTo(BYTE*, DWORD) { return 0; }

void PmSoundOGG::unload() {
  Guard guard(*this);
  release();
}

const WAVEFORMATEX* PmSoundOGG::getFormat() {
  Guard guard(*this);
  return format_.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(format_.data());
}

void PmSoundOGG::setFormat(const WAVEFORMATEX* format) {
  if (!format) return;
  Guard guard(*this);
  const auto* bytes = reinterpret_cast<const BYTE*>(format);
  // 18 + cbSize covers the fixed record and its extra bytes. A pre-decoded fill then takes
  // nAvgBytesPerSec and nBlockAlign from this copy.
  format_.assign(bytes, bytes + 18 + format->cbSize);
}

DWORD PmSoundOGG::getDurationMs() {
  Guard guard(*this);
  return durationMs_;
}

DWORD PmSoundOGG::fill(PmFillRequest& request) {
  Guard guard(*this);
  DWORD done = 0;
  if (request.buffer && !format_.empty()) {
    if (preDecode_) {
      const auto* format = reinterpret_cast<const WAVEFORMATEX*>(format_.data());
      // A zero nBlockAlign is treated as 1 so that the byte positions stay defined.
      const DWORD block = format->nBlockAlign ? format->nBlockAlign : 1;
      const uint64_t start = sound_data::frameBytesAt(request.startMs, format->nAvgBytesPerSec, block);
      const uint64_t end = std::min<uint64_t>(sound_data::frameBytesAt(request.endMs, format->nAvgBytesPerSec, block),
                                              decoded_.size());
      // request.offset counts the bytes of the fragment already delivered, so the copy resumes
      // where the last fill stopped.
      const uint64_t position = start + request.offset;
      if (position < end) {
        // request.capacity is left as given here.
        done = static_cast<DWORD>(std::min<uint64_t>(request.capacity, end - position));
        std::memcpy(request.buffer, decoded_.data() + position, done);
      }
    } else {
      done = reader_->read(request.startMs, request.endMs, request.offset, request.buffer, request.capacity);
    }
  }
  return done;
}

DWORD PmSoundOGG::setPcm(const BYTE*, DWORD) { return 0; }
