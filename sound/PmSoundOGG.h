// An Ogg Vorbis source decoded with Tremor from memory (a loaded file or a
// module resource used in place). Without pre-decoding, a fill decodes the
// blocks of the stream it needs the first time and copies them afterwards
// (PmOggReader), so an effect or a music fragment played again is not
// decoded again; only what has been played is kept.
#pragma once

#include <memory>
#include <vector>

#include "sound/PmSound.h"

class PmOggReader;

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
  bool preDecode_;
  std::vector<BYTE> format_;
  std::vector<BYTE> decoded_;
  DWORD durationMs_ = 0;
  std::unique_ptr<PmOggReader> reader_;  // open while loaded without pre-decoding
};
