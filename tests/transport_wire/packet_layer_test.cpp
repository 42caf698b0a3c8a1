// Headers, numbering, acknowledgement, resends, the carriers and the receive
// cache of the packet layer.
#include <gtest/gtest.h>

#include "tests/transport_wire/WireFixture.h"

namespace {

// Shared by the login tests: the first three parameters are empty text.
const NetMessage LoginMessage = makeMessage(1, {"", "", "", "12", "1", "PPC", "M"});

TEST(PacketLayer, FirstLoginPacket) {
  WireClient client;
  client.layer.SetLoginMessage(LoginMessage.Clone());
  // A login written inside an attach packet makes SendData return 0, not a priority.
  EXPECT_EQ(client.layer.SendData(), 0);
  ASSERT_EQ(client.seam.writes.size(), 1u);
  // With no session the attach carries number 0, an empty session field and the login body.
  EXPECT_EQ(client.seam.writes[0], "<b44><h44>1<p>0</p><p></p></h44>" + bodyOf(LoginMessage) + "</b44>");
}

TEST(PacketLayer, ReattachWithAKnownSessionCarriesNoBody) {
  WireClient client;
  client.layer.SetLoginMessage(LoginMessage.Clone());
  client.layer.SetSessionID("S7");
  client.layer.IncreaseOutputCounter();
  EXPECT_EQ(client.layer.SendData(), 0);
  ASSERT_EQ(client.seam.writes.size(), 1u);
  // With session "S7" and an output counter of 1, the attach carries that number and session and
  // no body.
  EXPECT_EQ(client.seam.writes[0], packet(header(1, 1, "S7")));
}

TEST(PacketLayer, FourthMessageAfterThreeAcknowledged) {
  WireClient client;
  client.logIn();
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(client.layer.Queue(makeMessage(20, {"1", "1"})));
    EXPECT_EQ(client.layer.SendData(), 2);
    client.layer.OutputStore().PopFront(2);
    // Each acknowledgement names the number just written, so all three records go.
    client.receive(packet(header(5, n, "S")));
  }
  EXPECT_EQ(client.layer.SentStore().GetCount(), 0);
  NetMessage fourth = makeMessage(9, {"1", "file", "4"});
  client.layer.Queue(fourth);
  // The tick at the write is stored in the record of number 4.
  client.seam.now = 777;
  EXPECT_EQ(client.layer.SendData(), 2);
  EXPECT_EQ(client.seam.writes.back(), packet(header(2, 4, "S") + bodyOf(fourth)));
  LastNetMessage* record = client.layer.GetSentNetMessageByNumber(4);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->state, LastNetMessage::SentStateSent);
  EXPECT_EQ(record->tick, 777u);
  EXPECT_EQ(client.layer.GetOutputCounter(), 4u);
  EXPECT_EQ(client.seam.giveUps, 0);
}

TEST(PacketLayer, AcknowledgeRemovesOnlyItsRecord) {
  WireClient client;
  client.logIn();
  for (int i = 0; i < 3; ++i) {
    client.layer.Queue(makeMessage(20, {"1", "1"}));
    client.layer.SendData();
    client.layer.OutputStore().PopFront(2);
  }
  // Acknowledging 2 leaves records 1 and 3 alone.
  client.receive(packet(header(5, 2, "S")));
  EXPECT_EQ(client.layer.GetSentNetMessageByNumber(2), nullptr);
  EXPECT_NE(client.layer.GetSentNetMessageByNumber(3), nullptr);
  EXPECT_NE(client.layer.GetSentNetMessageByNumber(1), nullptr);
  EXPECT_EQ(client.seam.giveUps, 0);
}

TEST(PacketLayer, FailedWriteKeepsTheNumber) {
  WireClient client;
  client.logIn();
  client.layer.Queue(makeMessage(20, {"1", "1"}));
  client.seam.failWrites = true;
  // A failed write returns -1, leaves the counter at 0 and keeps the message queued.
  EXPECT_EQ(client.layer.SendData(), -1);
  EXPECT_EQ(client.layer.GetOutputCounter(), 0u);
  EXPECT_EQ(client.layer.OutputStore().GetCount(), 1);
  client.seam.failWrites = false;
  EXPECT_EQ(client.layer.SendData(), 2);
  EXPECT_EQ(client.layer.GetOutputCounter(), 1u);
  EXPECT_EQ(client.layer.SentStore().GetCount(), 1);  // the record was reused
}

// A row for HeaderTable: counters to start from, the packet received and the answer expected.
struct HeaderCase {
  const char* name;
  uint32_t in;
  uint32_t out;
  std::string received;  // the packet
  bool used;             // AnalizeHeader's result is non-zero
  bool givenUp;
  std::string written;   // the packet written in answer, or empty
  uint32_t inAfter;
};

TEST(PacketLayer, HeaderTable) {
  const std::string S = "S";
  // in and out set the counters, and out also seeds that many sent records. With in 3, data
  // numbered 4 is taken and acknowledged as 4; data numbered 3 or 1 is acknowledged as 3 and not
  // taken; data numbered 5 gets a reset, type 4, and a give-up.
  const HeaderCase cases[] = {
      {"data in order", 3, 0, packet(header(2, 4, S)), true, false, packet(header(5, 4, S)), 4},
      {"duplicate data", 3, 0, packet(header(2, 3, S)), false, false, packet(header(5, 3, S)), 3},
      {"older duplicate", 3, 0, packet(header(2, 1, S)), false, false, packet(header(5, 3, S)), 3},
      {"data ahead", 3, 0, packet(header(2, 5, S)), false, true, packet(header(4, 0, S)), 3},
      {"resend of other than the last", 0, 3, packet(header(3, 1, S)), false, true, packet(header(4, 0, S)), 0},
      {"reset", 0, 0, packet(header(4, 0, S)), false, true, packet(header(4, 0, S)), 0},
      {"acknowledge never sent", 0, 3, packet(header(5, 4, S)), false, true, packet(header(4, 0, S)), 0},
      {"acknowledge", 0, 3, packet(header(5, 3, S)), true, false, "", 0},
      {"unknown type", 0, 0, packet(header(9, 1, S)), true, false, "", 0},
      {"no fields", 0, 0, packet("<h44>5</h44>"), false, true, "", 0},
      {"no header", 0, 0, packet("<g44>12</g44>"), false, false, "", 0},
      {"header too long", 3, 0, packet("<h44>2<p>4</p><p>" + std::string(240, 'x') + "</p></h44>"), false, false, "", 3},
      {"repeated header start", 3, 0, packet("<h44>junk<h44>2<p>4</p><p>S</p></h44>"), true, false,
       packet(header(5, 4, S)), 4},
      {"empty fields skipped", 3, 0, packet("<h44>2<p></p><p>4</p><p>S</p></h44>"), true, false,
       packet(header(5, 4, S)), 4},
      {"attach behind", 0, 0, packet(header(1, 2, S)), true, false, packet(header(3, 0, S)), 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    WireClient client;
    client.logIn();
    // Counters come first; the sent records seeded next give acknowledgements and resend requests
    // something to match.
    client.setCounters(c.in, c.out);
    for (uint32_t n = 1; n <= c.out; ++n) {
      auto* record = new LastNetMessage;
      record->number = n;
      record->message = makeMessage(20, {"1"}).Clone();
      client.layer.SentStore().AddSent(record);
    }
    int32_t type = -1;
    // The out parameter receives the header type; it is not checked here.
    uint32_t result = client.layer.AnalizeHeader(c.received.data(), static_cast<uint32_t>(c.received.size()), &type);
    EXPECT_EQ(result != 0, c.used);
    EXPECT_EQ(client.seam.giveUps, c.givenUp ? 1 : 0);
    // The acknowledgement token comes back only with a header this end
    // writes: an acknowledge received returns none.
    if (c.written.empty()) {
      EXPECT_TRUE(client.seam.writes.empty());
      EXPECT_EQ(client.seam.ackTokens, 0);
    } else {
      ASSERT_EQ(client.seam.writes.size(), 1u);
      EXPECT_EQ(client.seam.writes[0], c.written);
      EXPECT_EQ(client.seam.ackTokens, 1);
    }
    EXPECT_EQ(client.layer.GetInputCounter(), c.inAfter);
  }
}

TEST(PacketLayer, AcknowledgeRemovesTheRecordOfItsNumber) {
  WireClient client;
  client.logIn();
  client.setCounters(0, 3);
  for (uint32_t n = 1; n <= 3; ++n) {
    auto* record = new LastNetMessage;
    record->number = n;
    record->message = makeMessage(20, {"1"}).Clone();
    client.layer.SentStore().AddSent(record);
  }
  std::string ack = packet(header(5, 3, "S"));
  // A null type pointer is passed, which AnalizeHeader is expected to take.
  client.layer.AnalizeHeader(ack.data(), static_cast<uint32_t>(ack.size()), nullptr);
  EXPECT_EQ(client.layer.GetSentNetMessageByNumber(3), nullptr);
  // Exactly one of the three seeded records goes.
  EXPECT_EQ(client.layer.SentStore().GetCount(), 2);
}

TEST(PacketLayer, DuplicateDataIsAcknowledgedButDeliveredOnce) {
  WireClient client;
  client.logIn();
  std::string data = packet(header(2, 1, "S") + bodyOf(makeMessage(20, {"1", "x", "text"})));
  client.receive(data);
  client.receive(data);
  EXPECT_EQ(client.seam.delivered.size(), 1u);
  // Both copies are acknowledged with number 1, though only the first is delivered and counted.
  EXPECT_EQ(client.seam.writes, (std::vector<std::string>{packet(header(5, 1, "S")), packet(header(5, 1, "S"))}));
  EXPECT_EQ(client.layer.GetInputCounter(), 1u);
  EXPECT_EQ(client.seam.giveUps, 0);
}

TEST(PacketLayer, ResendRequestRequeuesTheLastMessage) {
  WireClient client;
  client.logIn();
  NetMessage last;
  for (int i = 1; i <= 3; ++i) {
    last = makeMessage(20, {"1", std::to_string(i)});
    client.layer.Queue(last);
    client.layer.SendData();
    client.layer.OutputStore().PopFront(2);
  }
  client.seam.awaiting = true;
  client.seam.clear();
  // A resend request numbered 2 after three writes: the counter winds back to 2, one token and one
  // release follow, and the last message is queued again at priority 4.
  client.receive(packet(header(3, 2, "S")));
  EXPECT_EQ(client.seam.giveUps, 0);
  EXPECT_EQ(client.seam.tokens, 1);
  EXPECT_EQ(client.seam.releases, 1);
  EXPECT_EQ(client.layer.GetOutputCounter(), 2u);
  NetMessage* queued = client.layer.OutputStore().FrontByPriority();
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->GetPriority(), 4);
  EXPECT_EQ(client.layer.SendData(), 4);
  // The copy goes out as number 3 with the last message's body.
  EXPECT_EQ(client.seam.writes.back(), packet(header(2, 3, "S") + bodyOf(last)));
  EXPECT_EQ(client.layer.SentStore().GetCount(), 3);  // record 3 reused
  // Number 9 was never written, so no resend is made.
  EXPECT_FALSE(client.layer.ReSendMessage(9));
}

// Two answers lost with their line: the time-out queues the last message
// again and winds the numbering back, after which the message before it is
// the newest number. A second time-out must not queue that one as well: the
// two copies would go out under each other's numbers, so the server would
// answer the older request again and never the newer one.
TEST(PacketLayer, OneResendCopyAtATimeKeepsItsNumber) {
  WireClient client;
  client.logIn();
  std::vector<NetMessage> sentMessages;
  for (int i = 1; i <= 2; ++i) {
    sentMessages.push_back(makeMessage(9, {"1", "file", std::to_string(i)}));
    client.layer.Queue(sentMessages.back());
    client.layer.SendData();
    client.layer.OutputStore().PopFront(2);
  }
  client.seam.clear();
  for (int i = 0; i < 2; ++i) {
    // Each time-out waits a full AcknowledgeTimeout after the previous tick.
    client.seam.now += CPacketLayer::AcknowledgeTimeout;
    client.layer.OnTimer();
  }
  // Only number 2 is written again, and once.
  EXPECT_EQ(client.drainNumbered(), (std::vector<std::string>{packet(header(2, 2, "S") + bodyOf(sentMessages[1]))}));
  EXPECT_EQ(client.layer.GetOutputCounter(), 2u);
}

// A request whose answer came (after a re-attach, say) but whose
// acknowledgement was lost is still on record, and its time-out queues a copy
// with the numbering wound back. A new request may not then take the
// copy's number, nor may a resend wind the numbering back under a newer
// message: either way one request goes out under the other's number, the
// server takes one for a duplicate and answers the other twice.
TEST(PacketLayer, ATimeOutsCopyAndANewRequestKeepTheirOwnNumbers) {
  const NetMessage first = makeMessage(9, {"1", "file", "1"});
  const NetMessage second = makeMessage(9, {"1", "file", "2"});
  struct Case {
    const char* name;
    bool timedOutFirst;  // the copy is queued before the new request is written
  } cases[] = {{"copy queued, then a request written at once", true},
               {"request written, then a stale resend", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireClient client;
    client.logIn();
    client.layer.Queue(first);
    ASSERT_EQ(client.layer.SendData(), 2);
    client.layer.OutputStore().PopFront(2);
    client.seam.now += CPacketLayer::AcknowledgeTimeout;
    if (c.timedOutFirst) {
      client.layer.OnTimer();
      ASSERT_EQ(client.layer.OutputStore().GetCount(), 1);
      // While the copy waits in the queue, an immediate write of a new request is refused; it is
      // queued behind the copy instead.
      EXPECT_FALSE(client.layer.WriteNow(second)) << "the new request took the copy's number";
      client.layer.Queue(second);
    } else {
      ASSERT_TRUE(client.layer.WriteNow(second));
      EXPECT_FALSE(client.layer.ReSendMessage(1)) << "a resend wound the numbering back under a newer message";
      EXPECT_EQ(client.layer.OutputStore().GetCount(), 0);
    }
    // Number 1 goes out first; it is repeated only when the copy was queued, and the new request
    // always takes number 2.
    std::vector<std::string> expected = {packet(header(2, 1, "S") + bodyOf(first))};
    if (c.timedOutFirst) expected.push_back(packet(header(2, 1, "S") + bodyOf(first)));
    expected.push_back(packet(header(2, 2, "S") + bodyOf(second)));
    EXPECT_EQ(client.drainNumbered(), expected);
    EXPECT_EQ(client.layer.GetOutputCounter(), 2u);
  }
}

// Each row gives the logged-in and awaiting switches, whether a keep-alive went out, ticks since
// the last send and receive, and what the timer should do: idle 60000 ticks writes a keep-alive,
// 59999 does not, and an answer overdue after a keep-alive asks for a reconnect.
TEST(PacketLayer, AcknowledgeTimeoutAndKeepAliveRules) {
  const std::string keepAlive = packet(bodyOf(makeMessage(12, {"Keep-Alive"})));
  struct Case {
    const char* name;
    bool loggedIn;
    bool awaiting;
    bool keepAliveSent;
    uint32_t sinceSend;
    uint32_t sinceReceive;
    bool keepAliveWritten;
    bool reconnect;
  } cases[] = {
      {"idle and logged in", true, false, false, 0, 60000, true, false},
      {"not idle long enough", true, false, false, 0, 59999, false, false},
      {"idle but not logged in", false, false, false, 0, 90000, false, false},
      {"answer overdue", true, true, false, 60000, 0, true, false},
      {"answer overdue after a keep-alive", true, true, true, 60000, 0, false, true},
      {"answer not yet overdue", true, true, false, 59999, 90000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireClient client;
    client.seam.now = 1000;
    client.receive("");  // notes the receive tick
    // Places the send sinceSend ticks before the timer; for "answer overdue" the tick is 1000 -
    // 60000 modulo 2^32, so the timer at 1000 sees 60000 since the send and 0 since the receive.
    client.seam.now = 1000 + c.sinceReceive - c.sinceSend;
    client.layer.SendHeaderCommand(5);  // notes the send tick
    if (c.keepAliveSent) client.layer.SendKeepAlive();
    client.seam.clear();
    client.seam.loggedIn = c.loggedIn;
    client.seam.awaiting = c.awaiting;
    client.seam.now = 1000 + c.sinceReceive;
    client.layer.OnTimer();
    // A keep-alive is a type 12 body inside a packet with no header.
    EXPECT_EQ(!client.seam.writes.empty() && client.seam.writes[0] == keepAlive, c.keepAliveWritten);
    EXPECT_EQ(client.seam.reconnects, c.reconnect ? 1 : 0);
  }

  for (uint32_t waited : {29999u, 30000u}) {
    SCOPED_TRACE(waited);
    WireClient client;
    client.logIn();
    // Starting 0xFFF ticks below the wrap, each wait below carries the tick past zero.
    client.seam.now = 0xFFFFF000u;  // the tick wraps meanwhile
    client.layer.Queue(makeMessage(20, {"1"}));
    client.layer.SendData();
    client.layer.OutputStore().PopFront(2);
    client.seam.now += waited;
    client.receive("");
    client.layer.OnTimer();
    // A copy is queued after 30000 ticks and not after 29999, with elapsed time measured across
    // the wrap.
    EXPECT_EQ(client.layer.OutputStore().GetCount(), waited >= 30000 ? 1 : 0);
  }
}

TEST(PacketLayer, PiecesOfTheBase64Text) {
  // Lengths of the Base64 text: a multiple of the piece size yields a last,
  // empty piece (the NUL is counted).
  struct Case {
    size_t bytes;
    size_t encoded;
    int pieces;
  } cases[] = {{0, 0, 1}, {1533, 2044, 1}, {1536, 2048, 2}, {3069, 4092, 2}, {3072, 4096, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    WireClient client;
    NetMessage message = makeMessage(10, {"77"}, 3);
    message.GetParams().Add(std::string(c.bytes, 'q').data(), static_cast<uint32_t>(c.bytes));
    ASSERT_TRUE(client.layer.PackageAndSetToOutputQueue(message));
    // One send token is released for each piece queued.
    EXPECT_EQ(client.seam.tokens, c.pieces);
    std::string joined;
    for (int k = 1; k <= c.pieces; ++k) {
      NetMessage* piece = client.layer.OutputStore().FrontByPriority();
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(piece->GetType(), 10);
      EXPECT_EQ(piece->GetPriority(), 3);
      EXPECT_STREQ(piece->GetParams().TextAt(0), "77");
      EXPECT_EQ(std::string(piece->GetParams().TextAt(1)), std::to_string(k) + "/" + std::to_string(c.pieces));
      std::string text = piece->GetParams().TextAt(2);
      EXPECT_LE(text.size(), CPacketLayer::PieceSize);
      if (k == c.pieces && c.encoded % CPacketLayer::PieceSize == 0) {
        EXPECT_EQ(text, "");
      }
      joined += text;
      client.layer.OutputStore().PopFront(3);
    }
    EXPECT_EQ(joined.size(), c.encoded);
  }
}

TEST(PacketLayer, PacketsAcrossReads) {
  WireClient client;
  client.logIn();
  std::string first = packet(header(2, 1, "S") + bodyOf(makeMessage(20, {"1", "a", "first"})));
  std::string second = packet(header(2, 2, "S") + bodyOf(makeMessage(20, {"1", "b", "second"})));
  std::string stream = first + second;
  // Every cut of the stream into two reads, start markers cut included.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    WireClient each;
    each.logIn();
    each.receive(stream.substr(0, cut));
    // Nothing is delivered before the first packet is complete.
    if (cut < first.size()) {
      EXPECT_TRUE(each.seam.delivered.empty());
    }
    each.receive(stream.substr(cut));
    ASSERT_EQ(each.seam.delivered.size(), 2u);
    EXPECT_STREQ(deliveredMessage(each.seam, 0)->GetParams().TextAt(2), "first");
    EXPECT_STREQ(deliveredMessage(each.seam, 1)->GetParams().TextAt(2), "second");
    EXPECT_EQ(each.seam.giveUps, 0);
  }
  // One byte at a time.
  for (char c : stream) client.receive(std::string(1, c));
  EXPECT_EQ(client.seam.delivered.size(), 2u);
  EXPECT_EQ(client.seam.giveUps, 0);
}

TEST(PacketLayer, AReadLargerThanTheCache) {
  WireClient client;
  client.logIn();
  std::string stream;
  for (uint32_t n = 1; n <= 3; ++n)
    stream += packet(header(2, n, "S") + bodyOf(makeMessage(20, {"1", std::string(2000, 'a' + n)})));
  ASSERT_GT(stream.size(), PacketCache::Capacity);
  client.receive(stream);
  EXPECT_EQ(client.seam.delivered.size(), 3u);
  EXPECT_EQ(client.seam.giveUps, 0);
}

TEST(PacketLayer, RawMessages) {
  WireClient client;
  client.logIn();
  // A type 10500 message writes its one parameter as it stands inside the packet, with no header
  // and no number.
  ASSERT_TRUE(client.layer.Queue(makeMessage(10500, {"<g44>5</g44>"}, 3)));
  EXPECT_EQ(client.layer.SendData(), 3);
  EXPECT_EQ(client.seam.writes.back(), "<b44><g44>5</g44></b44>");
  EXPECT_EQ(client.layer.GetOutputCounter(), 0u);  // not numbered
  // A 2490-character raw text is refused.
  EXPECT_FALSE(client.layer.Queue(makeMessage(10500, {std::string(2490, 'r')})));
}

TEST(PacketLayer, ReceivedTextFaults) {
  struct Case {
    const char* name;
    int32_t connectionType;
    std::vector<std::string> reads;
    size_t delivered;
    int giveUps;
  };
  const std::string data = packet(header(2, 1, "S") + bodyOf(makeMessage(20, {"1", "a", "x"})));
  // Rows with connection type 2 are the POST cases by name; a refusing or unparsable HTTP answer
  // gives up once, a 200 answer is skipped even when cut in two, and a packet past the size limit,
  // whole or still pending, gives up.
  const Case cases[] = {
      {"HTTP status line without a packet", 0, {"HTTP/1.1 503 Service Unavailable\r\nServer: x\r\n\r\n"}, 0, 1},
      {"garbage before a packet", 0, {"xyz" + data}, 1, 0},
      {"a lone start marker prefix waits", 0, {"<b4", data.substr(3)}, 1, 0},
      {"oversized packet", 0, {"<b44>" + std::string(2500, 'a') + "</b44>"}, 0, 1},
      {"oversized pending packet", 0, {"<b44>" + std::string(2490, 'a'), std::string(10, 'a')}, 0, 1},
      {"POST answer skipped", 2, {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n" + data}, 1, 0},
      {"POST answer cut inside its header", 2, {"HTTP/1.1 200 OK\r\nContent-", "Length: 9\r\n\r\n" + data}, 1, 0},
      {"POST answer refusing", 2, {"HTTP/1.1 403 Forbidden\r\n\r\n"}, 0, 1},
      {"header-only POST answers between packets", 2,
       {"HTTP/1.1 200 OK\r\n\r\n", data + "HTTP/1.1 200 OK\r\n\r\n"}, 1, 0},
      {"NUL ends the read", 0, {data + std::string(1, '\0') + "garbage"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireClient client;
    client.logIn();
    client.layer.SetConnectionType(c.connectionType);
    for (const std::string& read : c.reads) client.receive(read);
    EXPECT_EQ(client.seam.delivered.size(), c.delivered);
    EXPECT_EQ(client.seam.giveUps, c.giveUps);
  }
}

TEST(PacketLayer, ANewConnectionForgetsThePartialProxyAnswer) {
  WireClient client;
  client.layer.SetConnectionType(CPacketLayer::ConnectionTunnel);
  client.receive("HTTP/1.1 200 Conn");  // the connection is lost here
  // Clearing drops the partial answer, so the 502 is read as a fresh answer and the tunnel is
  // refused.
  client.layer.ClearReceiveCache();
  client.receive("HTTP/1.1 502 Bad Gateway\r\n\r\n");
  EXPECT_FALSE(client.layer.IsTunnelEstablished());
  EXPECT_EQ(client.seam.giveUps, 1);
}

TEST(PacketLayer, BodyWithoutEndIsNeitherAcknowledgedNorDelivered) {
  WireClient client;
  client.logIn();
  // The body has no closing marker, so the packet is neither acknowledged nor counted.
  client.receive(packet(header(2, 1, "S") + "<g44>20<p>1</p>"));
  EXPECT_TRUE(client.seam.writes.empty());
  EXPECT_TRUE(client.seam.delivered.empty());
  EXPECT_EQ(client.layer.GetInputCounter(), 0u);
  EXPECT_EQ(client.seam.giveUps, 0);
  // The peer's resend of the same number is then taken.
  client.receive(packet(header(2, 1, "S") + bodyOf(makeMessage(20, {"1"}))));
  EXPECT_EQ(client.seam.delivered.size(), 1u);
  EXPECT_EQ(client.layer.GetInputCounter(), 1u);
}

TEST(PacketLayer, FixedFieldsAreBounded) {
  WireClient client;
  std::string longSession(80, 's');
  client.receive(packet("<h44>1<p>0</p><p>" + longSession + "</p></h44>"));
  // A session arriving in an attach is cut to MaxField characters.
  EXPECT_EQ(client.layer.GetSessionID(), longSession.substr(0, CPacketLayer::MaxField));
  client.layer.SetSessionID(std::string(200, 'q').c_str());
  // A session set directly is cut to fit SessionSize with room for its terminator.
  EXPECT_EQ(client.layer.GetSessionID().size(), CPacketLayer::SessionSize - 1);
  EXPECT_LT(std::string(client.layer.BuildHeader(2)).size(), CPacketLayer::HeaderBufferSize);
  // A number field longer than 49 characters is read from its first 49.
  CPacketLayer::HeaderInfo info =
      CPacketLayer::ParseHeader(("<h44>2<p>" + std::string(60, '9') + "</p></h44>").c_str(), 200);
  EXPECT_TRUE(info.found);
  // Forty-nine nines exceed a uint32_t, so the number is read as UINT32_MAX.
  EXPECT_EQ(info.number, UINT32_MAX);
  // The packet limit caps a file part near 1.7 KB (1752 bytes with a 6-character identifier).
  EXPECT_TRUE(CPacketLayer::FitsPacket(makeMessage(9, {"2", "file-1", "12345", base64Of(std::string(1752, 'p'))})));
  EXPECT_FALSE(CPacketLayer::FitsPacket(makeMessage(9, {"2", "file-1", "12345", base64Of(std::string(1755, 'p'))})));
  // An outgoing message whose packet would pass the limit is refused.
  EXPECT_FALSE(client.layer.Queue(makeMessage(20, {std::string(2450, 'x')})));
  // The 2300-character message fits and the 2450-character one is refused.
  EXPECT_TRUE(client.layer.Queue(makeMessage(20, {std::string(2300, 'x')})));
}

TEST(PacketLayer, PostCarrier) {
  WireClient client;
  client.layer.SetConnectionType(CPacketLayer::ConnectionPost);
  client.layer.SetLoginMessage(LoginMessage.Clone());
  client.layer.SendData();
  // Logged in only after the login has been written, so the next message goes out as numbered
  // data.
  client.logIn();
  client.layer.Queue(makeMessage(20, {"1", "1"}));
  client.layer.SendData();
  client.layer.SendHeaderCommand(5);
  client.layer.SendKeepAlive();  // never wrapped
  ASSERT_EQ(client.seam.writes.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string& text = client.seam.writes[i];
    ASSERT_TRUE(text.starts_with("POST /kvsrv HTTP/1.1\r\nContent-Length: "));
    size_t blank = text.find("\r\n\r\n");
    ASSERT_NE(blank, std::string::npos);
    // The first ": " is that of Content-Length, which the request puts first.
    size_t length = std::stoul(text.substr(text.find(": ") + 2));
    // Content-Length must equal the bytes after the blank line.
    EXPECT_EQ(length, text.size() - blank - 4);
    EXPECT_NE(text.find("\r\nHost: game.example:800\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("</b44>"));
  }
  // The keep-alive is written without the POST wrapping.
  EXPECT_TRUE(client.seam.writes[3].starts_with("<b44><g44>12"));
}

TEST(PacketLayer, ConnectTunnel) {
  WireClient client;
  client.layer.SetConnectionType(CPacketLayer::ConnectionTunnel);
  client.layer.SetHost("game.example\r\nX-Injected: 1");
  client.layer.SetLoginMessage(LoginMessage.Clone());
  EXPECT_EQ(client.layer.SendData(), 0);
  ASSERT_EQ(client.seam.writes.size(), 1u);
  // The CONNECT line names the host with its CR and LF removed, and port 800.
  EXPECT_EQ(client.seam.writes[0], "CONNECT game.exampleX-Injected: 1:800 HTTP/1.1\r\n\r\n");

  client.receive("HTTP/1.1 200 Connection established\r\n");
  // The status line alone does not establish the tunnel; the blank line ending the proxy's answer
  // does.
  EXPECT_FALSE(client.layer.IsTunnelEstablished());
  client.receive("Proxy-Agent: p\r\n\r\n");
  EXPECT_TRUE(client.layer.IsTunnelEstablished());
  // Once established, one send token and one release follow.
  EXPECT_EQ(client.seam.tokens, 1);
  EXPECT_EQ(client.seam.releases, 1);
  EXPECT_EQ(client.seam.giveUps, 0);
  client.seam.clear();
  EXPECT_EQ(client.layer.SendData(), 0);
  // After the tunnel, the next write is the login attach with its body.
  EXPECT_TRUE(client.seam.writes[0].starts_with("<b44><h44>1<p>0</p><p></p></h44><g44>1"));

  WireClient refused;
  refused.layer.SetConnectionType(CPacketLayer::ConnectionTunnel);
  // A 502 from the proxy refuses the tunnel and gives up once.
  refused.receive("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 200\r\n\r\n");
  EXPECT_FALSE(refused.layer.IsTunnelEstablished());
  EXPECT_EQ(refused.seam.giveUps, 1);
}

}  // namespace
