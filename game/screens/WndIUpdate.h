// WndIUpdate: the update object of the options screen's update check. It owns
// the download folder, the file being written and its resume record, asks the
// net client for the parts, and hands a package whose signature it has checked
// to the installer. Made as a screen of the design size but never shown.
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/WndCompositor.h"
#include "online/UpdateDownload.h"

class G2NetClient;

class WndIUpdate : public WndCompositor {
public:
  // The installer lies beside the game.
  static constexpr const char* kInstallerName = "saltrun-install";
  // The handheld's "\Temp": the cache folder on this platform.
  static constexpr const char* kFolder = "\\Temp";
  // Why a build without a trusted key takes no update.
  static constexpr const char* kNoKeyText = "This build of Saltrun trusts no update key: updates are refused.";

  // `key` may be null: the build trusts no key, and install refuses.
  WndIUpdate(PimElement* owner, const minisign::PublicKey* key, uint32_t runningBuild);
  ~WndIUpdate() override;

  bool setFolder(const std::string& devicePath) { return download_.setFolder(devicePath); }
  void setExpectedSize(uint64_t bytes) { download_.setExpectedSize(bytes); }
  bool loadRecord() { return download_.loadRecord(); }
  bool saveRecord() { return download_.saveRecord(); }
  bool savePartCount(uint32_t parts) { return download_.savePartCount(parts); }
  bool saveTotalParts(uint32_t parts) { return download_.saveTotalParts(parts); }
  bool appendData(const void* bytes, size_t length) { return download_.appendData(bytes, length); }

  enum class Started {
    Requested,  // a part was asked for: the download goes on
    Complete,   // this build lies downloaded already: install it
    Refused,    // the server's file name is no plain name: message()
  };
  // Resumes, starts over or finds the build downloaded already; sends the
  // part request itself.
  Started startDownload(G2NetClient& client, uint32_t build, const std::string& identifier,
                        const std::string& fileName);

  // Checks the finished package against the trusted key and what the server
  // announced, then starts the installer with the package's full path as its
  // one argument. False with message() when refused or not started; a
  // refused package is deleted so that a later check fetches it afresh.
  bool install();
  // Why the last startDownload or install failed, for the user.
  const std::string& message() const { return message_; }
  // The installer's process id after a successful install.
  DWORD installerProcess() const { return installer_; }

  UpdateDownload& download() { return download_; }
  uint32_t partsWritten() const { return download_.record().partsWritten; }

private:
  UpdateDownload download_;
  const minisign::PublicKey* key_;
  uint32_t runningBuild_;
  std::string message_;
  DWORD installer_ = 0;
};
