// The update package: one file holding the payload the installer unpacks and
// a minisign signature block over it, whose trusted comment names the
// application and the build ("app=saltrun build=32"). Layout:
//
//   "SALTRUN-UPDATE 1\n"
//   "payload-size: <N>\n"
//   "signature-size: <K>\n"
//   "\n"
//   <N payload bytes>
//   <K bytes: a minisign signature block over the payload>
//
// Numbers are plain decimal. Nothing may follow the signature block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update_package {

constexpr std::string_view kMagic = "SALTRUN-UPDATE 1\n";
constexpr std::string_view kPayloadField = "payload-size: ";
constexpr std::string_view kSignatureField = "signature-size: ";
// The longest header the format allows: both numbers at 20 digits.
constexpr size_t kMaxHeader = 128;
// No update is anywhere near this; a larger announcement is a hostile server.
constexpr uint64_t kMaxPackageBytes = uint64_t{256} << 20;

struct Header {
  uint64_t headerSize = 0;
  uint64_t payloadSize = 0;
  uint64_t signatureSize = 0;
};

// Reads the header from the first bytes of a package (as many as there are,
// up to kMaxHeader). Nothing when they are not a header; `error` says why.
std::optional<Header> parseHeader(std::string_view bytes, std::string* error);
std::string formatHeader(uint64_t payloadSize, uint64_t signatureSize);

// The signed metadata carried in the trusted comment.
struct Metadata {
  std::string application;
  uint32_t build = 0;
};
// "app=<name> build=<decimal>", fields separated by blanks or tabs, in any
// order, other fields ignored; each of the two exactly once.
std::optional<Metadata> parseMetadata(std::string_view trustedComment);
std::string formatMetadata(const Metadata& metadata);

}  // namespace update_package
