// The update file being downloaded: where it goes, how far it got, and the
// resume record that lets a later check continue it. The update session
// drives it; it sends nothing itself but says which part to
// request.
//
// Crash safety: a part is appended and flushed, then the byte count
// ("UpdateBytes"), then the record ("Update"). On resume the file is cut back
// to the bytes of the parts the registry knows, so a part is never appended
// twice whatever moment the game was killed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "online/Minisign.h"
#include "online/UpdateRecord.h"
#include "online/UpdateVerifier.h"

class UpdateDownload {
public:
  // The record starts zeroed; loadRecord reads the stored one.
  UpdateDownload() = default;

  // A handheld path ("\Temp"); the folder is created when missing.
  bool setFolder(const std::string& devicePath);
  void setExpectedSize(uint64_t bytes) { expectedSize_ = bytes; }
  uint64_t expectedSize() const { return expectedSize_; }

  bool loadRecord();
  bool saveRecord();
  // Store the field and save; savePartCount first records the file's size.
  bool savePartCount(uint32_t parts);
  bool saveTotalParts(uint32_t parts);

  enum class Action {
    RequestPart,  // ask the server for `part`
    InstallNow,   // this build was downloaded completely before
    Refused,      // the file name is not a plain name: `message`
  };
  struct Start {
    Action action = Action::RequestPart;
    uint32_t part = 1;
    std::string message;
  };
  // Resumes, installs at once or starts over for the server's build.
  Start startDownload(uint32_t build, const std::string& identifier, const std::string& fileName);

  // Appends min(length, expected size - file size) bytes and flushes them to
  // the disk; true when all of those were written.
  bool appendData(const void* bytes, size_t length);

  // Whether the finished file may go to the installer.
  UpdateVerdict verify(const minisign::PublicKey& key, const UpdateExpectation& expectation) const;

  const UpdateRecord& record() const { return record_; }
  const std::string& folder() const { return folder_; }
  // The download's handheld path: folder "\" name.
  std::string filePath() const;
  // The host path of filePath, empty when refused.
  std::string hostFilePath() const;

private:
  bool fileExists() const;
  uint64_t fileSize() const;
  bool cutFile(uint64_t bytes) const;
  bool saveProgress(const UpdateProgress& progress);
  bool loadProgress(UpdateProgress* progress);

  std::string folder_;
  uint64_t expectedSize_ = 0;
  UpdateRecord record_;
};
