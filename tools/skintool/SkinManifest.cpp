/*
 * Parses the line-based manifest that lists a container's entries. Each line loses everything from
 * '#' on, is split into whitespace-separated fields, and must start with `version` or `entry`. The
 * version line must come before any entry, appear once and say 7. Each entry line needs exactly
 * six fields and is checked for name length, decimal position, a colour key RGB565 can reproduce,
 * and a name not used before. The first problem stops parsing and sets error to source:line:
 * reason.
 */
#include "tools/skintool/SkinManifest.h"

#include <charconv>
#include <limits>

namespace skintool {

namespace {

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t position = 0;
  while (position < line.size()) {
    // Carriage return counts as a separator, so CRLF files parse the same, and runs of separators
    // give no empty fields.
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t' || line[position] == '\r'))
      ++position;
    size_t start = position;
    while (position < line.size() && line[position] != ' ' && line[position] != '\t' && line[position] != '\r')
      ++position;
    if (position > start) fields.push_back(line.substr(start, position - start));
  }
  return fields;
}

bool parseInt32(std::string_view text, int32_t& value) {
  // from_chars does not accept a leading '+', so it is dropped first; trailing text or a value
  // outside int32 fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool parseColorKey(std::string_view text, uint32_t& key) {
  if (text == "none") {
    key = kNoColorKey;
    return true;
  }
  // Requires the 0x or 0X prefix and at least one character after it; a value wider than 32 bits
  // fails.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  text.remove_prefix(2);
  auto result = std::from_chars(text.data(), text.data() + text.size(), key, 16);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

bool isExpandedColorKey(uint32_t key) {
  if (key == kNoColorKey) return true;
  if (key & 0xFF000000) return false;
  uint32_t red = key & 0xFF, green = (key >> 8) & 0xFF, blue = (key >> 16) & 0xFF;
  // True only when the key survives packing into RGB565 unchanged. For example, 0x000000F8 passes,
  // but 0x000000FF fails because its red keeps low bits that packRgb565 drops.
  return (red & 0x07) == 0 && (green & 0x03) == 0 && (blue & 0x07) == 0;
}

std::optional<Manifest> parseManifest(std::string_view text, const std::string& source, std::string& error) {
  Manifest manifest;
  int lineNumber = 0;
  auto fail = [&](const std::string& reason) {
    error = source + ":" + std::to_string(lineNumber) + ": " + reason;
    return std::nullopt;
  };
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A '#' anywhere ends the line, so names and picture paths cannot contain one.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto fields = splitFields(line);
    if (fields.empty()) continue;

    if (fields[0] == "version") {
      int32_t version = 0;
      if (fields.size() != 2 || !parseInt32(fields[1], version)) return fail("expected `version <number>`");
      if (manifest.version != 0) return fail("second version line");
      if (version != 7) return fail("unsupported version " + std::string(fields[1]) + " (only 7 is built)");
      manifest.version = version;
    } else if (fields[0] == "entry") {
      if (manifest.version == 0) return fail("entry before the version line");
      if (fields.size() != 6) return fail("expected `entry <name> <picture.png> <x> <y> <colour-key>`");
      ManifestEntry entry;
      entry.name = fields[1];
      entry.picture = fields[2];
      entry.line = lineNumber;
      if (entry.name.size() > kMaxNameLength)
        return fail("name '" + entry.name + "' is longer than " + std::to_string(kMaxNameLength) + " bytes");
      if (!parseInt32(fields[3], entry.x) || !parseInt32(fields[4], entry.y))
        return fail("x and y must be decimal integers");
      if (!parseColorKey(fields[5], entry.colorKey)) return fail("colour key must be `none` or 0x00BBGGRR");
      if (!isExpandedColorKey(entry.colorKey))
        return fail("colour key " + std::string(fields[5]) +
                    " has bits RGB565 cannot keep (red/blue low 3, green low 2, top byte); no pixel would match it");
      // Duplicates are found by scanning the entries kept so far, and the message names the
      // earlier line.
      for (const auto& earlier : manifest.entries)
        if (earlier.name == entry.name)
          return fail("name '" + entry.name + "' already used on line " + std::to_string(earlier.line));
      manifest.entries.push_back(std::move(entry));
    } else {
      return fail("unknown keyword '" + std::string(fields[0]) + "'");
    }
  }
  if (manifest.version == 0) {
    lineNumber = 0;
    return fail("missing `version 7` line");
  }
  return manifest;
}

}  // namespace skintool
