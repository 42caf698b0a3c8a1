// Any bytes as an update package: the header, signature block and metadata
// parsers and the whole verification must neither crash nor read outside
// the input. The first byte picks what the game would expect.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/Minisign.h"
#include "online/UpdatePackage.h"
#include "online/UpdateVerifier.h"

namespace {

// The TEST key of tests/online/keys (a default build trusts no key at all,
// which would leave the signature check unexercised).
const minisign::PublicKey& testKey() {
  static const minisign::PublicKey key =
      minisign::parsePublicKey("RWQFKDZUIFVUd5r2Fcs/bzwEcGCsBtl1CMCmtGQImTk0H+rr2wsXi7hB").value_or(minisign::PublicKey{});
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  update_package::parseHeader(bytes, &error);
  if (auto signature = minisign::parseSignature(bytes, &error)) update_package::parseMetadata(signature->trustedComment);
  minisign::parsePublicKey(bytes);
  update_package::parseMetadata(bytes);

  UpdateExpectation expectation;
  expectation.runningBuild = 31;
  expectation.announcedBuild = 32;
  // Mostly the true size; sometimes one off, as a lying server would say.
  expectation.announcedSize = size + (size > 0 && data[0] == 'x' ? 1 : 0);
  UpdateVerifier(testKey(), expectation).verifyBytes(bytes);
  return 0;
}
