// A RIFF WAVE source held in memory: a "fmt" chunk, an optional "fact" chunk
// and the "data" chunk, in that order; any other chunk before the data is
// refused. PCM is served by copying.
#pragma once

#include <vector>

#include "sound/PmSound.h"

class PmSoundWave : public PmSound {
public:
  PmSoundWave() = default;
  ~PmSoundWave() override;

  bool loadMemory(const BYTE* bytes, DWORD length) override;
  bool loadFile(const std::string& path) override;
  bool loadResource(HINSTANCE module, int id, const std::string& type) override;
  DWORD getFileSize() override;
  DWORD saveTo(BYTE* buffer, DWORD capacity) override;
  void unload() override;
  const WAVEFORMATEX* getFormat() override;
  void setFormat(const WAVEFORMATEX* format) override;
  DWORD getDurationMs() override;
  DWORD fill(PmFillRequest& request) override;
  DWORD setPcm(const BYTE* bytes, DWORD length) override;

protected:
  void release() override;
  // Parses bytes_; on failure leaves no format.
  bool parseBytes() override;

private:
  void buildImage(const BYTE* pcm, DWORD pcmLength);

  std::vector<BYTE> format_;  // max(fmtSize, 18) bytes; empty when nothing is loaded
  DWORD pcmOffset_ = 0;       // into bytes_, the whole RIFF image
  DWORD pcmLength_ = 0;
};
