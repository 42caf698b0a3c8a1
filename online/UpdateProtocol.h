// The game's side of the update conversation with the server: login, the
// server's text for the user, the build comparison and the part-by-part
// download. It reads what the listener hears and says what the waiting
// box must do; UpdateSession runs the conversation around it.
#pragma once

#include <cstdint>
#include <string>

#include "online/UpdateAnnouncement.h"

class G2NetClient;
class NetError;
class NetMessage;
class UpdateDownload;

// The box results the conversation ends the waiting box with.
enum UpdateResult : int {
  kUpdateCancel = 2,
  kUpdateRetry = 4,
  kUpdateYes = 6,
  kUpdateNo = 7,
  kUpdateAvailable = 9,  // also: the download is complete
  kUpdateLost2 = 17,     // connection failures, by error code 2, 11, 12
  kUpdateLost11 = 18,
  kUpdateLost12 = 19,
  kUpdateNone = 20,         // the server has no newer build
  kUpdateRefused = 21,      // the announcement or package was refused: the step's message
  kUpdateServerFailed = 22, // error 7: the server refused the last message
  kUpdateWriteFailed = 23,  // a part could not be written
  kUpdateSilent = 24,       // the server said nothing for too long
  kUpdateNoProgress = 25,   // the server kept replying without moving the conversation on
  kUpdateServerText = 100,  // the server sent a text for the user
  kUpdateNoServerText = 101,
};

// The user's texts; the session fills them from the string table.
struct UpdateTexts {
  std::string connected = "Connected";                               // 7
  std::string serverError = "Server had an error, please try later.";  // 32
  std::string complete = "Download complete. Starting installation";  // 33
  std::string progress = "Downloading ... \n %d %% complete.";        // 34
  std::string offer = "A new version of Saltrun is available. Download Now?";  // 20
};

// What the waiting box must do after one event.
struct UpdateStep {
  std::string text;     // non-empty: the box's new text (then repaint)
  int endResult = 0;    // non-zero: end the box with it
  bool pauseFirst = false;   // wait one second before ending (download complete)
  bool serverFailed = false; // error 7: replace the box by the server-error box, close the client
  bool writeFailed = false;  // "Could not write to file. Please try again."
  std::string refusal;       // with kUpdateRefused: why
};

class UpdateProtocol {
public:
  // `ownBuild` is the running game's build (string 3).
  explicit UpdateProtocol(uint32_t ownBuild, UpdateTexts texts = {});

  // Login with the game's six arguments.
  static bool login(G2NetClient& client);

  // The type-1, 9 and 20 replies; every other type does nothing.
  UpdateStep onMessage(G2NetClient& client, UpdateDownload* download, const NetMessage& message);
  UpdateStep onError(const NetError& error);

  // The download is starting from the resume state: L.
  void setLastPart(uint32_t part) { lastPart_ = part; }
  uint32_t lastPart() const { return lastPart_; }
  const UpdateAnnouncement& announcement() const { return announcement_; }
  const std::string& serverText() const { return serverText_; }
  // "<offer>  (size: 1393.00Kb)".
  std::string offerText() const;

private:
  UpdateStep onLoginReply(const NetMessage& message);
  UpdateStep onFilePart(G2NetClient& client, UpdateDownload* download, const NetMessage& message);
  UpdateStep onServerText(const NetMessage& message);

  uint32_t ownBuild_;
  UpdateTexts texts_;
  UpdateAnnouncement announcement_;
  uint32_t lastPart_ = 0;
  std::string serverText_;
};
