/*
 * Turns the update download's decisions into actions. startDownload maps the download's start
 * action to a Started result and sends a part request only when a part is needed. install checks
 * the finished package against the trusted key and the announced build and size before launching
 * the installer from the program's directory. Both clear message_ first, so message() reports only
 * the latest failure.
 */
#include "game/screens/WndIUpdate.h"

#include <filesystem>
#include <system_error>

#include "online/G2NetClient.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/resources.h"

namespace {

constexpr const char* kNoInstaller = "The installer could not be started.";

}  // namespace

WndIUpdate::WndIUpdate(PimElement* owner, const minisign::PublicKey* key, uint32_t runningBuild)
    : WndCompositor(1, owner), key_(key), runningBuild_(runningBuild) {}

WndIUpdate::~WndIUpdate() = default;

WndIUpdate::Started WndIUpdate::startDownload(G2NetClient& client, uint32_t build, const std::string& identifier,
                                              const std::string& fileName) {
  message_.clear();
  UpdateDownload::Start start = download_.startDownload(build, identifier, fileName);
  switch (start.action) {
    case UpdateDownload::Action::Refused:
      message_ = start.message;
      return Started::Refused;
    case UpdateDownload::Action::InstallNow:
      return Started::Complete;
    case UpdateDownload::Action::RequestPart:
      break;
  }
  client.requestFilePart(identifier.c_str(), start.part);
  return Started::Requested;
}

bool WndIUpdate::install() {
  message_.clear();
  installer_ = 0;
  // Without a key nothing is verified and nothing is installed.
  if (!key_) {
    message_ = kNoKeyText;
    return false;
  }
  UpdateExpectation expectation;
  expectation.runningBuild = runningBuild_;
  expectation.announcedBuild = download_.record().build;
  expectation.announcedSize = download_.expectedSize();
  UpdateVerdict verdict = download_.verify(*key_, expectation);
  if (!verdict.accepted) {
    message_ = verdict.message;
    // Never offered again as finished: the next check starts over.
    plat::deleteFile(download_.filePath());
    download_.savePartCount(0);
    return false;
  }
  // The path is absolute, so it can never read as an option, and it is one
  // argument: no shell and no quoting stand between it and the installer.
  std::error_code error;
  // The error_code overload reports a failure through `error` instead of throwing.
  std::string package = std::filesystem::absolute(download_.hostFilePath(), error).string();
  if (error || package.empty()) {
    message_ = "The update could not be read.";
    return false;
  }
  // The installer is looked for beside the running module, and the absolute package path is its
  // single argument; a process id of 0 means it did not start.
  std::string installer = plat::moduleDirectory() + "/" + kInstallerName;
  installer_ = plat::createProcess(installer, {package});
  if (installer_ == 0) {
    message_ = kNoInstaller;
    return false;
  }
  return true;
}
