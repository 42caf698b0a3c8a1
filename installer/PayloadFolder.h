// Writes a payload's entries into a new, empty folder. It relies on the
// reader's checks (no name twice, nothing below a link) and checks again that
// no entry replaces or passes through anything on the disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "installer/PayloadReader.h"

class PayloadFolder : public PayloadSink {
public:
  // `folder` must exist and be empty.
  explicit PayloadFolder(std::filesystem::path folder);

  bool directory(const PayloadEntry& entry) override;
  bool link(const PayloadEntry& entry) override;
  bool beginFile(const PayloadEntry& entry) override;
  bool fileData(const void* bytes, size_t length) override;
  bool endFile() override;

  // Bytes of file data written so far.
  uint64_t bytesWritten() const { return bytesWritten_; }

private:
  // The entry's place on the disk, when nothing is there yet and every
  // folder on the way is a real folder inside ours.
  bool freshPlace(const std::string& relative, std::filesystem::path* place) const;

  std::filesystem::path folder_;
  std::ofstream file_;
  std::filesystem::path filePath_;
  unsigned fileMode_ = 0644;
  uint64_t bytesWritten_ = 0;
};
