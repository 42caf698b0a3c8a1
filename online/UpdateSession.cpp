/*
 * Runs one update check with the user. It builds a network client and an UpdateProtocol, logs in,
 * and waits in the view's box while the client's callbacks feed server messages through the
 * protocol. It then shows the outcome, offers the update, downloads it and hands the verified
 * package to the installer. The static listening_ pointer lets the silence-timer callback find the
 * session while waitForServer blocks in a box. Outcomes other than declining mobile data and
 * starting the installer end in endConversation, which drops the client, download and protocol and
 * finishes the view unless it is closing.
 */
#include "online/UpdateSession.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "net/NetError.h"
#include "net/NetMessage.h"
#include "online/G2NetClient.h"
#include "online/ServerOverride.h"
#include "online/UpdateDownload.h"
#include "online/UpdateProtocol.h"
#include "online/UpdateView.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "shell/PimApp.h"

namespace {

// The string table's texts of the conversation.
constexpr unsigned kConnectingString = 5;
constexpr unsigned kNoConnectionString = 8;
constexpr unsigned kDisconnectingString = 9;
constexpr unsigned kServerErrorString = 32;
constexpr unsigned kNoUpdateString = 35;

constexpr const char* kNoInstaller = "The installer could not be started.";

UpdateTexts updateTexts() {
  UpdateTexts texts;
  texts.connected = plat::loadString(7);
  texts.serverError = plat::loadString(kServerErrorString);
  texts.complete = plat::loadString(33);
  texts.progress = plat::loadString(34);
  texts.offer = plat::loadString(20);
  return texts;
}

// The server's 8-bit text as UTF-8; control characters other than line
// breaks would only garble the box.
std::string serverTextForUser(const std::string& latin1) {
  std::string text;
  for (unsigned char c : latin1) {
    // Control bytes other than newlines become spaces. Each byte from 0x80 up becomes a two-byte
    // UTF-8 sequence, so 0xE9 becomes C3 A9.
    if (c < 0x20 && c != '\n') {
      text.push_back(' ');
    } else if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

// These results count as a lost connection: the three network error codes, silence, and replies
// that never advance.
bool lostConnection(int32_t result) {
  switch (result) {
    case kUpdateLost2:
    case kUpdateLost11:
    case kUpdateLost12:
    case kUpdateSilent:
    case kUpdateNoProgress:
      return true;
    default:
      return false;
  }
}

}  // namespace

UpdateSession* UpdateSession::listening_ = nullptr;

UpdateSession::UpdateSession(ClientFactory makeClient) : makeClient_(std::move(makeClient)) {
  if (!makeClient_) {
    // Without a factory the real client is created; a caller may supply its own factory.
    makeClient_ = [](INetListener* listener) { return G2NetClient::create(listener); };
  }
}

UpdateSession::~UpdateSession() {
  // The static pointer is cleared only if it refers to this session, so silenceCheck does not
  // reach a destroyed session through it.
  if (listening_ == this) {
    listening_ = nullptr;
  }
  dropClient();
}

uint32_t UpdateSession::ownBuild() {
  uint64_t build = 0;
  for (char c : plat::loadString(3)) {
    // Digits are read until the first non-digit, or until one more digit could exceed 32 bits;
    // "32a" gives 32 and an empty string gives 0.
    if (c < '0' || c > '9' || build > UINT32_MAX / 10) {
      break;
    }
    build = build * 10 + static_cast<uint64_t>(c - '0');
  }
  return static_cast<uint32_t>(build);
}

// With no view attached, the session counts as closing, so the steps after a wait stop.
bool UpdateSession::closing() const { return !view_ || view_->closing(); }

void UpdateSession::dropClient() {
  if (client_) {
    client_->close(false);
    client_.reset();
  }
}

void UpdateSession::endConversation() {
  close();
  if (!closing()) {
    view_->done();
  }
}

void UpdateSession::close() {
  dropClient();
  download_.reset();
  protocol_.reset();
}

void UpdateSession::pump() {
  if (client_) {
    client_->processPackage();
  }
}

bool UpdateSession::run(UpdateView& view, const NetClientParams& connection, const minisign::PublicKey* key) {
  view_ = &view;
  key_ = key;
  refusal_.clear();
  // Detach clears view_ on every return from run, so later network callbacks find no view and
  // applyStep ignores them.
  struct Detach {
    UpdateSession* session;
    ~Detach() { session->view_ = nullptr; }
  } detach{this};

  // A fresh client for every check.
  dropClient();
  client_ = makeClient_(this);
  protocol_ = std::make_unique<UpdateProtocol>(ownBuild(), updateTexts());
  NetClientParams params = connection;
  // An environment variable can redirect the connection; an override that does not parse keeps the
  // given parameters.
  if (const char* server = std::getenv(kServerOverrideVariable)) {
    params = overrideServer(params, server).value_or(params);
  }
  client_->open(params);
  client_->setListener(this);

  if (client_->getNetworkType() == kCellular && !view.askToConnect()) {
    // Data may cost money here and the user said no: the client is left to
    // the next check.
    protocol_.reset();
    view.done();
    return false;
  }

  if (!UpdateProtocol::login(*client_)) {
    dropClient();
    bool retry = view.offerRetry(plat::loadString(kNoConnectionString), true);
    endConversation();
    // A retry is reported only when the user chose it and the view is still open.
    return retry && !closing();
  }

  int32_t result = waitForServer(plat::loadString(kConnectingString), true, false);
  if (closing()) {
    endConversation();
    return false;
  }
  // This is checked before the switch, so a silent or stalled server gets the no-connection retry
  // offer.
  if (lostConnection(result)) {
    dropClient();
    bool retry = view.offerRetry(plat::loadString(kNoConnectionString), false);
    endConversation();
    return retry && !closing();
  }
  switch (result) {
    case kUpdateNone:
      // Even when there is no update, the server's text is fetched and may be shown before the
      // no-update box.
      serverTextExchange();
      dropClient();
      if (!closing()) {
        view.tell(plat::loadString(kNoUpdateString), UpdateView::Box::Conversation);
      }
      break;
    case kUpdateAvailable:
      return offerUpdate();
    case kUpdateRefused:
    case kUpdateServerFailed:
      dropClient();
      view.tell(result == kUpdateRefused ? refusal_ : plat::loadString(kServerErrorString),
                UpdateView::Box::Conversation);
      break;
    default:  // CANCEL
      break;
  }
  endConversation();
  return false;
}

void UpdateSession::serverTextExchange() {
  if (!client_) {
    return;
  }
  // The reply ends the wait with kUpdateServerText or kUpdateNoServerText through onServerText.
  client_->requestServerMessage(1);
  int32_t result = waitForServer(plat::loadString(kConnectingString), true, true);
  if (closing()) {
    return;
  }
  if (result == kUpdateCancel || lostConnection(result)) {
    dropClient();
  } else if (result == kUpdateServerFailed) {
    dropClient();
    view_->tell(plat::loadString(kServerErrorString), UpdateView::Box::Conversation);
  } else if (result == kUpdateServerText) {
    view_->tell(serverTextForUser(protocol_->serverText()), UpdateView::Box::ServerText);
  }
}

bool UpdateSession::offerUpdate() {
  UpdateView& view = *view_;
  serverTextExchange();
  if (!client_ || closing()) {
    endConversation();
    return false;
  }
  // The key is checked before the offer, so the user is not asked to download a package that
  // cannot be verified.
  if (!key_) {
    dropClient();
    view.tell(kNoKeyText, UpdateView::Box::Conversation);
    endConversation();
    return false;
  }
  if (!view.offer(protocol_->offerText()) || closing()) {
    endConversation();
    return false;
  }

  const UpdateAnnouncement& announced = protocol_->announcement();
  download_ = std::make_unique<UpdateDownload>();
  download_->setFolder(kFolder);
  download_->setExpectedSize(announced.size);
  int32_t result = kUpdateAvailable;
  UpdateDownload::Start start = download_->startDownload(announced.build, announced.identifier, announced.fileName);
  switch (start.action) {
    case UpdateDownload::Action::Refused:
      refusal_ = start.message;
      result = kUpdateRefused;
      break;
    case UpdateDownload::Action::InstallNow:
      break;  // downloaded on an earlier run: straight to the installer
    case UpdateDownload::Action::RequestPart:
      client_->requestFilePart(announced.identifier.c_str(), start.part);
      // The protocol then accepts only partsWritten + 1 as the next part, so parts already on disk
      // are not appended again.
      protocol_->setLastPart(download_->record().partsWritten);
      // kUpdateAvailable from this wait means the last announced part was written.
      result = waitForServer(kDownloadingText, false, false);
      break;
  }
  if (closing()) {
    endConversation();
    return false;
  }
  if (result == kUpdateAvailable) {
    if (install()) {
      dropClient();
      download_.reset();
      protocol_.reset();
      view.quitForInstaller();
      return false;
    }
    // A failed install reuses the refusal path; install has already set refusal_.
    result = kUpdateRefused;
  }
  if (result == kUpdateRefused) {
    dropClient();
    view.tell(refusal_, UpdateView::Box::Conversation);
  } else if (lostConnection(result)) {
    dropClient();
    view.tell(plat::loadString(kDisconnectingString), UpdateView::Box::Conversation);
  } else if (result == kUpdateWriteFailed) {
    dropClient();
    view.tell(kWriteFailedText, UpdateView::Box::Conversation);
  } else if (result == kUpdateServerFailed) {
    dropClient();
    view.tell(plat::loadString(kServerErrorString), UpdateView::Box::Conversation);
  }
  endConversation();
  return false;
}

bool UpdateSession::install() {
  installer_ = 0;
  if (!key_) {
    refusal_ = kNoKeyText;
    return false;
  }
  UpdateExpectation expectation;
  expectation.runningBuild = ownBuild();
  expectation.announcedBuild = download_->record().build;
  expectation.announcedSize = download_->expectedSize();
  UpdateVerdict verdict = download_->verify(*key_, expectation);
  if (!verdict.accepted) {
    refusal_ = verdict.message;
    // Never offered again as finished: the next check starts over.
    plat::deleteFile(download_->filePath());
    // Resetting the part count to 0 makes the saved record match the deleted file.
    download_->savePartCount(0);
    return false;
  }
  // The path is absolute, so it can never read as an option, and it is one
  // argument: no shell and no quoting stand between it and the installer.
  std::error_code error;
  // An empty host path (a refused name) or a failed conversion stops here with a generic message.
  std::string package = std::filesystem::absolute(download_->hostFilePath(), error).string();
  if (error || package.empty()) {
    refusal_ = "The update could not be read.";
    return false;
  }
  std::string installer = plat::moduleDirectory() + "/" + kInstallerName;
  // installer_ holds the process handle, and 0 means the process could not be started. install
  // resets it to 0 on entry, so a failed attempt leaves no old value.
  installer_ = plat::createProcess(installer, {package});
  if (installer_ == 0) {
    refusal_ = kNoInstaller;
    return false;
  }
  return true;
}

int32_t UpdateSession::waitForServer(const std::string& text, bool progress, bool serverTextBox) {
  PimApp* app = pimApp();
  lastHeard_ = plat::nowMs();
  repliesWithoutProgress_ = 0;
  // listening_ and the timer exist only for the length of the blocking wait; afterwards the timer
  // is killed first and the pointer cleared second.
  listening_ = this;
  if (app) {
    app->setAppTimer(kSilenceTimer, kSilenceCheckMs, silenceCheck);
  }
  int32_t result =
      view_->wait(text, progress, serverTextBox ? UpdateView::Box::ServerText : UpdateView::Box::Conversation);
  if (app) {
    app->killAppTimer(kSilenceTimer);
  }
  listening_ = nullptr;
  return result;
}

void UpdateSession::silenceCheck(PimApp*, uint32_t, uint32_t) {
  UpdateSession* self = listening_;
  // The wait ends with kUpdateSilent once kSilenceMs has passed since the last message or error;
  // both callbacks refresh lastHeard_.
  if (self && self->view_ && self->view_->waiting() && plat::nowMs() - self->lastHeard_ >= kSilenceMs) {
    self->view_->endWait(kUpdateSilent);
  }
}

void UpdateSession::applyStep(const UpdateStep& step) {
  // Only a box that waits for the server listens; a late package finds none.
  if (!view_ || !view_->waiting()) {
    return;
  }
  if (!step.text.empty()) {
    view_->progress(step.text);
  }
  int32_t result = step.endResult;
  // writeFailed wins over serverFailed, which wins over the step's own result; refusal_ is taken
  // only when the refusal itself is the result.
  if (step.writeFailed) {
    result = kUpdateWriteFailed;
  } else if (step.serverFailed) {
    result = kUpdateServerFailed;
  } else if (result == kUpdateRefused) {
    refusal_ = step.refusal;
  }
  if (result == 0) {
    return;
  }
  // The pause blocks this thread before the box ends, so the completion text stays visible.
  if (step.pauseFirst) {
    plat::sleep(kCompletePauseMs);
  }
  view_->endWait(result);
}

bool UpdateSession::onNetMessage(PimNetClient*, NetMessage* message) {
  // Any message, even one that changes nothing, resets the silence clock; the no-progress counter
  // below catches a server that keeps talking without advancing.
  lastHeard_ = plat::nowMs();
  if (!message || !protocol_ || !client_) {
    return true;
  }
  const uint32_t partsBefore = protocol_->lastPart();
  UpdateStep step = protocol_->onMessage(*client_, download_.get(), *message);
  // A reply counts as progress when it ends the wait, flags a failure or advances lastPart. After
  // kMaxRepliesWithoutProgress replies in a row that do none of these, the wait ends as
  // kUpdateNoProgress and that step is not applied.
  const bool moved = step.endResult != 0 || step.writeFailed || step.serverFailed || protocol_->lastPart() != partsBefore;
  if (moved) {
    repliesWithoutProgress_ = 0;
  } else if (view_ && view_->waiting() && ++repliesWithoutProgress_ >= kMaxRepliesWithoutProgress) {
    view_->endWait(kUpdateNoProgress);
    return true;
  }
  applyStep(step);
  return true;
}

bool UpdateSession::onNetError(PimNetClient*, NetError* error) {
  lastHeard_ = plat::nowMs();
  if (error && protocol_) {
    applyStep(protocol_->onError(*error));
  }
  return true;
}

bool UpdateSession::onNetInformation(PimNetClient*, NetInformation*) { return true; }
