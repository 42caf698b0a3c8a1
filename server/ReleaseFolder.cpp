/*
 * Picks the package to offer from a folder. Refresh scans the folder's regular files and keeps the
 * one with the highest trailing build number, taking the newest modification time among equal
 * builds. It caches that file in current_ with its part count and identifier. Current and ReadPart
 * run the first scan themselves and otherwise serve the cached choice. A new scan only happens
 * when the folder's own modification time differs from the one seen last.
 */
#include "server/ReleaseFolder.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// A part size of zero becomes 1, so the part count below never divides by zero.
ReleaseFolder::ReleaseFolder(std::string folder, uint32_t partSize)
    : folder_(std::move(folder)), partSize_(partSize ? partSize : 1) {}

namespace {

// Walks back from the last digit to the start of its run, so "pack-7-1204.zip" gives 1204; runs
// longer than 9 digits are refused, which keeps the value within a uint32_t.
bool buildOf(const std::string& name, uint32_t* build) {
  size_t end = name.find_last_of("0123456789");
  if (end == std::string::npos) return false;
  size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (end - start + 1 > 9) return false;
  *build = static_cast<uint32_t>(std::stoul(name.substr(start, end - start + 1)));
  return true;
}

}  // namespace

void ReleaseFolder::Refresh() {
  looked_ = true;
  std::error_code error;
  auto stamp = fs::last_write_time(folder_, error);
  // A folder that cannot be read stamps as -2, unlike the initial -1, so the first failure still
  // clears the package and later failures return at once.
  int64_t at = error ? -2 : static_cast<int64_t>(stamp.time_since_epoch().count());
  if (at == scannedAt_) return;
  scannedAt_ = at;
  have_ = false;
  if (error) return;
  fs::file_time_type bestTime{};
  // With an error the iterator starts at its end and the loop does not run.
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    std::error_code entryError;
    if (!entry.is_regular_file(entryError)) continue;
    std::string name = entry.path().filename().string();
    uint32_t build = 0;
    // The game keeps at most 259 characters of the name.
    if (name.empty() || name[0] == '.' || name.size() > 259 || !buildOf(name, &build)) continue;
    auto time = entry.last_write_time(entryError);
    // A file with the same build and the same time as the kept one does not replace it, so the
    // first one seen stays.
    if (have_ && (build < current_.build || (build == current_.build && time <= bestTime))) continue;
    Package package;
    package.build = build;
    package.name = name;
    package.size = entry.file_size(entryError);
    if (entryError) continue;
    package.parts = static_cast<uint32_t>((package.size + partSize_ - 1) / partSize_);
    package.path = entry.path().string();
    package.identifier = std::to_string(build) + "-" + std::to_string(package.size);
    current_ = package;
    bestTime = time;
    have_ = true;
  }
}

bool ReleaseFolder::Current(Package* package) {
  if (!looked_) Refresh();
  if (!have_) return false;
  *package = current_;
  return true;
}

bool ReleaseFolder::ReadPart(const std::string& identifier, uint32_t k, std::string* bytes) {
  if (!looked_) Refresh();
  if (!have_ || identifier != current_.identifier || k < 1 || k > current_.parts) return false;
  std::ifstream file(current_.path, std::ios::binary);
  if (!file) return false;
  // For k = 3 of a 4000-byte file in parts of 1536, the offset is 3072 and the length min(1536,
  // 928) = 928.
  uint64_t offset = uint64_t{k - 1} * partSize_;
  uint64_t length = std::min<uint64_t>(partSize_, current_.size - offset);
  bytes->resize(length);
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(bytes->data(), static_cast<std::streamsize>(length));
  // A file that became shorter since the scan yields fewer bytes and so false.
  return static_cast<uint64_t>(file.gcount()) == length;
}
