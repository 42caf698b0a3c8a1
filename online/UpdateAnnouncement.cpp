/*
 * Validates what the server announces before any download starts. The file-name check refuses
 * anything that could leave the download folder or be read as an option. The announcement check
 * combines that with limits on the identifier, the size and the part count. Each function returns
 * the user's message for the first problem it finds, or nothing.
 */
#include "online/UpdateAnnouncement.h"

#include "online/UpdatePackage.h"

std::optional<std::string> checkUpdateFileName(std::string_view name) {
  if (name.empty()) return "The server offered an update without a file name.";
  if (name.size() > kMaxUpdateFileName) return "The update's file name is too long.";
  if (name == "." || name == "..") return "The update's file name is not a file name.";
  for (unsigned char c : name) {
    // Bytes are compared unsigned, so bytes above 0x7F such as UTF-8 pass, and only bytes below
    // 0x20 and 0x7F are refused.
    if (c < 0x20 || c == 0x7F) return "The update's file name holds control characters.";
    if (c == '/' || c == '\\' || c == ':') return "The update's file name names a folder.";
    if (c == '"' || c == '\'') return "The update's file name holds quotation marks.";
  }
  // Any "..", even inside a name such as "a..b", is refused.
  if (name.find("..") != std::string_view::npos) return "The update's file name holds \"..\".";
  if (name.front() == '-') return "The update's file name begins with \"-\".";
  return std::nullopt;
}

std::optional<std::string> checkUpdateAnnouncement(const UpdateAnnouncement& announcement) {
  if (auto problem = checkUpdateFileName(announcement.fileName)) return problem;
  if (announcement.identifier.empty() || announcement.identifier.size() > kMaxUpdateIdentifier)
    return "The server's update identifier is not usable.";
  for (unsigned char c : announcement.identifier)
    if (c < 0x20 || c == 0x7F) return "The server's update identifier is not usable.";
  if (announcement.size == 0) return "The server announced an empty update.";
  if (announcement.size > update_package::kMaxPackageBytes)
    return "The announced update is larger than 256 MiB.";
  // With a size of 10 bytes, 10 parts pass and 11 fail, because each part would then be left
  // without a byte.
  if (announcement.parts == 0 || announcement.parts > announcement.size)
    return "The announced number of update parts is not possible.";
  return std::nullopt;
}
