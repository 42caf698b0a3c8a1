// The game protocol and the transport under it, in one place: every message
// type, the position of each parameter, the header types of the packet layer,
// the error codes the handler sees and the limits both ends enforce. The
// server, the transport's packet layer and the game's online client name
// these; a number of the protocol written anywhere else is a copy to remove.
#pragma once

#include <cstdint>

namespace netproto {

// ---- message types (the first field of a body, "<g44>type<p>…") ----------

enum MessageType : int32_t {
  // Both ways. From the player: logout, one parameter "0". From the server:
  // the session ends, parameter Goodbye::Code is the error the player's
  // handler then gets (2: the server stops).
  MsgGoodbye = 0,
  // Player: login request (Login::*); server: login reply (LoginReply::*).
  MsgLogin = 1,
  // The framework's general messages (sendType2 … sendType6); the game
  // sends none of them.
  MsgType2 = 2,
  MsgType3 = 3,
  MsgType4 = 4,  // status 3 at parameter 0 leaves the sender waiting
  MsgType5 = 5,
  MsgType6 = 6,
  // Server: a request refused or answered with information; parameter 0 is
  // "0" for the refusal (error ErrRefused), otherwise information 1.
  MsgRefused = 7,
  // General message; with status 4 a large answer in pieces (piece fields
  // from parameter 1).
  MsgType8 = 8,
  // Player: request of one package part (PartRequest::*); server: the part
  // (PartReply::*).
  MsgFilePart = 9,
  // Both ways: a payload sent in Base64 pieces (piece fields from parameter 0).
  MsgChunked = 10,
  // The framework's general message with the one parameter "1" (sendType11).
  MsgType11 = 11,
  // Both ways, outside the numbering: keep-alive, parameter "Keep-Alive".
  MsgKeepAlive = 12,
  // Player: asks for the server text (ServerText::*, two parameters "1", "1");
  // server: the text.
  MsgServerText = 20,
  // Server: a promotion block (status 2: offer, 3: pieces); player: asks for
  // a block ("3", text, number).
  MsgPromo = 21,
};

// Answers in this range release the player's sender (it waits for them).
constexpr int32_t FirstAnswerType = 20;
constexpr int32_t LastAnswerType = 100;
// Parameter 0 travels Base64-encoded.
constexpr int32_t FirstEncodedType = 300;
constexpr int32_t LastEncodedType = 399;
// Payloads split into pieces, like MsgChunked.
constexpr int32_t FirstChunkedType = 400;
constexpr int32_t LastChunkedType = 449;
// Parameter 0 is a whole packet text written as it stands, unnumbered.
constexpr int32_t FirstRawType = 10000;
constexpr int32_t LastRawType = 11000;

constexpr bool isEncoded(int32_t type) { return type >= FirstEncodedType && type <= LastEncodedType; }
constexpr bool isChunked(int32_t type) {
  return type == MsgChunked || (type >= FirstChunkedType && type <= LastChunkedType);
}
// What the player's Send hands to the piece packer instead of queueing whole.
constexpr bool isPackaged(int32_t type) {
  return type == MsgChunked || (type >= FirstEncodedType && type <= LastChunkedType);
}
constexpr bool isRaw(int32_t type) { return type >= FirstRawType && type <= LastRawType; }

// ---- parameter positions ---------------------------------------------------

namespace Goodbye {
constexpr int32_t Code = 0;
}

namespace Login {
constexpr int32_t User = 0;      // Base64
constexpr int32_t Password = 1;  // Base64; filled with the reply's token when empty
constexpr int32_t Text3 = 2;
constexpr int32_t Number = 3;
constexpr int32_t Text4 = 4;
constexpr int32_t Text5 = 5;
constexpr int32_t Mark = 6;      // "M"
constexpr int32_t Count = 7;
}  // namespace Login

namespace LoginReply {
constexpr int32_t Status = 0;      // "1"
constexpr int32_t Token = 1;       // Base64 (the user name as logged in)
constexpr int32_t Identifier = 2;  // of the current package
constexpr int32_t Build = 3;
constexpr int32_t FileName = 4;
constexpr int32_t Size = 5;
constexpr int32_t Reserved = 6;    // "0"
constexpr int32_t Parts = 7;
constexpr int32_t Count = 8;
}  // namespace LoginReply

namespace PartRequest {
constexpr int32_t Status = 0;  // "1"
constexpr int32_t Identifier = 1;
constexpr int32_t Part = 2;    // 1-based
}  // namespace PartRequest

namespace PartReply {
constexpr int32_t Status = 0;  // PartSent, or PartMissing with empty data
constexpr int32_t Identifier = 1;
constexpr int32_t Part = 2;
constexpr int32_t Data = 3;    // Base64 on the wire, bytes at the handler
constexpr int32_t PartMissing = 0;
constexpr int32_t PartSent = 2;
}  // namespace PartReply

namespace ServerText {
constexpr int32_t HasText = 0;  // "0" none, "1" a text
constexpr int32_t Reserved = 1;
constexpr int32_t Text = 2;
}  // namespace ServerText

namespace Promo {
constexpr int32_t Status = 0;
constexpr int32_t Offer = 2;    // status: the offer, the block's name at BlockName
constexpr int32_t Pieces = 3;   // status: pieces from parameter 1; also the request's status
constexpr int32_t BlockName = 3;
constexpr int32_t OfferCount = 4;
}  // namespace Promo

// ---- packet-layer header types ("<h44>type<p>number</p><p>session</p>") ---

enum HeaderType : int32_t {
  HeaderAttach = 1,       // login or re-attach, with the session
  HeaderData = 2,         // a numbered message
  HeaderResend = 3,       // asks for the peer's last numbered message again
  HeaderReset = 4,        // the numbering is out of step: give the connection up
  HeaderAcknowledge = 5,  // a numbered message arrived
};

// ---- error codes at the player's handler -------------------------------------

enum ErrorCode : uint32_t {
  ErrServerStops = 2,   // the server's goodbye
  ErrRefused = 7,       // a request the server refused (MsgRefused "0")
  ErrGivenUp = 11,      // every reconnect attempt failed
  ErrServerEnds = 12,   // the server's goodbye with this code: the session is over
};

// ---- information codes at the player's handler -------------------------------

enum InformationCode : uint32_t {
  InfoAnswered = 1,        // MsgRefused with a non-zero status
  InfoPieceProgress = 3,   // piece k of n arrived (values k and n)
};

// ---- limits -------------------------------------------------------------------

constexpr uint32_t MaxHeader = 256;           // characters, markers included
constexpr uint32_t MaxHeaderField = 49;       // characters of a header field
constexpr uint32_t SessionSize = 50;          // session identifier, with its NUL
constexpr uint32_t MaxBody = 2500;            // serialized outgoing body
constexpr uint32_t PieceSize = 2048;          // Base64 characters per piece
constexpr uint32_t AcknowledgeTimeoutMs = 30000;
constexpr uint32_t KeepAliveIdleMs = 60000;
constexpr uint16_t GamePort = 800;
constexpr uint16_t TunnelPort = 80;

}  // namespace netproto
