#include "transport/CPacketLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "net/Markers.h"
#include "net/NetError.h"
#include "net/NetInformation.h"
#include "net/NetNumber.h"
#include "net/Protocol.h"

using namespace netmark;

namespace {

constexpr size_t npos = std::string_view::npos;

// Holds the plat::CriticalSection for one scope.
class Hold {
public:
  explicit Hold(plat::CriticalSection& section) : section(section) { section.enter(); }
  ~Hold() { section.leave(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

private:
  plat::CriticalSection& section;
};

std::string_view textOf(const NetMessage& message, int32_t index) {
  const char* text = message.GetParams().TextAt(index);
  return {text, std::strlen(text)};
}

int32_t numberOf(const NetMessage& message, int32_t index) {
  std::string_view text = textOf(message, index);
  return netnum::readInt(text.data(), text.size());
}

// The bytes of a parameter as stored (its full length).
std::string_view bytesOf(const NetMessage& message, int32_t index) {
  ListObjects::ListNode* node = message.GetParams().GetNodeAt(index);
  if (!node) return {};
  return {node->data, node->length};
}

// Characters that may stand in a request line: no control characters.
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

// Appends the data of `text` Base64-decoded, with exactly the bytes it carries.
std::vector<char> decode(const CBase64& base64, std::string_view text) {
  std::vector<char> bytes(CBase64::DecodeCapacity(static_cast<uint32_t>(text.size())) + 1);
  base64.Decode(text.data(), static_cast<uint32_t>(text.size()), bytes.data());
  bytes.resize(CBase64::DataLength(text.data(), static_cast<uint32_t>(text.size())));
  return bytes;
}

std::string encode(const CBase64& base64, std::string_view bytes) {
  std::string text(CBase64::EncodeCapacity(static_cast<uint32_t>(bytes.size())), '\0');
  int32_t written = base64.Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data());
  text.resize(static_cast<size_t>(written - 1));
  return text;
}

using netproto::isChunked;

}  // namespace

CPacketLayer::CPacketLayer(IWireSeam& seam, Role role) : seam(seam), role(role) {}

CPacketLayer::~CPacketLayer() {
  delete loginMessage;
  delete lastMessage;
  delete promoMessage;
}

void CPacketLayer::SetHost(const std::string& text) {
  Hold hold(messagesLock);
  host = text;
}

std::string CPacketLayer::GetHost() const {
  Hold hold(messagesLock);
  return host;
}

void CPacketLayer::SetLoginMessage(NetMessage* message) {
  Hold hold(messagesLock);
  if (message != loginMessage) delete loginMessage;
  loginMessage = message;
}

NetMessage* CPacketLayer::CloneLoginMessage() const {
  Hold hold(messagesLock);
  return loginMessage ? loginMessage->Clone() : nullptr;
}

NetMessage* CPacketLayer::CloneLastMessage() const {
  Hold hold(messagesLock);
  return lastMessage ? lastMessage->Clone() : nullptr;
}

// ---- session and counters ----

std::string CPacketLayer::GetSessionID() const {
  std::lock_guard hold(headerLock);
  return session;
}

void CPacketLayer::SetSessionID(const char* text) {
  std::lock_guard hold(headerLock);
  size_t length = text ? strnlen(text, SessionSize - 1) : 0;
  if (length) std::memcpy(session, text, length);
  session[length] = '\0';
}

uint32_t CPacketLayer::IncreaseInputCounter(uint32_t n) {
  std::lock_guard hold(inputCounterMutex);
  return inputCounter += n + 1;
}

uint32_t CPacketLayer::DecreaseInputCounter(uint32_t n) {
  std::lock_guard hold(inputCounterMutex);
  return inputCounter -= n + 1;
}

uint32_t CPacketLayer::GetInputCounter() const {
  std::lock_guard hold(inputCounterMutex);
  return inputCounter;
}

uint32_t CPacketLayer::IncreaseOutputCounter(uint32_t n) {
  std::lock_guard hold(outputCounterMutex);
  return outputCounter += n + 1;
}

uint32_t CPacketLayer::DecreaseOutputCounter(uint32_t n) {
  std::lock_guard hold(outputCounterMutex);
  return outputCounter -= n + 1;
}

uint32_t CPacketLayer::GetOutputCounter() const {
  std::lock_guard hold(outputCounterMutex);
  return outputCounter;
}

void CPacketLayer::ZeroCounters() {
  {
    std::lock_guard hold(inputCounterMutex);
    inputCounter = 0;
  }
  {
    std::lock_guard hold(outputCounterMutex);
    outputCounter = 0;
  }
  SetSessionID("");
}

// ---- headers ----

void CPacketLayer::LockHeader() { headerLock.lock(); }
void CPacketLayer::UnlockHeader() { headerLock.unlock(); }

const char* CPacketLayer::ConstructHeader(int32_t headerType, bool) {
  uint32_t number = 0;
  switch (headerType) {
    case HeaderAttach: number = GetOutputCounter(); break;
    case HeaderData: number = GetOutputCounter() + 1; break;
    case HeaderResend:
    case HeaderAcknowledge: number = GetInputCounter(); break;
    default: number = 0; break;
  }
  std::snprintf(headerBuffer, sizeof headerBuffer, "%s%d%s%u%s%s%s%s%s", HeaderStart, static_cast<int>(headerType),
                FieldStart, static_cast<unsigned>(number), FieldEnd, FieldStart, session, FieldEnd, HeaderEnd);
  return headerBuffer;
}

std::string CPacketLayer::BuildHeader(int32_t headerType) {
  std::lock_guard hold(headerLock);
  return ConstructHeader(headerType);
}

CPacketLayer::HeaderInfo CPacketLayer::ParseHeader(const char* packet, uint32_t length) {
  HeaderInfo info;
  if (!packet) return info;
  std::string_view text(packet, strnlen(packet, length));
  size_t start = text.find(HeaderStart);
  if (start == npos) return info;
  size_t end = text.find(HeaderEnd, start + netmark::length(HeaderStart));
  if (end == npos) return info;
  // A header start repeated inside the header: the last one begins it.
  size_t inner = text.rfind(HeaderStart, end);
  if (inner != npos && inner > start) start = inner;
  size_t headerLength = end + netmark::length(HeaderEnd) - start;
  if (headerLength > MaxHeader) return info;

  info.found = true;
  info.length = static_cast<uint32_t>(headerLength);
  std::string_view header = text.substr(start, headerLength - netmark::length(HeaderEnd));
  size_t firstField = header.find(FieldStart);
  info.hasFields = firstField != npos;
  size_t typeStart = netmark::length(HeaderStart);
  size_t typeEnd = info.hasFields ? firstField : header.size();
  info.type = netnum::readInt(header.data() + typeStart, typeEnd - typeStart);

  int fields = 0;
  size_t position = info.hasFields ? firstField : header.size();
  while (fields < 2) {
    size_t open = header.find(FieldStart, position);
    if (open == npos) break;
    size_t first = open + netmark::length(FieldStart);
    size_t close = header.find(FieldEnd, first);
    if (close == npos) break;
    position = close + netmark::length(FieldEnd);
    if (close == first) continue;  // empty fields are not counted
    std::string_view field = header.substr(first, std::min<size_t>(close - first, MaxField));
    if (fields == 0) info.number = netnum::readUnsigned(field.data(), field.size());
    else info.session.assign(field);
    ++fields;
  }
  return info;
}

uint32_t CPacketLayer::AnalizeHeader(const char* packet, uint32_t length, int32_t* headerType) {
  HeaderInfo info = ParseHeader(packet, length);
  if (!info.found) return 0;
  if (headerType) *headerType = info.type;

  uint32_t result = info.hasFields ? info.length : 0;
  bool fail = false;
  bool duplicate = false;
  uint32_t in = GetInputCounter();
  uint32_t out = GetOutputCounter();
  uint32_t n = info.number;
  switch (info.type) {
    case HeaderAttach:
      if (role == Role::Server) {
        if (!seam.OnAttach(info.session.c_str(), n)) {
          fail = true;
          break;
        }
      } else {
        SetSessionID(info.session.c_str());
      }
      // Read again: a server's OnAttach has just restored the session's counters.
      if (GetInputCounter() < n) SendHeaderCommand(HeaderResend);
      break;
    case HeaderData:
      if (n == in + 1) {
        IncreaseInputCounter();
        SendHeaderCommand(HeaderAcknowledge);
      } else if (n > in + 1) {
        SendHeaderCommand(HeaderReset);
        fail = true;
      } else {
        // Already delivered: acknowledged again, not delivered twice.
        SendHeaderCommand(HeaderAcknowledge);
        duplicate = true;
        result = 0;
      }
      break;
    case HeaderResend:
      if (n == out - 1) {
        ReSendMessage(out);
      } else {
        SendHeaderCommand(HeaderReset);
        fail = true;
      }
      break;
    case HeaderReset:
      SendHeaderCommand(HeaderReset);
      fail = true;
      break;
    case HeaderAcknowledge: {
      bool outOfStep;
      {
        // Read with the numbering under the lock a time-out's resend holds
        // while it winds the numbering back for a copy.
        Hold hold(messagesLock);
        outOfStep = GetOutputCounter() < n && !AcknowledgesQueuedResend(n);
        if (!outOfStep) RemoveSentNetMessageByNumber(n);
      }
      if (outOfStep) {
        SendHeaderCommand(HeaderReset);
        fail = true;
      }
      break;
    }
    default:
      break;
  }
  if (fail) result = 0;
  bool givenUp = fail || (result == 0 && !duplicate);
  if (givenUp) {
    seam.GiveUp();
    return 0;
  }
  if (role == Role::Client && !seam.IsLoggedIn()) {
    std::string stored = GetSessionID();
    if (stored.empty() || stored == info.session) BecomeLoggedIn();
  }
  return result;
}

void CPacketLayer::BecomeLoggedIn() {
  // Logged in before the sender wakes: a sender that found the state still
  // "not logged in" would write the attach a second time and then wait for
  // an answer that never comes.
  bool awaiting = seam.IsAwaitingReply();
  seam.OnLoggedIn();
  if (awaiting) seam.ReleaseSender();
}

bool CPacketLayer::SendHeaderCommand(int32_t headerType) {
  std::string packet = PacketStart + BuildHeader(headerType) + PacketEnd;
  bool written = WritePacket(packet, -1, true);
  seam.ReturnAckToken();
  return written;
}

namespace {

NetMessage* cloneSent(CMessageList& sent, uint32_t number) {
  NetMessage* clone = nullptr;
  sent.VisitSentByNumber(number, [&clone](LastNetMessage& record) {
    if (record.message) clone = record.message->Clone();
  });
  return clone;
}

}  // namespace

bool CPacketLayer::ReSendMessage(uint32_t number) {
  if (role == Role::Server) {
    NetMessage* clone = cloneSent(sent, number);
    if (!clone) return false;
    // A server has no send thread to take a queued copy: queued, it would
    // never go out, and the numbering, already wound back for it, would hand
    // its number to the next answer. Written at once under its own number.
    std::unique_ptr<NetMessage> copy(clone);
    DecreaseOutputCounter();
    if (WriteNumbered(*copy)) return true;
    IncreaseOutputCounter();
    return false;
  }
  // From copying the record to winding the numbering back, under the lock the
  // acknowledgement takes: an acknowledgement read in between would remove
  // the record and leave a copy the peer takes for a duplicate and never
  // answers, with the sender waiting for that answer for good.
  Hold hold(messagesLock);
  // Only the newest message goes again: a number read before another
  // message was numbered would wind the numbering back under that one.
  if (number != GetOutputCounter()) return false;
  NetMessage* clone = cloneSent(sent, number);
  if (!clone) return false;
  // A copy still queued has wound the numbering back, so the newest number
  // is now the message before it. Copying that one too would send the two
  // under each other's numbers: the peer would answer the older request
  // again and take the newer one for a duplicate.
  if (resendCopy) {
    delete clone;
    return false;
  }
  clone->SetPriority(4);
  resendCopy = clone;
  resendNumber = number;
  resendAcknowledged = false;
  // Logged in, the sender may wait for an answer the lost message will never
  // bring. During the handshake it waits for the proxy's or the server's
  // answer, which will come: the copy goes out after it.
  if (seam.IsLoggedIn() && seam.IsAwaitingReply()) seam.ReleaseSender();
  output.AddByPriority(clone);
  DecreaseOutputCounter();
  seam.ReleaseSendTokens(1);
  return true;
}

void CPacketLayer::ClearOutput() {
  Hold hold(messagesLock);
  output.ClearPriorityLists();
  resendCopy = nullptr;
  resendAcknowledged = false;
}

bool CPacketLayer::AcknowledgesQueuedResend(uint32_t number) {
  // The acknowledgement of the first copy arrived after the time-out had
  // queued a second one: the peer has the message. The numbering wound back
  // for the copy goes forward again and the copy stays unwritten.
  if (role != Role::Client) return false;
  Hold hold(messagesLock);
  if (!resendCopy || resendAcknowledged || resendNumber != number || GetOutputCounter() + 1 != number) return false;
  resendAcknowledged = true;
  IncreaseOutputCounter();
  return true;
}

LastNetMessage* CPacketLayer::GetSentNetMessageByNumber(uint32_t number) { return sent.SentByNumber(number); }

void CPacketLayer::RemoveSentNetMessageByNumber(uint32_t number) { sent.RemoveSentByNumber(number); }

// ---- receiving ----

void CPacketLayer::TunnelAnswer(const char* text, uint32_t length) {
  // The proxy's answer to CONNECT is HTTP, not a packet: it is read here,
  // apart from the packet cache, and whatever follows its blank line is
  // already the server's stream.
  uint32_t taken = text ? static_cast<uint32_t>(strnlen(text, length)) : 0;
  tunnelAnswer.append(text, taken);
  size_t blank = tunnelAnswer.find("\r\n\r\n");
  if (blank == npos) {
    if (tunnelAnswer.size() > PacketCache::Capacity) {
      tunnelAnswer.clear();
      seam.GiveUp();
    }
    return;
  }
  std::string answer = tunnelAnswer.substr(0, blank);
  std::string rest = tunnelAnswer.substr(blank + 4);
  tunnelAnswer.clear();
  size_t space = answer.find(' ');
  bool established = answer.starts_with("HTTP/") && space != npos && answer.compare(space + 1, 3, "200") == 0;
  if (!established) {
    seam.GiveUp();
    return;
  }
  tunnelEstablished = true;
  seam.ReleaseSendTokens(1);
  seam.ReleaseSender();
  if (!rest.empty()) SetToCacheBuf(rest.data(), static_cast<uint32_t>(rest.size()));
}

void CPacketLayer::SetToCacheBuf(const char* text, uint32_t length) {
  if (role == Role::Client && connectionType == ConnectionTunnel && !tunnelEstablished && !seam.IsLoggedIn()) {
    TunnelAnswer(text, length);
    return;
  }
  if (IsBare()) {
    bodyCache.Feed(text, length, [this](const char* body, uint32_t size) {
      auto message = std::make_unique<NetMessage>();
      if (message->Parse(body, size)) input.PushBack(message.release());
    });
    return;
  }
  bool skipHttp = role == Role::Server || connectionType == ConnectionPost;
  PacketCache::Result result =
      cache.Feed(text, length, skipHttp, [this](const char* packet, uint32_t size) { HandlePacket(packet, size); });
  if (result != PacketCache::Result::Ok) seam.GiveUp();
}

void CPacketLayer::HandlePacket(const char* packet, uint32_t length) {
  std::string_view text(packet, length);
  HeaderInfo info = ParseHeader(packet, length);
  // A server also takes the client's unnumbered packets (keep-alive,
  // disconnect); a client drops the server's.
  bool unnumbered = role == Role::Server && !info.found;
  bool carriesBody = unnumbered || (info.found && (info.type == HeaderAttach || info.type == HeaderData));
  size_t bodyEnd = npos;
  size_t bodyStart = npos;
  if (carriesBody) {
    size_t firstStart = text.find(BodyStart);
    if (firstStart != npos) {
      bodyEnd = text.find(BodyEnd, firstStart);
      // A body that starts and never ends is garbled: the packet is left
      // unacknowledged, so the peer's acknowledge time-out sends it again.
      if (bodyEnd == npos) return;
      bodyStart = text.rfind(BodyStart, bodyEnd);
    }
  }
  int32_t headerType = -1;
  uint32_t accepted = unnumbered ? 1 : AnalizeHeader(packet, length, &headerType);
  if (!carriesBody || bodyStart == npos || accepted == 0) return;
  auto message = std::make_unique<NetMessage>();
  size_t bodyLength = bodyEnd + netmark::length(BodyEnd) - bodyStart;
  if (message->Parse(packet + bodyStart, bodyLength)) input.PushBack(message.release());
}

void CPacketLayer::ClearReceiveCache() {
  cache.Clear();
  bodyCache.Clear();
  tunnelAnswer.clear();
}

uint32_t CPacketLayer::OnReceived(const char* text, uint32_t length) {
  keepAliveSent = false;
  bool awaitingTunnel = role == Role::Client && connectionType == ConnectionTunnel && !tunnelEstablished && !seam.IsLoggedIn();
  SetToCacheBuf(text, length);
  if (awaitingTunnel) return length;
  lastReceiveTick = seam.Tick();
  DispatchInput();
  return length;
}

void CPacketLayer::DispatchInput() {
  while (NetMessage* taken = input.TakeFront()) {
    std::unique_ptr<NetMessage> message(taken);
    HandleReceived(*message);
  }
}

void CPacketLayer::DeliverMessage(const NetMessage& message) {
  DeliverMessage(std::unique_ptr<NetMessage>(message.Clone()));
}

void CPacketLayer::DeliverMessage(std::unique_ptr<NetMessage> message) {
  NetPackage package;
  package.SetKind(NetPackage::KindMessage);
  package.AdoptObject(message.release());
  seam.Deliver(package);
}

void CPacketLayer::DeliverError(uint32_t code, bool withLastMessage) {
  NetPackage package;
  package.SetKind(NetPackage::KindError);
  package.AdoptObject(new NetError(code, withLastMessage ? CloneLastMessage() : nullptr));
  seam.Deliver(package);
}

void CPacketLayer::DeliverInformation(uint32_t code, int32_t value1, int32_t value2, bool withLastMessage) {
  NetPackage package;
  package.SetKind(NetPackage::KindInformation);
  package.AdoptObject(new NetInformation(code, value1, value2, withLastMessage ? CloneLastMessage() : nullptr));
  seam.Deliver(package);
}

// An answer releases the sender before the handler sees it: a handler that
// sends the next request at once then finds the sender's turn free. A refusal
// is the exception, since its error carries the last message written.
void CPacketLayer::HandleReceived(const NetMessage& message) {
  if (role == Role::Server) {
    DeliverMessage(message);
    return;
  }
  int32_t type = message.GetType();
  int32_t status = numberOf(message, 0);
  switch (type) {
    case netproto::MsgGoodbye: {
      std::string_view code = textOf(message, netproto::Goodbye::Code);
      DeliverError(netnum::readUnsigned(code.data(), code.size()), false);
      seam.OnServerClosed();
      return;
    }
    case netproto::MsgLogin: {
      std::string_view token = bytesOf(message, netproto::LoginReply::Token);
      {
        Hold hold(messagesLock);
        if (loginMessage && loginMessage->GetParams().GetCount() > netproto::Login::Password &&
            *loginMessage->GetParams().TextAt(netproto::Login::Password) == '\0')
          loginMessage->GetParams().SetAt(netproto::Login::Password, token.data(), static_cast<uint32_t>(token.size()));
      }
      std::unique_ptr<NetMessage> reply(message.Clone());
      if (reply->GetParams().GetCount() > netproto::LoginReply::Token) {
        std::vector<char> plain = decode(base64, textOf(message, netproto::LoginReply::Token));
        plain.push_back('\0');
        reply->GetParams().SetAt(netproto::LoginReply::Token, plain.data(),
                                 static_cast<uint32_t>(std::strlen(plain.data()) + 1));
      }
      seam.OnLoggedIn();
      seam.ReleaseSender();
      if (loginPending.exchange(false)) DeliverMessage(std::move(reply));
      return;
    }
    case netproto::MsgType2:
    case netproto::MsgType3:
      seam.ReleaseSender();
      DeliverMessage(message);
      return;
    case netproto::MsgType4:
      if (status != 3) seam.ReleaseSender();
      DeliverMessage(message);
      return;
    case netproto::MsgType5:
    case netproto::MsgType6:
      DeliverMessage(message);
      return;
    case netproto::MsgRefused:
      if (status == 0) DeliverError(netproto::ErrRefused, true);
      else DeliverInformation(netproto::InfoAnswered, 0, 0, true);
      seam.ReleaseSender();
      return;
    case netproto::MsgType8:
      if (status == 4) {
        Reassemble(message, 1);
      } else {
        seam.ReleaseSender();
        DeliverMessage(message);
      }
      return;
    case netproto::MsgFilePart:
      seam.ReleaseSender();
      if (status == netproto::PartReply::PartSent) DeliverType9(message);
      else DeliverMessage(message);
      return;
    case netproto::MsgChunked:
      Reassemble(message, 0);
      return;
    case netproto::MsgKeepAlive:
      return;
    case netproto::MsgPromo:
      if (status == netproto::Promo::Offer && message.GetParams().GetCount() == netproto::Promo::OfferCount) {
        {
          Hold hold(messagesLock);
          delete promoMessage;
          promoMessage = message.Clone();
        }
        seam.ReleaseSender();
        RequestIPromoBlock(message.GetParams().TextAt(netproto::Promo::BlockName), 0);
      } else if (status == netproto::Promo::Pieces) {
        Reassemble(message, 1);
        seam.ReleaseSender();
      } else {
        seam.ReleaseSender();
        DeliverMessage(message);
      }
      return;
    default:
      break;
  }
  if (type >= netproto::FirstEncodedType && type <= netproto::LastChunkedType) {
    UnPackageAndSetToInputQueue(message);
    return;
  }
  if (type >= netproto::FirstAnswerType && type <= netproto::LastAnswerType) seam.ReleaseSender();
  DeliverMessage(message);
}

void CPacketLayer::UnPackageAndSetToInputQueue(const NetMessage& message) {
  int32_t type = message.GetType();
  if (type >= 300 && type <= 399) {
    NetMessage plain(message);
    if (plain.GetParams().GetCount() > 0) {
      std::vector<char> bytes = decode(base64, textOf(message, 0));
      bytes.push_back('\0');
      plain.GetParams().SetAt(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    DeliverMessage(plain);
  } else if (type == netproto::MsgFilePart) {
    DeliverType9(message);
  } else if (type == netproto::MsgType8 || type == netproto::MsgPromo) {
    Reassemble(message, 1);
  } else if (isChunked(type)) {
    Reassemble(message, 0);
  }
}

void CPacketLayer::DeliverType9(const NetMessage& message) {
  // The part's bytes exactly as sent: "=" fill is not data.
  auto part = std::make_unique<NetMessage>();
  part->SetType(netproto::MsgFilePart);
  part->GetParams().Add(bytesOf(message, 0).data(), static_cast<uint32_t>(bytesOf(message, 0).size()));
  for (int32_t index = 1; index <= 2; ++index) {
    std::string_view field = bytesOf(message, index);
    if (field.empty()) part->GetParams().AddText("");
    else part->GetParams().Add(field.data(), static_cast<uint32_t>(field.size()));
  }
  std::vector<char> data = decode(base64, textOf(message, 3));
  part->GetParams().Add(data.data(), static_cast<uint32_t>(data.size()));
  DeliverMessage(std::move(part));
}

void CPacketLayer::Reassemble(const NetMessage& message, int32_t first) {
  int32_t type = message.GetType();
  std::string identifier(textOf(message, first));
  std::string_view progress = textOf(message, first + 1);
  size_t slash = progress.rfind('/');
  if (slash == npos) return;
  int32_t k = netnum::readInt(progress.data(), slash);
  int32_t n = netnum::readInt(progress.data() + slash + 1, progress.size() - slash - 1);
  // Numbers outside 1..n can never complete a set.
  if (n < 1 || k < 1 || k > n || n > MaxStoredPieces) return;

  auto samePiece = [&](NetMessage& stored, bool sameNumber) {
    if (stored.GetType() != type || textOf(stored, first) != identifier) return false;
    std::string_view storedProgress = textOf(stored, first + 1);
    size_t storedSlash = storedProgress.rfind('/');
    if (storedSlash == npos) return false;
    int32_t storedN = netnum::readInt(storedProgress.data() + storedSlash + 1, storedProgress.size() - storedSlash - 1);
    int32_t storedK = netnum::readInt(storedProgress.data(), storedSlash);
    return storedN == n && (!sameNumber || storedK == k);
  };

  if (k == 1) {
    if (type == netproto::MsgType8) seam.ReleaseSender();
    // A first piece starts the transfer of this identifier afresh; pieces of
    // other identifiers stay.
    if (isChunked(type)) {
      for (int32_t index = pieces.GetCount() - 1; index >= 0; --index) {
        NetMessage* stored = pieces.MessageAt(index);
        if (stored && stored->GetType() == type && textOf(*stored, first) == identifier) pieces.RemoveMessageAt(index);
      }
    }
  }
  // A repeated piece replaces the one kept.
  for (int32_t index = pieces.GetCount() - 1; index >= 0; --index) {
    NetMessage* stored = pieces.MessageAt(index);
    if (stored && samePiece(*stored, true)) pieces.RemoveMessageAt(index);
  }
  if (pieces.GetCount() >= MaxStoredPieces) return;
  pieces.PushBack(message.Clone());

  if (k != n) {
    if (type == netproto::MsgPromo) RequestIPromoBlock(identifier.c_str(), k);
    else DeliverInformation(netproto::InfoPieceProgress, k, n, false);
    return;
  }

  // Collect pieces 1..n in order; an incomplete set delivers nothing.
  std::vector<std::string> parts(static_cast<size_t>(n));
  std::vector<bool> present(static_cast<size_t>(n), false);
  for (int32_t index = pieces.GetCount() - 1; index >= 0; --index) {
    NetMessage* stored = pieces.MessageAt(index);
    if (!stored || !samePiece(*stored, false)) continue;
    std::string_view storedProgress = textOf(*stored, first + 1);
    int32_t storedK = netnum::readInt(storedProgress.data(), storedProgress.rfind('/'));
    if (storedK >= 1 && storedK <= n) {
      parts[storedK - 1] = std::string(textOf(*stored, first + 2));
      present[storedK - 1] = true;
    }
    pieces.RemoveMessageAt(index);
  }
  if (std::find(present.begin(), present.end(), false) != present.end()) return;
  std::string encoded;
  for (const std::string& part : parts) encoded += part;
  std::vector<char> data = decode(base64, encoded);
  data.push_back('\0');

  NetMessage whole;
  whole.SetType(type);
  whole.SetPriority(2);
  ListObjects& params = whole.GetParams();
  if (type == netproto::MsgPromo) {
    Hold hold(messagesLock);
    for (int32_t index = 0; index < 3; ++index) {
      std::string_view field = promoMessage ? bytesOf(*promoMessage, index) : std::string_view();
      if (field.empty()) params.AddText("");
      else params.Add(field.data(), static_cast<uint32_t>(field.size()));
    }
  } else {
    if (type == netproto::MsgType8) params.Add(bytesOf(message, 0).data(), static_cast<uint32_t>(bytesOf(message, 0).size()));
    params.AddText(identifier.c_str());
    if (!(type >= 400 && type <= 449)) params.AddText(std::string(progress).c_str());
  }
  params.Add(data.data(), static_cast<uint32_t>(data.size()));
  DeliverMessage(whole);
}

// ---- sending ----

bool CPacketLayer::FitsPacket(const NetMessage& message) {
  // Packet markers, the longest header, the body: within the packet limit
  // that the peer's cache enforces.
  size_t header = netmark::length(HeaderStart) + 11 + 2 * (netmark::length(FieldStart) + netmark::length(FieldEnd)) + 10 +
                  (SessionSize - 1) + netmark::length(HeaderEnd);
  size_t total = netmark::length(PacketStart) + header + message.GetSerializedLength() + netmark::length(PacketEnd);
  return total <= PacketCache::MaxPacket;
}

bool CPacketLayer::AddToOutput(NetMessage* message) {
  if (!output.AddByPriority(message)) {
    delete message;
    return false;
  }
  seam.ReleaseSendTokens(1);
  return true;
}

bool CPacketLayer::Queue(const NetMessage& message) {
  int32_t type = message.GetType();
  if (isChunked(type) || netproto::isEncoded(type)) return PackageAndSetToOutputQueue(message);
  if (IsRaw(type)) {
    if (netmark::length(PacketStart) + textOf(message, 0).size() + netmark::length(PacketEnd) > PacketCache::MaxPacket)
      return false;
  } else if (!FitsPacket(message)) {
    return false;
  }
  return AddToOutput(message.Clone());
}

bool CPacketLayer::PackageAndSetToOutputQueue(const NetMessage& message) {
  int32_t type = message.GetType();
  if (netproto::isEncoded(type)) {
    auto packaged = std::make_unique<NetMessage>();
    packaged->SetType(type);
    packaged->SetPriority(message.GetPriority());
    const ListObjects& params = message.GetParams();
    for (ListObjects::ListNode* node = params.GetHead(); node; node = node->next) {
      if (node == params.GetHead()) packaged->GetParams().AddText(encode(base64, {node->data, node->length}).c_str());
      else packaged->GetParams().Add(node->data, node->length);
    }
    if (!FitsPacket(*packaged)) return false;
    return AddToOutput(packaged.release());
  }
  if (!isChunked(type) || message.GetParams().GetCount() < 2) return false;
  if (message.GetPriority() < 1 || message.GetPriority() > 5) return false;

  std::string identifier(textOf(message, 0));
  std::string encoded = encode(base64, bytesOf(message, 1));
  // The NUL counts: an encoded length that is a multiple of the piece size
  // yields a last, empty piece, which the receiver expects.
  size_t total = encoded.size() + 1;
  size_t count = (total + PieceSize - 1) / PieceSize;
  bool queued = true;
  for (size_t k = 1; k <= count; ++k) {
    size_t offset = (k - 1) * PieceSize;
    std::string piece = offset < encoded.size() ? encoded.substr(offset, PieceSize) : std::string();
    auto pieceMessage = std::make_unique<NetMessage>();
    pieceMessage->SetType(type);
    pieceMessage->SetPriority(message.GetPriority());
    char progress[48];
    std::snprintf(progress, sizeof progress, "%zu/%zu", k, count);
    pieceMessage->GetParams().AddText(identifier.c_str());
    pieceMessage->GetParams().AddText(progress);
    pieceMessage->GetParams().AddText(piece.c_str());
    if (!FitsPacket(*pieceMessage)) return false;
    queued = AddToOutput(pieceMessage.release()) && queued;
  }
  return queued;
}

bool CPacketLayer::WriteText(const std::string& text, int32_t messageType) {
  bool written = seam.SendSocket(text.data(), static_cast<uint32_t>(text.size()), messageType);
  if (written) lastSendTick = seam.Tick();
  return written;
}

bool CPacketLayer::WritePacket(const std::string& packet, int32_t messageType, bool postAllowed) {
  if (role == Role::Client && postAllowed && connectionType == ConnectionPost)
    return WriteText(PostRequest(packet.data(), static_cast<uint32_t>(packet.size()), GetHost(), serverPort), messageType);
  return WriteText(packet, messageType);
}

namespace {

std::string serialized(const NetMessage& message) {
  std::string body(message.GetSerializedLength() + 1, '\0');
  int32_t written = message.Serialize(body.data(), static_cast<uint32_t>(body.size()));
  body.resize(static_cast<size_t>(written));
  return body;
}

}  // namespace

bool CPacketLayer::WriteBare(const NetMessage& message) {
  {
    Hold hold(messagesLock);
    delete lastMessage;
    lastMessage = message.Clone();
  }
  return WritePacket(serialized(message), message.GetType(), true);
}

std::string CPacketLayer::NumberPacket(const NetMessage& message, uint32_t* number) {
  // The caller holds messagesLock: a time-out's resend winds the numbering
  // back under it, and a number read before that and used after it would
  // go to two messages.
  delete lastMessage;
  lastMessage = message.Clone();
  *number = GetOutputCounter() + 1;
  // A resent message finds its old record.
  if (!sent.VisitSentByNumber(*number, [](LastNetMessage&) {})) {
    auto record = new LastNetMessage;
    record->number = *number;
    record->message = message.Clone();
    sent.AddSent(record);
  }
  std::string packet = PacketStart + BuildHeader(HeaderData) + serialized(message) + PacketEnd;
  IncreaseOutputCounter();
  return packet;
}

bool CPacketLayer::WriteNumberedPacket(const std::string& packet, uint32_t number, int32_t messageType) {
  if (!WritePacket(packet, messageType, true)) {
    Hold hold(messagesLock);
    DecreaseOutputCounter();
    return false;
  }
  uint32_t tick = seam.Tick();
  // The acknowledgement may already have removed the record.
  sent.VisitSentByNumber(number, [tick](LastNetMessage& record) {
    record.state = LastNetMessage::SentStateSent;
    record.tick = tick;
  });
  return true;
}

bool CPacketLayer::WriteNumbered(const NetMessage& message) {
  if (!FitsPacket(message)) return false;
  if (IsBare()) return WriteBare(message);
  uint32_t number = 0;
  std::string packet;
  {
    Hold hold(messagesLock);
    packet = NumberPacket(message, &number);
  }
  return WriteNumberedPacket(packet, number, message.GetType());
}

bool CPacketLayer::WriteNow(const NetMessage& message) {
  int32_t type = message.GetType();
  if (IsBare() || IsRaw(type) || isChunked(type) || netproto::isEncoded(type) || !seam.IsLoggedIn() ||
      !FitsPacket(message))
    return false;
  uint32_t number = 0;
  std::string packet;
  {
    // Looked at with the numbering, under one hold: a time-out's copy queued
    // after the caller looked goes first, under its own number.
    Hold hold(messagesLock);
    if (resendCopy || output.GetCount() != 0) return false;
    packet = NumberPacket(message, &number);
  }
  return WriteNumberedPacket(packet, number, type);
}

bool CPacketLayer::WriteAttach(const NetMessage* body) {
  if (IsBare()) return body ? WriteBare(*body) : true;
  std::string packet = PacketStart + BuildHeader(HeaderAttach);
  if (body) packet += serialized(*body);
  packet += PacketEnd;
  return WritePacket(packet, body ? body->GetType() : -1, true);
}

int32_t CPacketLayer::SendData() {
  lastWriteNumbered = false;
  if (!seam.IsLoggedIn()) {
    // A second CONNECT or login on one stream is answered twice: a second
    // proxy answer reads as a broken packet stream, a second attach answer
    // as a second resend request.
    if (connectionType == ConnectionTunnel && !tunnelEstablished) {
      if (handshakeWritten.exchange(HandshakeConnect) != HandshakeNone) return 0;
      return WriteText(ConnectRequest(GetHost(), serverPort), -1) ? 0 : -1;
    }
    if (handshakeWritten.exchange(HandshakeAttach) == HandshakeAttach) return 0;
    std::unique_ptr<NetMessage> login;
    if (IsBare()) {
      login.reset(CloneLoginMessage());
      return !login || WriteBare(*login) ? 0 : -1;
    }
    // With a session the server knows us: re-attach without the login body.
    if (GetSessionID().empty()) login.reset(CloneLoginMessage());
    return WriteAttach(login.get()) ? 0 : -1;
  }
  std::unique_ptr<NetMessage> message;
  uint32_t number = 0;
  std::string packet;
  {
    // From taking the front to numbering it, under the hold a time-out's
    // resend takes: a copy queued in between would otherwise wind the
    // numbering back under this message, which would then go out under the
    // copy's number and the copy under the next.
    Hold hold(messagesLock);
    NetMessage* front = output.FrontByPriority();
    if (!front) return 0;
    if (front == resendCopy) {
      bool acknowledged = resendAcknowledged;
      resendCopy = nullptr;
      resendAcknowledged = false;
      if (acknowledged) {
        output.PopFront(front->GetPriority());
        return 0;
      }
    }
    message.reset(front->Clone());
    if (!IsRaw(message->GetType()) && !IsBare()) {
      if (!FitsPacket(*message)) return -1;
      packet = NumberPacket(*message, &number);
    }
  }
  if (IsRaw(message->GetType())) {
    packet = std::string(textOf(*message, 0));
    if (!IsBare()) packet = PacketStart + packet + PacketEnd;
    return WritePacket(packet, message->GetType(), true) ? message->GetPriority() : -1;
  }
  if (IsBare()) return WriteNumbered(*message) ? message->GetPriority() : -1;
  if (!WriteNumberedPacket(packet, number, message->GetType())) return -1;
  lastWriteNumbered = true;
  return message->GetPriority();
}

bool CPacketLayer::SendKeepAlive() {
  NetMessage message;
  message.SetType(netproto::MsgKeepAlive);
  message.SetPriority(2);
  message.GetParams().AddText("Keep-Alive");
  keepAliveSent = true;
  return WriteUnnumbered(message);
}

bool CPacketLayer::SendDisconnect() {
  NetMessage message;
  message.SetType(netproto::MsgGoodbye);
  message.SetPriority(3);
  message.GetParams().AddText("0");
  return WriteUnnumbered(message);
}

bool CPacketLayer::WriteUnnumbered(const NetMessage& message) {
  std::string body = serialized(message);
  return WritePacket(IsBare() ? body : PacketStart + body + PacketEnd, message.GetType(), false);
}

void CPacketLayer::RequestIPromoBlock(const char* text, int32_t number) {
  NetMessage message;
  message.SetType(netproto::MsgPromo);
  message.SetPriority(2);
  message.GetParams().AddText(std::to_string(netproto::Promo::Pieces).c_str());
  message.GetParams().AddText(text);
  message.GetParams().AddText(std::to_string(number).c_str());
  Queue(message);
}

void CPacketLayer::OnTimer() {
  // Bare bodies are not acknowledged: only the keep-alive rule applies.
  if (!IsBare()) {
    uint32_t number = GetOutputCounter();
    uint32_t now = seam.Tick();
    bool overdue = false;
    sent.VisitSentByNumber(number, [&](LastNetMessage& record) {
      overdue = record.state == LastNetMessage::SentStateSent && now - record.tick >= AcknowledgeTimeout;
    });
    if (overdue) ReSendMessage(number);
  }

  uint32_t now = seam.Tick();
  bool awaiting = seam.IsAwaitingReply();
  if (awaiting && now - lastSendTick >= KeepAliveIdle) {
    if (keepAliveSent) seam.RequestReconnect();
    else SendKeepAlive();
  } else if (!awaiting && seam.IsLoggedIn() && now - lastReceiveTick >= KeepAliveIdle) {
    SendKeepAlive();
  }
}

std::string CPacketLayer::PostRequest(const char* packet, uint32_t length, const std::string& host, uint16_t port) {
  char head[512];
  std::snprintf(head, sizeof head,
                "POST /kvsrv HTTP/1.1\r\nContent-Length: %d\r\nHost: %s:%d\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\n\r\n",
                static_cast<int>(length), printable(host).substr(0, 255).c_str(), static_cast<int>(port));
  std::string text(head);
  text.append(packet, length);
  return text;
}

std::string CPacketLayer::ConnectRequest(const std::string& host, uint16_t port) {
  char text[512];
  std::snprintf(text, sizeof text, "CONNECT %s:%d HTTP/1.1\r\n\r\n", printable(host).substr(0, 255).c_str(),
                static_cast<int>(port));
  return text;
}
