// An Ogg Vorbis source decoded with Tremor from memory (a loaded file or a
// module resource used in place). Without pre-decoding, each fill decodes the
// requested stretch, seeking only when the stream is not already there, so a
// player reading a fragment front to back decodes it once. Two players that
// read two fragments by turns each get a decoder of their own, rather than
// seeking the one decoder back and forth.
#pragma once

#include <memory>
#include <vector>

#include "sound/PmSound.h"

class PmOggDecoder;

class PmSoundOGG : public PmSound {
public:
  // With preDecode the whole stream is decoded at load and the compressed
  // data released; the game always passes false.
  explicit PmSoundOGG(bool preDecode = false);
  ~PmSoundOGG() override;

  // Always false: this source loads files and resources only.
  bool loadMemory(const BYTE* bytes, DWORD length) override;
  bool loadFile(const std::string& path) override;
  bool loadResource(HINSTANCE module, int id, const std::string& type) override;
  DWORD getFileSize() override;  // 0
  DWORD saveTo(BYTE* buffer, DWORD capacity) override;  // 0
  void unload() override;
  const WAVEFORMATEX* getFormat() override;
  void setFormat(const WAVEFORMATEX* format) override;
  DWORD getDurationMs() override;
  DWORD fill(PmFillRequest& request) override;
  DWORD setPcm(const BYTE* bytes, DWORD length) override;  // 0

protected:
  void release() override;
  // Opens the decoder on bytes_ (and with preDecode decodes it all and lets
  // the compressed bytes go).
  bool parseBytes() override;

private:
  // The decoder for a fill of [startMs..] from byteOffset: one already there,
  // else a second one, else the one used least recently.
  PmOggDecoder* decoderFor(DWORD startMs, DWORD byteOffset);

  bool preDecode_;
  std::vector<BYTE> format_;
  std::vector<BYTE> decoded_;
  DWORD durationMs_ = 0;
  std::unique_ptr<PmOggDecoder> decoder_;
  std::unique_ptr<PmOggDecoder> secondDecoder_;  // opened when two fragments interleave
  PmOggDecoder* lastUsed_ = nullptr;
};
