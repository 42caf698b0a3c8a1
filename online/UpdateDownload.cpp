/*
 * Keeps a resumable download of the update file in a folder, backed by two binary registry values
 * under HKEY_LOCAL_MACHINE. The record holds the build, the name, the parts written and the total
 * parts. The progress value holds the build, a part count and the file's byte count. startDownload
 * weighs both against the file on the disk to refuse, to request the next part, or to report the
 * download ready to install. Each part is written with appendData and then recorded with
 * savePartCount, and verify checks the finished file against the signing key.
 */
#include "online/UpdateDownload.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "online/UpdateAnnouncement.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace {

constexpr const char* kRecordValue = "Update";
constexpr const char* kProgressValue = "UpdateBytes";

bool writeValue(const char* name, const uint8_t* data, size_t size) {
  HKEY key = nullptr;
  // Creates the key when it does not exist yet.
  if (plat::regCreateKey(HKEY_LOCAL_MACHINE, kUpdateRegistryKey, &key) != ERROR_SUCCESS) return false;
  bool ok = plat::regSetBinary(key, name, data, static_cast<DWORD>(size));
  plat::regCloseKey(key);
  return ok;
}

bool readValue(const char* name, std::vector<BYTE>* value) {
  HKEY key = nullptr;
  // Only opens the key, so a missing key reads as no value.
  if (plat::regOpenKey(HKEY_LOCAL_MACHINE, kUpdateRegistryKey, &key) != ERROR_SUCCESS) return false;
  bool ok = plat::regGetBinary(key, name, value);
  plat::regCloseKey(key);
  return ok;
}

// Closes a platform file on every path out.
struct FileCloser {
  plat::FileHandle file;
  ~FileCloser() {
    if (file) plat::closeFile(file);
  }
};

}  // namespace

bool UpdateDownload::setFolder(const std::string& devicePath) {
  folder_ = devicePath;
  // Succeeds when the folder was created or already exists.
  return plat::createDirectory(devicePath) || plat::fileExists(devicePath);
}

bool UpdateDownload::loadRecord() {
  std::vector<BYTE> value;
  bool found = readValue(kRecordValue, &value);
  // A missing value resets the record to its defaults.
  record_ = found ? UpdateRecord::decode(value.data(), value.size()) : UpdateRecord{};
  return found;
}

bool UpdateDownload::saveRecord() {
  auto bytes = record_.encode();
  return writeValue(kRecordValue, bytes.data(), bytes.size());
}

bool UpdateDownload::saveProgress(const UpdateProgress& progress) {
  auto bytes = progress.encode();
  return writeValue(kProgressValue, bytes.data(), bytes.size());
}

bool UpdateDownload::loadProgress(UpdateProgress* progress) {
  std::vector<BYTE> value;
  return readValue(kProgressValue, &value) && UpdateProgress::decode(value.data(), value.size(), progress);
}

bool UpdateDownload::savePartCount(uint32_t parts) {
  // The bytes first: they describe a file that is already on the disk.
  if (!saveProgress({record_.build, parts, fileSize()})) return false;
  record_.partsWritten = parts;
  return saveRecord();
}

bool UpdateDownload::saveTotalParts(uint32_t parts) {
  record_.totalParts = parts;
  return saveRecord();
}

std::string UpdateDownload::filePath() const { return folder_ + "\\" + record_.name(); }

std::string UpdateDownload::hostFilePath() const {
  // A name that fails the check gives an empty path, so fileSize reports 0 and cutFile fails.
  if (checkUpdateFileName(record_.name())) return {};
  return plat::mapDevicePath(filePath()).value_or(std::string());
}

bool UpdateDownload::fileExists() const {
  // A name from the registry is used only when it is a plain file name.
  return !checkUpdateFileName(record_.name()) && plat::fileExists(filePath());
}

uint64_t UpdateDownload::fileSize() const {
  std::string host = hostFilePath();
  std::error_code error;
  // The error-code overload reports a missing file as 0 instead of throwing.
  uint64_t size = host.empty() ? 0 : std::filesystem::file_size(host, error);
  return error ? 0 : size;
}

bool UpdateDownload::cutFile(uint64_t bytes) const {
  std::string host = hostFilePath();
  if (host.empty()) return false;
  std::error_code error;
  std::filesystem::resize_file(host, bytes, error);
  return !error;
}

UpdateDownload::Start UpdateDownload::startDownload(uint32_t build, const std::string& identifier,
                                                    const std::string& fileName) {
  (void)identifier;  // the caller sends the request with it
  Start start;
  loadRecord();
  // The server's name is used only as a plain name inside the folder.
  if (auto problem = checkUpdateFileName(fileName)) {
    start.action = Action::Refused;
    start.message = *problem;
    return start;
  }
  // Part 1 always goes into a file of its own.
  auto startOver = [&] {
    record_.setName(fileName);
    if (fileExists()) plat::deleteFile(filePath());
    record_.partsWritten = 0;
    saveProgress({build, 0, 0});
    saveRecord();
    start.action = Action::RequestPart;
    start.part = 1;
    return start;
  };

  if (record_.build != build) {
    // The old file is deleted under the old name, before startOver replaces the name.
    if (fileExists()) plat::deleteFile(filePath());
    record_.build = build;
    record_.totalParts = 0;  // a stale total would pass for a finished download
    return startOver();
  }
  // A total of 0 means the total is unknown, which is never complete.
  bool complete = record_.totalParts > 0 && record_.partsWritten == record_.totalParts;
  if (!fileExists()) return startOver();
  if (!complete) {
    // Cut the file back to the parts the registry knows of. A crash between
    // the byte count and the record leaves one more whole part, kept.
    UpdateProgress progress;
    uint32_t parts = record_.partsWritten;
    // With 3 parts recorded, progress saying 4 parts and 4096 bytes, and a file of 5000 bytes, the
    // file is cut to 4096 bytes and the record takes 4; progress saying 5 parts starts over.
    if (loadProgress(&progress) && progress.build == build &&
        (progress.parts == parts || progress.parts == parts + 1) && progress.bytes <= fileSize()) {
      if (!cutFile(progress.bytes)) return startOver();
      if (progress.parts != parts) {
        record_.partsWritten = progress.parts;
        saveRecord();
      }
    } else {
      return startOver();
    }
    // Adopting the extra part can finish the download.
    complete = record_.totalParts > 0 && record_.partsWritten == record_.totalParts;
    if (!complete) {
      start.action = Action::RequestPart;
      start.part = record_.partsWritten + 1;
      return start;
    }
  }
  // Reached only when the file exists and every announced part is recorded.
  start.action = Action::InstallNow;
  start.part = 0;
  return start;
}

bool UpdateDownload::appendData(const void* bytes, size_t length) {
  // A name that fails the check is never opened.
  if (checkUpdateFileName(record_.name())) return false;
  FileCloser file{plat::createFile(filePath(), plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS,
                                   plat::FILE_ATTRIBUTE_NORMAL)};
  if (!file.file) return false;
  if (plat::setFilePointer(file.file, 0, plat::FILE_END) == plat::INVALID_SET_FILE_POINTER) return false;
  DWORD size = plat::getFileSize(file.file);
  if (size == plat::INVALID_FILE_SIZE) return false;
  // Writes stop at expectedSize_: with 1000 expected, 900 on the disk and 300 given, only 100
  // bytes are written and the rest is dropped.
  uint64_t room = expectedSize_ > size ? expectedSize_ - size : 0;
  DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(length, room));
  DWORD written = 0;
  // When nothing is left to write, nothing is written, yet the file is still flushed and the call
  // succeeds.
  if (wanted > 0 && !plat::writeFile(file.file, bytes, wanted, &written)) return false;
  // On the disk before the registry says the part is there.
  return written == wanted && plat::flushFileBuffers(file.file);
}

UpdateVerdict UpdateDownload::verify(const minisign::PublicKey& key, const UpdateExpectation& expectation) const {
  std::string host = hostFilePath();
  if (host.empty() || !fileExists()) {
    UpdateVerdict verdict;
    verdict.message = "The update could not be read.";
    return verdict;
  }
  // The verifier reads the file through its host path.
  return UpdateVerifier(key, expectation).verifyFile(host);
}
