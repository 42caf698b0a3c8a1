#include "sound/PmSoundOGG.h"

#include <algorithm>
#include <cstring>

#include "platform/resources.h"
#include "sound/PmOggDecoder.h"
#include "sound/SoundData.h"

namespace {
constexpr DWORD kPreDecodeRead = 4096;
}

PmSoundOGG::PmSoundOGG(bool preDecode) : preDecode_(preDecode), decoder_(std::make_unique<PmOggDecoder>()) {}

PmSoundOGG::~PmSoundOGG() { release(); }

void PmSoundOGG::release() {
  decoder_->close();
  secondDecoder_.reset();
  lastUsed_ = nullptr;
  format_.clear();
  decoded_.clear();
  decoded_.shrink_to_fit();
  owned_.clear();
  owned_.shrink_to_fit();
  data_ = nullptr;
  dataSize_ = 0;
  dataIsResource_ = false;
  durationMs_ = 0;
}

bool PmSoundOGG::openDecoder() {
  if (!decoder_->open(data_, dataSize_)) return false;
  const WAVEFORMATEX& format = decoder_->format();
  const auto* bytes = reinterpret_cast<const BYTE*>(&format);
  format_.assign(bytes, bytes + sizeof(WAVEFORMATEX));
  durationMs_ = decoder_->durationMs();
  if (!preDecode_) return true;

  // The buffer is sized from the reported duration; a stream that decodes
  // longer is cut there rather than overrunning it.
  decoded_.resize(static_cast<size_t>(static_cast<uint64_t>(format.nAvgBytesPerSec) * durationMs_ / 1000));
  size_t done = 0;
  while (done < decoded_.size()) {
    DWORD room = static_cast<DWORD>(std::min<size_t>(kPreDecodeRead, decoded_.size() - done));
    long got = decoder_->readNext(decoded_.data() + done, room);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  decoded_.resize(done - done % format.nBlockAlign);
  decoder_->close();
  owned_.clear();
  owned_.shrink_to_fit();
  data_ = nullptr;
  dataSize_ = 0;
  return true;
}

bool PmSoundOGG::loadMemory(const BYTE*, DWORD) { return false; }

bool PmSoundOGG::loadFile(const std::string& path) {
  lock();
  release();
  bool ok = sound_data::readWholeFile(path, owned_) && owned_.size() <= 0xFFFFFFFFu;
  if (ok) {
    data_ = owned_.data();
    dataSize_ = static_cast<DWORD>(owned_.size());
    ok = openDecoder();
  }
  if (!ok) release();
  unlock();
  return ok;
}

bool PmSoundOGG::loadResource(HINSTANCE, int id, const std::string& type) {
  lock();
  release();
  auto resource = plat::findResource(type, id);
  bool ok = !resource.empty() && resource.size() <= 0xFFFFFFFFu;
  if (ok) {
    data_ = resource.data();
    dataSize_ = static_cast<DWORD>(resource.size());
    dataIsResource_ = true;
    ok = openDecoder();
  }
  if (!ok) release();
  unlock();
  return ok;
}

DWORD PmSoundOGG::getFileSize() { return 0; }

DWORD PmSoundOGG::saveTo(BYTE*, DWORD) { return 0; }

void PmSoundOGG::unload() {
  lock();
  release();
  unlock();
}

const WAVEFORMATEX* PmSoundOGG::getFormat() {
  lock();
  auto* format = format_.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(format_.data());
  unlock();
  return format;
}

void PmSoundOGG::setFormat(const WAVEFORMATEX* format) {
  if (!format) return;
  lock();
  const auto* bytes = reinterpret_cast<const BYTE*>(format);
  format_.assign(bytes, bytes + 18 + format->cbSize);
  unlock();
}

DWORD PmSoundOGG::getDurationMs() {
  lock();
  DWORD duration = durationMs_;
  unlock();
  return duration;
}

DWORD PmSoundOGG::fill(PmFillRequest& request) {
  lock();
  DWORD done = 0;
  if (request.buffer && !format_.empty()) {
    if (preDecode_) {
      const auto* format = reinterpret_cast<const WAVEFORMATEX*>(format_.data());
      const DWORD block = format->nBlockAlign ? format->nBlockAlign : 1;
      const uint64_t start = sound_data::frameBytesAt(request.startMs, format->nAvgBytesPerSec, block);
      const uint64_t end = std::min<uint64_t>(sound_data::frameBytesAt(request.endMs, format->nAvgBytesPerSec, block),
                                              decoded_.size());
      const uint64_t position = start + request.offset;
      if (position < end) {
        done = static_cast<DWORD>(std::min<uint64_t>(request.capacity, end - position));
        std::memcpy(request.buffer, decoded_.data() + position, done);
      }
    } else if (decoder_->isOpen()) {
      PmOggDecoder* decoder = decoderFor(request.startMs, request.offset);
      while (done < request.capacity) {
        long got = decoder->read(request.startMs, request.endMs, request.offset + done, request.buffer + done,
                                  request.capacity - done);
        if (got <= 0) break;
        done += static_cast<DWORD>(got);
      }
    }
  }
  unlock();
  return done;
}

PmOggDecoder* PmSoundOGG::decoderFor(DWORD startMs, DWORD byteOffset) {
  const int64_t target = decoder_->targetFrame(startMs, byteOffset);
  PmOggDecoder* chosen = nullptr;
  if (decoder_->position() == target) {
    chosen = decoder_.get();
  } else if (secondDecoder_ && secondDecoder_->position() == target) {
    chosen = secondDecoder_.get();
  } else if (lastUsed_ == decoder_.get()) {
    if (!secondDecoder_) {
      auto second = std::make_unique<PmOggDecoder>();
      if (second->open(data_, dataSize_)) secondDecoder_ = std::move(second);
    }
    chosen = secondDecoder_ ? secondDecoder_.get() : decoder_.get();
  } else {
    chosen = decoder_.get();
  }
  lastUsed_ = chosen;
  return chosen;
}

DWORD PmSoundOGG::setPcm(const BYTE*, DWORD) { return 0; }
