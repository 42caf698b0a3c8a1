#include "server/Connection.h"

#include <atomic>
#include <cstring>

#include "net/NetError.h"
#include "net/NetMessage.h"
#include "net/NetPackage.h"
#include "net/Protocol.h"
#include "platform/clock.h"
#include "server/ServerLog.h"

namespace {

// Beyond this much unsent output the player is not reading: drop it.
constexpr size_t kMaxOutput = 4 << 20;
constexpr size_t kReadSize = 16384;

NetMessage makeMessage(int32_t type, std::initializer_list<std::string> parameters) {
  NetMessage message;
  message.SetType(type);
  for (const auto& parameter : parameters) message.GetParams().AddText(parameter.c_str());
  return message;
}

std::string encode(const std::string& bytes) {
  CBase64 base64;
  std::string text(CBase64::EncodeCapacity(static_cast<uint32_t>(bytes.size())), '\0');
  int32_t written = base64.Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data());
  text.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
  return text;
}

}  // namespace

Connection::Connection(ServerContext& context, plat::TcpSocket socket, std::string peer, uint64_t nowMs,
                       bool httpFirst)
    : context_(context),
      socket_(std::move(socket)),
      peer_(std::move(peer)),
      framing_(httpFirst),
      layer_(*this, CPacketLayer::Role::Server),
      lastActivityMs_(nowMs) {
  static std::atomic<uint64_t> connections{0};
  owner_ = std::to_string(plat::nowMs()) + "/" + std::to_string(++connections);
  layer_.SetConnectionType(CPacketLayer::ConnectionPlain);
  if (context_.config.bareBodies) layer_.SetFraming(CPacketLayer::Framing::BareBodies);
}

Connection::~Connection() {
  // The layer's stores hold copies only; the session was saved by Detach.
  layer_.OutputStore().ClearPriorityLists();
  layer_.InputStore().ClearMessages();
  layer_.PieceStore().ClearMessages();
  layer_.SentStore().ClearSent();
}

uint32_t Connection::Tick() { return plat::tickCount(); }

bool Connection::OnReadable(uint64_t nowMs) {
  char buffer[kReadSize];
  for (int round = 0; round < 4; ++round) {
    long got = socket_.receive(buffer, sizeof buffer);
    if (got == 0) return false;
    if (got < 0) {
      if (plat::lastSocketError() == plat::WSAEWOULDBLOCK) break;
      return false;
    }
    lastActivityMs_ = nowMs;
    bool ok = framing_.Feed(buffer, static_cast<size_t>(got), [this](RequestFraming::Event event, const char* text,
                                                                      size_t length) {
      if (event == RequestFraming::Event::Connect) {
        static const char kOpen[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        output_.append(kOpen, sizeof kOpen - 1);
        return;
      }
      // Everything a POST request brings about goes back in one response:
      // fewer responses than requests are what an intermediary forgives.
      responseOpen_ = event == RequestFraming::Event::Post;
      // The layer takes at most one read's worth at a time.
      while (length > 0 && !failed_) {
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(length, PacketCache::MaxRead));
        layer_.OnReceived(text, piece);
        text += piece;
        length -= piece;
      }
      if (attachUnanswered_ && !failed_) {
        // A re-attach without a login: confirm the session with our numbering.
        attachUnanswered_ = false;
        layer_.WriteAttach(nullptr);
      }
      CloseResponse();
    });
    if (!ok) {
      serverlog::Info("%s: not a game client, closing", peer_.c_str());
      return false;
    }
    if (failed_) break;
    if (static_cast<size_t>(got) < sizeof buffer) break;
  }
  // Written through after every exchange and before its answer leaves, so
  // that a server killed at any moment leaves the store current for the
  // instance that takes over.
  if (failed_) closing_ = true;
  else SaveSession(nowMs);
  Flush();
  return true;
}

bool Connection::OnWritable() {
  Flush();
  return true;
}

void Connection::Flush() {
  while (written_ < output_.size()) {
    long sent = socket_.send(output_.data() + written_, output_.size() - written_);
    if (sent <= 0) {
      if (sent < 0 && plat::lastSocketError() != plat::WSAEWOULDBLOCK) {
        output_.clear();
        written_ = 0;
        closing_ = true;
      }
      break;
    }
    written_ += static_cast<size_t>(sent);
  }
  if (written_ == output_.size()) {
    // An idle player keeps no room for the largest answer it was sent.
    if (output_.capacity() > 1024) std::string().swap(output_);
    else output_.clear();
    written_ = 0;
  } else if (written_ > 65536) {
    output_.erase(0, written_);
    written_ = 0;
  }
}

bool Connection::SendSocket(const char* text, uint32_t length, int32_t /*messageType*/) {
  if (output_.size() - written_ + response_.size() > kMaxOutput) {
    serverlog::Info("%s: not reading its answers, closing", peer_.c_str());
    closing_ = true;
    return false;
  }
  if (responseOpen_) {
    response_.append(text, length);
    return true;
  }
  AppendResponse(text, length);
  return true;
}

void Connection::AppendResponse(const char* text, size_t length) {
  if (framing_.SawPost()) {
    output_ += "HTTP/1.1 200 OK\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
    output_ += std::to_string(length);
    output_ += "\r\n\r\n";
  }
  output_.append(text, length);
}

void Connection::CloseResponse() {
  responseOpen_ = false;
  if (response_.empty()) return;
  AppendResponse(response_.data(), response_.size());
  response_.clear();
}

void Connection::GiveUp() {
  serverlog::Debug("%s: protocol out of step, closing", peer_.c_str());
  failed_ = true;
}

void Connection::RequestReconnect() {
  serverlog::Debug("%s: keep-alive unanswered, closing", peer_.c_str());
  failed_ = true;
}

void Connection::OnServerClosed() { closing_ = true; }

// Session identifiers are the players' credentials: logs show only their
// first characters.
bool Connection::OnAttach(const char* session, uint32_t number) {
  uint64_t now = plat::nowMs();
  SessionRecord record;
  if (session == nullptr || session[0] == '\0') {
    if (context_.sessions.Create(now, owner_, &record) != SessionStore::Result::Done) {
      serverlog::Info("%s: login refused, no session store: %s", peer_.c_str(), context_.sessions.Problem().c_str());
      return false;
    }
    session_ = record.id;
    layer_.ZeroCounters();
    layer_.SetSessionID(session_.c_str());
    serverlog::Debug("%s: new session %.6s…", peer_.c_str(), session_.c_str());
    return true;
  }
  if (!session_.empty() && session_ != session) return false;
  switch (context_.sessions.Claim(session, owner_, now, &record)) {
    case SessionStore::Result::Done:
      break;
    case SessionStore::Result::Refused:
      serverlog::Info("%s: unknown session refused", peer_.c_str());
      return false;
    case SessionStore::Result::Unavailable:
      serverlog::Info("%s: re-attach refused, no session store: %s", peer_.c_str(),
                      context_.sessions.Problem().c_str());
      return false;
  }
  session_ = record.id;
  layer_.ZeroCounters();
  layer_.SetSessionID(session_.c_str());
  if (record.inputCounter > 0) layer_.IncreaseInputCounter(record.inputCounter - 1);
  if (record.outputCounter > 0) layer_.IncreaseOutputCounter(record.outputCounter - 1);
  layer_.SentStore().ClearSent();
  for (const auto& copy : record.unacknowledged) {
    auto* message = new NetMessage;
    if (!message->Parse(copy.body.c_str(), copy.body.size())) {
      delete message;
      continue;
    }
    auto* sent = new LastNetMessage;
    sent->state = LastNetMessage::SentStateSent;
    sent->number = copy.number;
    sent->tick = plat::tickCount();
    sent->message = message;
    layer_.SentStore().AddSent(sent);
  }
  attachUnanswered_ = true;
  serverlog::Debug("%s: session %.6s… re-attached (player's number %u, ours %u)", peer_.c_str(), session_.c_str(),
                   number, record.outputCounter);
  return true;
}

void Connection::Deliver(NetPackage& package) {
  if (package.GetKind() != NetPackage::KindMessage) return;
  auto* message = dynamic_cast<const NetMessage*>(package.GetObject());
  if (message) Answer(*message);
}

void Connection::Answer(const NetMessage& request) {
  switch (request.GetType()) {
    case netproto::MsgGoodbye:  // logout: the session ends here
      serverlog::Debug("%s: session %.6s… logged out", peer_.c_str(), session_.c_str());
      if (!session_.empty()) context_.sessions.Remove(session_);
      session_.clear();
      closing_ = true;
      return;
    case netproto::MsgLogin:
      AnswerLogin(request);
      return;
    case netproto::MsgFilePart:
      AnswerFilePart(request);
      return;
    case netproto::MsgKeepAlive:  // keep-alive: answered in kind, so the player sees the line is alive
      if (Attached()) layer_.SendKeepAlive();
      return;
    case netproto::MsgServerText: {
      const std::string& text = context_.config.serverText;
      layer_.WriteNumbered(makeMessage(netproto::MsgServerText, {text.empty() ? "0" : "1", "1", text}));
      return;
    }
    default:
      // Refused: the player's transport reports error 7 for it.
      layer_.WriteNumbered(makeMessage(netproto::MsgRefused, {"0"}));
      return;
  }
}

void Connection::AnswerLogin(const NetMessage& request) {
  attachUnanswered_ = false;
  ReleaseFolder::Package package;
  bool have = context_.releases.Current(&package);
  // Parameter 1 travels Base64-encoded; it names the player as it logged in.
  std::string user = request.GetParams().TextAt(netproto::Login::User);
  // In the order of netproto::LoginReply.
  NetMessage reply = makeMessage(
      netproto::MsgLogin, {"1", encode(user), have ? package.identifier : "", have ? std::to_string(package.build) : "0",
          have ? package.name : "", have ? std::to_string(package.size) : "0", "0",
          have ? std::to_string(package.parts) : "0"});
  serverlog::Debug("%s: login, current build %u", peer_.c_str(), have ? package.build : 0);
  if (layer_.GetFraming() == CPacketLayer::Framing::BareBodies) bareLoggedIn_ = true;
  layer_.WriteAttach(&reply);
}

void Connection::AnswerFilePart(const NetMessage& request) {
  std::string identifier = request.GetParams().TextAt(netproto::PartRequest::Identifier);
  uint32_t k = static_cast<uint32_t>(std::strtoul(request.GetParams().TextAt(netproto::PartRequest::Part), nullptr, 10));
  std::string bytes;
  if (!context_.releases.ReadPart(identifier, k, &bytes)) {
    layer_.WriteNumbered(makeMessage(netproto::MsgFilePart, {std::to_string(netproto::PartReply::PartMissing), identifier,
                                                             std::to_string(k), ""}));
    return;
  }
  // In the order of netproto::PartReply.
  layer_.WriteNumbered(makeMessage(netproto::MsgFilePart, {std::to_string(netproto::PartReply::PartSent), identifier,
                                                           std::to_string(k), encode(bytes)}));
}

void Connection::SaveSession(uint64_t nowMs) {
  if (session_.empty() || goodbyeSaid_) return;
  SessionRecord record;
  record.id = session_;
  record.owner = owner_;
  record.inputCounter = layer_.GetInputCounter();
  record.outputCounter = layer_.GetOutputCounter();
  record.lastSeenMs = nowMs;
  for (int32_t i = 0; auto* sent = layer_.SentStore().SentAt(i); ++i) {
    if (!sent->message) continue;
    std::string body(sent->message->GetSerializedLength() + 1, '\0');
    int32_t length = sent->message->Serialize(body.data(), static_cast<uint32_t>(body.size()));
    if (length <= 0) continue;
    body.resize(static_cast<size_t>(length));
    record.unacknowledged.push_back({sent->number, std::move(body)});
  }
  // Taken over by a newer connection of the same player: this one is stale.
  // An unreachable store keeps the session here and is written again later.
  if (context_.sessions.Save(record) == SessionStore::Result::Refused) session_.clear();
}

void Connection::OnTimer(uint64_t nowMs) {
  layer_.OnTimer();
  SaveSession(nowMs);
  Flush();
}

void Connection::SayGoodbye() {
  if (!Attached()) return;
  // Numbered, as the player drops packets without a header. The session is
  // kept as it stood before: a player that never got the goodbye re-attaches
  // to the server that takes over and must not be told it then.
  SaveSession(lastActivityMs_);
  goodbyeSaid_ = true;
  layer_.WriteNumbered(makeMessage(netproto::MsgGoodbye, {std::to_string(netproto::ErrServerStops)}));
  Flush();
}

void Connection::Detach(uint64_t nowMs) { SaveSession(nowMs); }
