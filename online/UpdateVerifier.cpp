/*
 * Checks a finished update package before it is installed, reading it through UpdatePackageSource
 * so that a file and a memory buffer are checked the same way. verify runs in a fixed order: the
 * sizes against the announcement, then the header, the signature block and its key id, the
 * payload's signature, and last the signed metadata against the expected application and builds.
 * The first failure returns a refused verdict whose message is shown to the user. The built-in key
 * is parsed once and shared by builtInUpdateKey and hasBuiltInUpdateKey.
 */
#include "online/UpdateVerifier.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "online/UpdateKey.h"
#include "online/UpdatePackage.h"

namespace {

class FileSource : public UpdatePackageSource {
public:
  // The size is measured once, here; a failed tellg leaves it at 0.
  explicit FileSource(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      auto end = in_.tellg();
      size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
  }
  bool opened() const { return static_cast<bool>(in_); }
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, void* buffer, size_t length) override {
    // The test is written as length > size_ - offset, so offset plus length can never overflow.
    // clear() drops the failure state that a previous short read left, so that seekg can work.
    if (offset > size_ || length > size_ - offset) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    // A short read counts as a failure, because callers need exactly length bytes.
    return static_cast<size_t>(in_.gcount()) == length;
  }

private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

class MemorySource : public UpdatePackageSource {
public:
  // The source only views the bytes, so they must outlive it; verifyBytes keeps this rule by using
  // the source within one call.
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, void* buffer, size_t length) override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, length);
    return true;
  }

private:
  std::string_view bytes_;
};

// Returns a verdict with accepted left false and only the user's message set.
UpdateVerdict refuse(std::string message) {
  UpdateVerdict verdict;
  verdict.message = std::move(message);
  return verdict;
}

}  // namespace

UpdateVerifier::UpdateVerifier(const minisign::PublicKey& key, UpdateExpectation expectation)
    : key_(key), expectation_(std::move(expectation)) {}

UpdateVerdict UpdateVerifier::verify(UpdatePackageSource& source) const {
  using namespace update_package;
  if (!minisign::initialize()) return refuse("The update cannot be checked on this system.");
  // Sizes are compared before anything is read, so an oversize or truncated download is refused
  // cheaply. The total must equal the announced size exactly, neither larger nor smaller.
  if (expectation_.announcedSize > kMaxPackageBytes) return refuse("The announced update is larger than 256 MiB.");
  uint64_t total = source.size();
  if (total > expectation_.announcedSize) return refuse("The update holds more data than the server announced.");
  if (total < expectation_.announcedSize) return refuse("The update is incomplete.");

  char head[kMaxHeader];
  // A package shorter than the largest header is read whole, and parseHeader decides whether that
  // is enough.
  size_t headLength = static_cast<size_t>(std::min<uint64_t>(total, kMaxHeader));
  if (!source.read(0, head, headLength)) return refuse("The update could not be read.");
  std::string detail;
  auto header = parseHeader(std::string_view(head, headLength), &detail);
  if (!header) return refuse("The update is damaged (" + detail + ").");
  if (header->signatureSize == 0) return refuse("The update is not signed.");
  if (header->signatureSize > minisign::kMaxSignatureBlock || header->payloadSize > kMaxPackageBytes)
    return refuse("The update is damaged (sizes out of range).");
  // The three parts must fill the file exactly. For example, a 64-byte header, a 1000-byte payload
  // and a 300-byte block need a total of 1364 bytes.
  uint64_t expected = header->headerSize + header->payloadSize + header->signatureSize;
  if (expected < total) return refuse("The update holds more data than its header declares.");
  if (expected > total) return refuse("The update is incomplete.");

  std::string block(static_cast<size_t>(header->signatureSize), '\0');
  // The signature block sits after the payload, at the end of the package.
  if (!source.read(header->headerSize + header->payloadSize, block.data(), block.size()))
    return refuse("The update could not be read.");
  auto signature = minisign::parseSignature(block, &detail);
  if (!signature) return refuse("The update's signature is damaged (" + detail + ").");
  // The key id is compared before the payload is read, so a package signed with another key costs
  // no hashing.
  if (signature->id != key_.id) return refuse("The update is signed with a key this game does not trust.");

  // Hash or collect the payload in bounded pieces.
  minisign::Hasher hasher;
  std::string whole;
  // A prehashed signature covers the payload's hash, so the payload is only streamed through the
  // hasher. Otherwise the signature covers the raw bytes, and the whole payload is held in memory.
  if (!signature->prehashed) whole.reserve(static_cast<size_t>(header->payloadSize));
  std::vector<char> piece(1 << 16);
  for (uint64_t done = 0; done < header->payloadSize;) {
    // The payload is read in pieces of at most 64 KiB; a 150000-byte payload is read as 65536,
    // 65536 and 18928 bytes.
    size_t length = static_cast<size_t>(std::min<uint64_t>(piece.size(), header->payloadSize - done));
    if (!source.read(header->headerSize + done, piece.data(), length)) return refuse("The update could not be read.");
    if (signature->prehashed)
      hasher.update(piece.data(), length);
    else
      whole.append(piece.data(), length);
    done += length;
  }
  std::string message;
  if (signature->prehashed) {
    auto hash = hasher.finish();
    message.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
  } else {
    message = std::move(whole);
  }
  if (!minisign::verify(*signature, key_, message)) return refuse("The update's signature is not valid.");

  // Only now is the comment trusted.
  auto metadata = parseMetadata(signature->trustedComment);
  // The trusted comment was covered by the minisign::verify call just above, so its application
  // and build can now be relied on.
  if (!metadata) return refuse("The update's signed description is missing or malformed.");
  if (metadata->application != expectation_.application)
    return refuse("The update is for another application (" + metadata->application + ").");
  // Both build rules hold together. With running build 7 and announced build 9, only a signed
  // build 9 is accepted; builds 8 and 10 are refused.
  if (metadata->build <= expectation_.runningBuild)
    return refuse("The update's build " + std::to_string(metadata->build) + " is not newer than this game's build " +
                  std::to_string(expectation_.runningBuild) + ".");
  if (metadata->build != expectation_.announcedBuild)
    return refuse("The update holds build " + std::to_string(metadata->build) + ", but the server announced build " +
                  std::to_string(expectation_.announcedBuild) + ".");
  UpdateVerdict verdict;
  verdict.accepted = true;
  verdict.build = metadata->build;
  // The caller learns where the payload starts and how long it is, so it can hand on the payload
  // without the header and signature.
  verdict.payloadOffset = header->headerSize;
  verdict.payloadSize = header->payloadSize;
  return verdict;
}

UpdateVerdict UpdateVerifier::verifyFile(const std::string& path) const {
  FileSource source(path);
  if (!source.opened()) return refuse("The update could not be read.");
  return verify(source);
}

UpdateVerdict UpdateVerifier::verifyBytes(std::string_view bytes) const {
  MemorySource source(bytes);
  return verify(source);
}

namespace {

const std::optional<minisign::PublicKey>& parsedBuiltInKey() {
  // A function-local static: the key text is parsed on the first call only, and that result is
  // reused afterwards.
  static const std::optional<minisign::PublicKey> key = minisign::parsePublicKey(kUpdatePublicKey);
  return key;
}

}  // namespace

const minisign::PublicKey& builtInUpdateKey() {
  // Without a built-in key: a key that verifies nothing.
  static const minisign::PublicKey none{};
  // When the built-in text did not parse, a value-initialised key is returned instead; callers
  // learn which case holds from hasBuiltInUpdateKey.
  return parsedBuiltInKey() ? *parsedBuiltInKey() : none;
}

bool hasBuiltInUpdateKey() { return parsedBuiltInKey().has_value(); }
