/*
 * Parses and writes the text header of an update package and the "app=… build=…" metadata carried
 * in its signed comment. parseHeader checks the magic, then reads the two size fields in a fixed
 * order with readField, which relies on parseDecimal for strict digits. formatHeader and
 * formatMetadata produce the same shapes the parsers accept.
 */
#include "online/UpdatePackage.h"

#include <vector>

namespace update_package {
namespace {

// Strict decimal: 1 to 20 digits, no sign, no overflow.
bool parseDecimal(std::string_view text, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checked before multiplying: result * 10 + digit exceeds UINT64_MAX exactly when result >
    // (UINT64_MAX - digit) / 10, so a 20-digit value above the maximum is refused instead of
    // wrapping.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

// Reads "<field><decimal>\n" at `at`; advances past it.
bool readField(std::string_view bytes, size_t* at, std::string_view field, uint64_t* value) {
  // The field name must sit exactly at `at`, and the number runs to the next newline; a missing
  // newline or any non-digit fails the whole header.
  if (bytes.substr(*at, field.size()) != field) return false;
  size_t start = *at + field.size();
  size_t end = bytes.find('\n', start);
  if (end == std::string_view::npos) return false;
  if (!parseDecimal(bytes.substr(start, end - start), value)) return false;
  *at = end + 1;
  return true;
}

}  // namespace

std::optional<Header> parseHeader(std::string_view bytes, std::string* error) {
  // Only the first kMaxHeader bytes are looked at, so the newline searches never scan past that
  // bound into the payload.
  bytes = bytes.substr(0, kMaxHeader);
  if (!bytes.starts_with(kMagic)) {
    *error = "not an update package";
    return std::nullopt;
  }
  size_t at = kMagic.size();
  Header header;
  if (!readField(bytes, &at, kPayloadField, &header.payloadSize) ||
      !readField(bytes, &at, kSignatureField, &header.signatureSize) || bytes.substr(at, 1) != "\n") {
    *error = "package header malformed";
    return std::nullopt;
  }
  // The header ends with an empty line, and headerSize counts it. With sizes 5 and 9 it is 17
  // magic bytes + 16 + 18 + 1 = 52, the offset of the first payload byte.
  header.headerSize = at + 1;
  return header;
}

std::string formatHeader(uint64_t payloadSize, uint64_t signatureSize) {
  return std::string(kMagic) + std::string(kPayloadField) + std::to_string(payloadSize) + "\n" +
         std::string(kSignatureField) + std::to_string(signatureSize) + "\n\n";
}

std::optional<Metadata> parseMetadata(std::string_view comment) {
  Metadata metadata;
  bool haveApp = false, haveBuild = false;
  size_t at = 0;
  while (at < comment.size()) {
    size_t end = comment.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = comment.size();
    std::string_view token = comment.substr(at, end - at);
    // Consecutive blanks give empty tokens, which match neither field and are skipped.
    at = end + 1;
    if (token.starts_with("app=")) {
      if (haveApp) return std::nullopt;
      haveApp = true;
      metadata.application = token.substr(4);
    } else if (token.starts_with("build=")) {
      uint64_t build = 0;
      // A repeated field, a non-decimal build or one above UINT32_MAX rejects the metadata
      // outright rather than picking one value.
      if (haveBuild || !parseDecimal(token.substr(6), &build) || build > UINT32_MAX) return std::nullopt;
      haveBuild = true;
      metadata.build = static_cast<uint32_t>(build);
    }
  }
  if (!haveApp || !haveBuild || metadata.application.empty()) return std::nullopt;
  return metadata;
}

std::string formatMetadata(const Metadata& metadata) {
  return "app=" + metadata.application + " build=" + std::to_string(metadata.build);
}

}  // namespace update_package
