/*
 * Creates the entries readPayload hands over inside the folder given at construction, each only
 * where freshPlace finds the place free. beginFile, fileData and endFile come in that order for
 * one file at a time, sharing the open stream, its path and its mode; the mode is applied after
 * the file closes.
 */
#include "installer/PayloadFolder.h"

#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

PayloadFolder::PayloadFolder(fs::path folder) : folder_(std::move(folder)) {}

// Walks the path one step at a time without following links: every step but the last must already
// be a real folder, and the last must not exist. For bin/run, folder/bin must be a folder and
// folder/bin/run absent.
bool PayloadFolder::freshPlace(const std::string& relative, fs::path* place) const {
  fs::path path = folder_;
  fs::path within(relative);
  for (auto it = within.begin(); it != within.end(); ++it) {
    path /= *it;
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    bool last = std::next(it) == within.end();
    if (last) {
      if (status.type() != fs::file_type::not_found) return false;
    } else if (status.type() != fs::file_type::directory) {
      return false;
    }
  }
  *place = path;
  return true;
}

bool PayloadFolder::directory(const PayloadEntry& entry) {
  fs::path place;
  if (!freshPlace(entry.path, &place)) return false;
  std::error_code error;
  if (!fs::create_directory(place, error) || error) return false;
  // Applied after creation, which replaces the mode whatever the umask.
  fs::permissions(place, static_cast<fs::perms>(entry.mode), error);
  return !error;
}

bool PayloadFolder::link(const PayloadEntry& entry) {
  fs::path place;
  if (!freshPlace(entry.path, &place)) return false;
  std::error_code error;
  fs::create_symlink(entry.linkTarget, place, error);
  return !error;
}

bool PayloadFolder::beginFile(const PayloadEntry& entry) {
  // A file still open means endFile was skipped, so a second file is refused.
  if (file_.is_open()) return false;
  if (!freshPlace(entry.path, &filePath_)) return false;
  file_.open(filePath_, std::ios::binary | std::ios::out | std::ios::trunc);
  fileMode_ = entry.mode;
  return file_.is_open();
}

bool PayloadFolder::fileData(const void* bytes, size_t length) {
  file_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  bytesWritten_ += length;
  return static_cast<bool>(file_);
}

bool PayloadFolder::endFile() {
  file_.close();
  if (file_.fail()) return false;
  std::error_code error;
  fs::permissions(filePath_, static_cast<fs::perms>(fileMode_), error);
  return !error;
}
