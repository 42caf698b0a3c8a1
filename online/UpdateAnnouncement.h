// What the login reply announces about the server's update, and the checks
// that keep a hostile server from steering the download: the file name must be
// a plain name in the download folder that cannot become an installer option,
// and size and part count must be sane before a single part is requested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct UpdateAnnouncement {
  uint32_t build = 0;
  std::string identifier;  // sent back in part requests
  std::string fileName;
  uint64_t size = 0;
  uint32_t parts = 0;
};

// The longest file name the resume record can hold.
constexpr size_t kMaxUpdateFileName = 259;
// The longest file identifier the game keeps.
constexpr size_t kMaxUpdateIdentifier = 99;

// Nothing when `name` is a plain file name; otherwise the message for the
// user. Refused: empty, longer than kMaxUpdateFileName, "." or "..", a "/" or
// "\" anywhere, a ":" (drive or stream), quotation marks, a leading "-",
// control characters.
std::optional<std::string> checkUpdateFileName(std::string_view name);

// Nothing when the announcement may be downloaded; otherwise the message.
// The build is compared elsewhere (an equal or older build is simply "no
// update"); here: the name, the identifier, size within the package cap and a
// part count between 1 and the size (every part carries at least one byte).
std::optional<std::string> checkUpdateAnnouncement(const UpdateAnnouncement& announcement);
