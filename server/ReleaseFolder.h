// The packages the server offers for update: the newest file of a release
// folder. A package's build number is the last run of digits in its name
// ("saltrun-32.cab" is build 32); the highest build wins, then the newest
// file. The server looks at the folder again once a second (Refresh) and
// reads it again when it changed, so an operator drops a new package in and
// players get it at their next login; a login itself costs no file system
// call.
#pragma once

#include <cstdint>
#include <string>

class ReleaseFolder {
public:
  explicit ReleaseFolder(std::string folder, uint32_t partSize);

  struct Package {
    std::string identifier;  // the file identifier players send back
    uint32_t build = 0;
    std::string name;
    uint64_t size = 0;
    uint32_t parts = 0;
    std::string path;
  };
  // Reads the folder again when it changed since the last look.
  void Refresh();
  // The newest package as of the last look (the first call looks); false
  // when the folder held none.
  bool Current(Package* package);
  // The bytes of part k (1-based) of the package with that identifier; false
  // when the identifier is not a package of the folder or k is out of range.
  bool ReadPart(const std::string& identifier, uint32_t k, std::string* bytes);
  uint32_t PartSize() const { return partSize_; }

private:
  std::string folder_;
  uint32_t partSize_;
  Package current_;
  bool have_ = false;
  bool looked_ = false;
  int64_t scannedAt_ = -1;  // folder modification time of the last scan
};
