// UpdateSession: the game's update check from the first connection to the
// installer. It owns the net client, the update protocol and the download,
// hears the client as its listener and runs the conversation step by step;
// a screen only shows what it is told through UpdateView and answers the
// user's buttons.
//
// The window thread runs everything: the transport's packages reach the
// session when the current screen pumps it on the net client's notification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/NetClientParams.h"
#include "online/INetListener.h"
#include "online/Minisign.h"
#include "platform/wintypes.h"

class G2NetClient;
class PimApp;
class UpdateDownload;
class UpdateProtocol;
class UpdateView;
struct UpdateStep;

class UpdateSession final : public INetListener {
public:
  // The installer lies beside the game.
  static constexpr const char* kInstallerName = "saltrun-install";
  // The handheld's "\Temp": the cache folder on this platform.
  static constexpr const char* kFolder = "\\Temp";
  // Why a build without a trusted key takes no update.
  static constexpr const char* kNoKeyText = "This build of Saltrun trusts no update key: updates are refused.";
  static constexpr const char* kWriteFailedText = "Could not write to file. Please try again.";
  static constexpr const char* kDownloadingText = "Downloading . . .";
  // The network type that makes the check ask first.
  static constexpr int kCellular = 3;
  // A wait for the server ends as a lost connection after this long without
  // a reply from it ...
  static constexpr uint32_t kSilenceMs = 60000;
  static constexpr uint32_t kSilenceTimer = 0x71;
  static constexpr uint32_t kSilenceCheckMs = 500;
  // ... or after this many replies in a row that move nothing on (repeated,
  // out-of-order or unwanted parts): a server that keeps answering wrongly
  // would otherwise hold the box until the user cancels.
  static constexpr uint32_t kMaxRepliesWithoutProgress = 32;
  static constexpr uint32_t kCompletePauseMs = 1000;

  using ClientFactory = std::function<std::unique_ptr<G2NetClient>(INetListener*)>;

  // `makeClient` makes the fresh client of every check; by default one over
  // a new CNetClient3 from the transport library.
  explicit UpdateSession(ClientFactory makeClient = {});
  ~UpdateSession();
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  // One run of the check over `connection` (SALTRUN_SERVER may replace its
  // server), shown on `view`; true when the user asked to run it again.
  // `key` may be null: the build trusts no key and refuses every update.
  bool run(UpdateView& view, const NetClientParams& connection, const minisign::PublicKey* key);

  // Drops the client and the download without a word to any view (the
  // game is ending).
  void close();

  // On the window thread, for one notification of the net client: hands one
  // queued package to the session.
  void pump();

  // Whether a net client exists: from a check's start until its end (a
  // check cancelled at the cellular question leaves it to the next one).
  bool connected() const { return client_ != nullptr; }
  // The download of the running check, or null before the offer is taken.
  const UpdateDownload* download() const { return download_.get(); }
  // The installer's process id after a successful install.
  DWORD installerProcess() const { return installer_; }

  // The game's own build (string 3).
  static uint32_t ownBuild();

  bool onNetMessage(PimNetClient* client, NetMessage* message) override;
  bool onNetError(PimNetClient* client, NetError* error) override;
  bool onNetInformation(PimNetClient* client, NetInformation* information) override;

private:
  // After a newer build was announced: offer it, download and install it.
  bool offerUpdate();
  // Asks for the server's text and shows it; may end the conversation.
  void serverTextExchange();
  // Shows the waiting box until the user or the server ends it, watching
  // for a silent server.
  int32_t waitForServer(const std::string& text, bool progress, bool serverTextBox);
  static void silenceCheck(PimApp* app, uint32_t timerId, uint32_t tickTime);
  void applyStep(const UpdateStep& step);
  // Checks the finished package and starts the installer; false with
  // refusal_ when refused or not started.
  bool install();
  void dropClient();
  // Ends the conversation: client, download and protocol go.
  void endConversation();
  bool closing() const;

  ClientFactory makeClient_;
  UpdateView* view_ = nullptr;
  const minisign::PublicKey* key_ = nullptr;
  std::unique_ptr<G2NetClient> client_;
  std::unique_ptr<UpdateProtocol> protocol_;
  std::unique_ptr<UpdateDownload> download_;
  std::string refusal_;
  uint64_t lastHeard_ = 0;
  uint32_t repliesWithoutProgress_ = 0;
  DWORD installer_ = 0;
  static UpdateSession* listening_;
};
