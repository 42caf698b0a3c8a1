// The payload reader on arbitrary bytes, into a sink that holds the tree in
// memory and checks what the reader promises: relative normalised names, no
// ".." anywhere, links only downwards, nothing named twice or below a
// non-folder, no more file bytes than declared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "installer/PayloadReader.h"

namespace {

class CheckingSink : public PayloadSink {
public:
  bool directory(const PayloadEntry& entry) override {
    check(entry);
    auto found = kinds_.find(entry.path);
    if (found != kinds_.end() && found->second != PayloadEntry::Kind::Directory) std::abort();
    kinds_[entry.path] = PayloadEntry::Kind::Directory;
    return true;
  }
  bool link(const PayloadEntry& entry) override {
    check(entry);
    fresh(entry);
    if (entry.linkTarget.empty() || entry.linkTarget.front() == '/') std::abort();
    std::string padded = "/" + entry.linkTarget + "/";
    if (padded.find("/../") != std::string::npos) std::abort();
    return true;
  }
  bool beginFile(const PayloadEntry& entry) override {
    check(entry);
    fresh(entry);
    declared_ = entry.size;
    received_ = 0;
    return true;
  }
  bool fileData(const void*, size_t length) override {
    received_ += length;
    if (received_ > declared_) std::abort();
    return true;
  }
  bool endFile() override {
    if (received_ != declared_) std::abort();
    return true;
  }

private:
  void check(const PayloadEntry& entry) {
    if (entry.path.empty() || normalisePayloadPath(entry.path) != entry.path) std::abort();
    if ((entry.mode & ~0755u) != 0) std::abort();
    // Every folder on the way is a folder the sink was given.
    for (size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1)) {
      auto found = kinds_.find(entry.path.substr(0, slash));
      if (found == kinds_.end() || found->second != PayloadEntry::Kind::Directory) std::abort();
    }
  }
  void fresh(const PayloadEntry& entry) {
    if (!kinds_.emplace(entry.path, entry.kind).second) std::abort();
  }

  std::map<std::string, PayloadEntry::Kind> kinds_;
  uint64_t declared_ = 0;
  uint64_t received_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckingSink sink;
  std::string error;
  PayloadLimits limits;
  limits.maxTotalBytes = 64 << 20;
  readPayload(std::string_view(reinterpret_cast<const char*>(data), size), sink, &error, limits);
  return 0;
}
