// The payload reader on arbitrary bytes, into a sink that holds the tree in
// memory and checks what the reader promises: relative normalised names, no
// ".." anywhere, links only downwards, nothing named twice or below a
// non-folder, no more file bytes than declared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include <zlib.h>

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

// The bytes compressed with gzip: mutations of a plain tar then reach the
// entries, which mutations of compressed bytes seldom do.
std::string gzip(const uint8_t* data, size_t size) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&stream, size), '\0');
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

// The first byte chooses: odd, the rest is a plain tar to compress first;
// even, the rest is the payload as it stands.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string payload = (data[0] & 1) ? gzip(data + 1, size - 1)
                                      : std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckingSink sink;
  std::string error;
  PayloadLimits limits;
  limits.maxTotalBytes = 64 << 20;
  readPayload(payload, sink, &error, limits);
  return 0;
}
