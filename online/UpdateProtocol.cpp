/*
 * Interprets the server's replies during an update check: the login reply that announces a build,
 * the numbered file parts of a download, the optional text for the user, and network errors. Each
 * handler turns one message into an UpdateStep for the session to apply. The announcement and
 * lastPart_ persist between messages, so parts are accepted only in sequence after setLastPart has
 * seeded the position. Parameters are read through rawParam and textParam and numbers through
 * parseNumber, so malformed fields become zero or empty values.
 */
#include "online/UpdateProtocol.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "net/ListObjects.h"
#include "net/NetError.h"
#include "net/NetMessage.h"
#include "net/Protocol.h"
#include "online/G2NetClient.h"
#include "online/UpdateDownload.h"

namespace {

// The bytes of parameter `index` as delivered; empty when there is none.
std::string_view rawParam(const NetMessage& message, int32_t index) {
  const ListObjects& params = message.GetParams();
  if (index < 0 || index >= params.GetCount()) return {};
  char* data = nullptr;
  uint32_t length = 0;
  params.GetAt(index, &data, &length);
  // A null data pointer gives an empty view, so callers never get a pointer without bytes.
  return data ? std::string_view(data, length) : std::string_view();
}

// A parameter read as text: up to its first NUL.
std::string_view textParam(const NetMessage& message, int32_t index) {
  std::string_view raw = rawParam(message, index);
  return raw.substr(0, raw.find('\0'));
}

// Plain decimal; false for anything else (empty, signs, overflow).
bool parseNumber(std::string_view text, uint64_t* value) {
  // Nineteen digits at most keeps the result below UINT64_MAX without an overflow check: the
  // largest, 9999999999999999999, is under 1.85e19.
  if (text.empty() || text.size() > 19) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = result;
  return true;
}

uint32_t number32(std::string_view text) {
  uint64_t value = 0;
  // Unparseable or over-range text reads as 0; for the build this means an announcement of "abc"
  // is never newer than the running build.
  return parseNumber(text, &value) && value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

bool usableIdentifier(std::string_view identifier) {
  // Control bytes and DEL are refused, so a server-supplied identifier cannot carry them into the
  // part requests.
  if (identifier.empty() || identifier.size() > kMaxUpdateIdentifier) return false;
  for (unsigned char c : identifier)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

UpdateProtocol::UpdateProtocol(uint32_t ownBuild, UpdateTexts texts) : ownBuild_(ownBuild), texts_(std::move(texts)) {}

bool UpdateProtocol::login(G2NetClient& client) { return client.login("", "", nullptr, 12, "1", "PPC"); }

UpdateStep UpdateProtocol::onMessage(G2NetClient& client, UpdateDownload* download, const NetMessage& message) {
  switch (message.GetType()) {
    case netproto::MsgLogin:
      return onLoginReply(message);
    case netproto::MsgFilePart:
      return onFilePart(client, download, message);
    case netproto::MsgServerText:
      return onServerText(message);
    default:
      return {};
  }
}

UpdateStep UpdateProtocol::onLoginReply(const NetMessage& message) {
  UpdateStep step;
  step.text = texts_.connected;
  // The identifier is capped at kMaxUpdateIdentifier; the other fields are stored as parsed, with
  // unparseable numbers becoming 0.
  announcement_.identifier = std::string(textParam(message, netproto::LoginReply::Identifier).substr(0, kMaxUpdateIdentifier));
  announcement_.build = number32(textParam(message, netproto::LoginReply::Build));
  announcement_.fileName = std::string(textParam(message, netproto::LoginReply::FileName));
  uint64_t size = 0;
  announcement_.size = parseNumber(textParam(message, netproto::LoginReply::Size), &size) ? size : 0;
  announcement_.parts = number32(textParam(message, netproto::LoginReply::Parts));
  // This comparison comes before any validation, so a server with nothing newer ends the check as
  // kUpdateNone even if its other fields are malformed.
  if (announcement_.build <= ownBuild_) {
    step.endResult = kUpdateNone;
    return step;
  }
  // A newer build is worth offering only when it can be fetched safely.
  if (auto problem = checkUpdateAnnouncement(announcement_)) {
    step.endResult = kUpdateRefused;
    step.refusal = *problem;
    return step;
  }
  step.endResult = kUpdateAvailable;
  return step;
}

UpdateStep UpdateProtocol::onFilePart(G2NetClient& client, UpdateDownload* download, const NetMessage& message) {
  UpdateStep step;
  if (!download) return step;
  uint64_t status = 0;
  // A missing or zero status only changes the box text and the wait goes on; in the session it can
  // still end on silence or on the no-progress limit.
  if (!parseNumber(textParam(message, netproto::PartReply::Status), &status) || status == 0) {
    step.text = texts_.serverError;
    return step;
  }
  std::string_view replied = textParam(message, netproto::PartReply::Identifier);
  // A reply with an empty or unusable identifier falls back to the announced one for the follow-up
  // request.
  std::string identifier = usableIdentifier(replied) ? std::string(replied) : announcement_.identifier;
  uint64_t part = 0;
  bool numbered = parseNumber(textParam(message, netproto::PartReply::Part), &part);
  uint32_t total = announcement_.parts;
  // Parts must arrive as lastPart_ + 1. A repeat of the last accepted part is dropped silently;
  // anything else, including an unnumbered reply, re-requests the next expected part. With
  // lastPart_ 3, part 3 is ignored, while part 2 or part 5 triggers a request for part 4.
  if (numbered && part == lastPart_) return step;  // a repeat
  if (!numbered || part != uint64_t{lastPart_} + 1) {
    client.requestFilePart(identifier.c_str(), lastPart_ + 1);
    return step;
  }
  // Nothing beyond the announced parts is written.
  if (part > total) return step;
  std::string_view bytes = rawParam(message, netproto::PartReply::Data);
  if (!download->appendData(bytes.data(), bytes.size())) {
    step.writeFailed = true;
    return step;
  }
  // Progress advances only after the bytes were written and flushed; savePartCount then stores the
  // file size and the record before the total.
  lastPart_ = static_cast<uint32_t>(part);
  download->savePartCount(lastPart_);
  download->saveTotalParts(total);
  if (lastPart_ != total) {
    char text[512];
    // total is at least 1 here, because part is at least 1 and at most total. Part 3 of 8 shows
    // 37.
    std::snprintf(text, sizeof text, texts_.progress.c_str(),
                  static_cast<int>(uint64_t{lastPart_} * 100 / total));
    step.text = text;
    client.requestFilePart(identifier.c_str(), lastPart_ + 1);
    return step;
  }
  step.text = texts_.complete;
  // Complete: the session pauses before ending the box with kUpdateAvailable, which it then treats
  // as ready to install.
  step.pauseFirst = true;
  step.endResult = kUpdateAvailable;
  return step;
}

UpdateStep UpdateProtocol::onServerText(const NetMessage& message) {
  UpdateStep step;
  uint64_t status = 0;
  if (parseNumber(textParam(message, netproto::ServerText::HasText), &status) && status != 0) {
    // The text is capped at kMaxUpdateFileName bytes.
    serverText_ = std::string(textParam(message, netproto::ServerText::Text).substr(0, kMaxUpdateFileName));
    step.endResult = kUpdateServerText;
  } else {
    step.endResult = kUpdateNoServerText;
  }
  return step;
}

UpdateStep UpdateProtocol::onError(const NetError& error) {
  UpdateStep step;
  // Only the three lost-connection codes end the wait here. A refusal is flagged for the session,
  // and any other code leaves the box waiting.
  switch (error.GetCode()) {
    case netproto::ErrServerStops:
      step.endResult = kUpdateLost2;
      break;
    case netproto::ErrGivenUp:
      step.endResult = kUpdateLost11;
      break;
    case netproto::ErrServerEnds:
      step.endResult = kUpdateLost12;
      break;
    case netproto::ErrRefused:
      step.serverFailed = true;
      break;
    default:
      break;
  }
  return step;
}

std::string UpdateProtocol::offerText() const {
  char size[64];
  // The size is shown as kilobytes with two decimals, so 1426432 bytes gives "1393.00Kb".
  std::snprintf(size, sizeof size, "  (size: %.2fKb)",
                static_cast<double>(static_cast<float>(announcement_.size) / 1024.0f));
  return texts_.offer + size;
}
