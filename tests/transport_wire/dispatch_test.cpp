// The handling of received messages by type, piece reassembly, and the two
// ends of one connection talking through the same layer.
#include <gtest/gtest.h>

#include <random>

#include "tests/transport_wire/WireFixture.h"

namespace {

// Each row gives a received type and its first parameter, the package kind the seam should get,
// the error or information code, and how often the sender is released; a type 0 message should
// also close the server side once.
TEST(Dispatch, TableOfTypes) {
  struct Case {
    int32_t type;
    std::string status;
    int32_t kind;  // delivered package kind, -1 none
    uint32_t code;
    int releases;
  } cases[] = {
      {0, "12", NetPackage::KindError, 12, 0},
      {2, "1", NetPackage::KindMessage, 0, 1},
      {3, "1", NetPackage::KindMessage, 0, 1},
      {4, "3", NetPackage::KindMessage, 0, 0},
      {4, "1", NetPackage::KindMessage, 0, 1},
      {5, "1", NetPackage::KindMessage, 0, 0},
      {6, "1", NetPackage::KindMessage, 0, 0},
      {7, "0", NetPackage::KindError, 7, 1},
      {7, "1", NetPackage::KindInformation, 1, 1},
      {8, "1", NetPackage::KindMessage, 0, 1},
      {9, "0", NetPackage::KindMessage, 0, 1},
      {12, "Keep-Alive", -1, 0, 0},
      {21, "1", NetPackage::KindMessage, 0, 1},
      {19, "1", NetPackage::KindMessage, 0, 0},
      {20, "1", NetPackage::KindMessage, 0, 1},
      {100, "1", NetPackage::KindMessage, 0, 1},
      {101, "1", NetPackage::KindMessage, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.status);
    WireClient client;
    client.logIn();
    // One message is queued and written first, so a reply that relates to the last message sent
    // can be checked against its body.
    NetMessage last = makeMessage(20, {"1", "1"});
    client.layer.Queue(last);
    client.layer.SendData();
    client.layer.HandleReceived(makeMessage(c.type, {c.status, "b"}));
    EXPECT_EQ(client.seam.releases, c.releases);
    if (c.kind < 0) {
      EXPECT_TRUE(client.seam.delivered.empty());
      continue;
    }
    ASSERT_EQ(client.seam.delivered.size(), 1u);
    const NetPackage& package = *client.seam.delivered[0];
    EXPECT_EQ(package.GetKind(), c.kind);
    if (c.kind == NetPackage::KindError) {
      auto* error = static_cast<NetError*>(package.GetObject());
      EXPECT_EQ(error->GetCode(), c.code);
      // Only the type 7 error is expected to carry a related message; the type 0 error, coded by
      // its status "12", carries none.
      EXPECT_EQ(error->GetRelated() != nullptr, c.code == 7);
    } else if (c.kind == NetPackage::KindInformation) {
      auto* information = static_cast<NetInformation*>(package.GetObject());
      EXPECT_EQ(information->GetCode(), c.code);
      ASSERT_NE(information->GetRelated(), nullptr);
      // The related message must serialize the same as the one written before the reply.
      EXPECT_EQ(bodyOf(*static_cast<NetMessage*>(information->GetRelated())), bodyOf(last));
    } else {
      EXPECT_EQ(static_cast<NetMessage*>(package.GetObject())->GetType(), c.type);
    }
    EXPECT_EQ(client.seam.closedCalls, c.type == 0 ? 1 : 0);
  }
}

TEST(Dispatch, LoginReplyInTheAttachPacketOrAsMessageOne) {
  // The reply's second parameter is Base64 text; the message delivered holds it decoded, while the
  // stored login message keeps the Base64 form.
  NetMessage reply = makeMessage(1, {"1", base64Of("token"), "fid", "32", "Saltrun.cab", "1000", "0", "1"});
  const std::string attach = header(1, 0, "S9");
  for (bool inAttach : {true, false}) {
    SCOPED_TRACE(inAttach);
    WireClient client;
    // The login message and the pending flag make the layer treat the incoming type 1 body as the
    // answer to its login.
    client.layer.SetLoginMessage(makeMessage(1, {"", "", "", "12", "1", "PPC", "M"}).Clone());
    client.layer.SetLoginPending(true);
    client.seam.awaiting = true;
    if (inAttach) {
      // The reply travels in the body of the attach packet itself.
      client.receive(packet(attach + bodyOf(reply)));
    } else {
      client.receive(packet(attach));
      // The attach alone already logs in, before the reply arrives as data number 1.
      EXPECT_TRUE(client.seam.loggedIn);
      client.receive(packet(header(2, 1, "S9") + bodyOf(reply)));
    }
    EXPECT_EQ(client.seam.giveUps, 0);
    EXPECT_TRUE(client.seam.loggedIn);
    EXPECT_EQ(client.layer.GetSessionID(), "S9");
    EXPECT_FALSE(client.layer.IsLoginPending());
    ASSERT_EQ(client.seam.delivered.size(), 1u);
    const NetMessage* delivered = deliveredMessage(client.seam, 0);
    ASSERT_NE(delivered, nullptr);
    // Decoded bytes are stored with their NUL, hence z.
    EXPECT_EQ(paramsOf(*delivered)[1], z("token"));
    EXPECT_STREQ(delivered->GetParams().TextAt(3), "32");
    std::unique_ptr<NetMessage> login(client.layer.CloneLoginMessage());
    // The stored login message takes the Base64 form of the value delivered decoded above.
    EXPECT_STREQ(login->GetParams().TextAt(1), base64Of("token").c_str());
  }
}

// An attach naming a session other than the one set is not taken as a login; the second attach,
// naming the same session, is.
TEST(Dispatch, AttachWithAnotherSessionDoesNotLogIn) {
  WireClient client;
  client.layer.SetSessionID("A");
  client.receive(packet(header(5, 0, "B")));
  EXPECT_FALSE(client.seam.loggedIn);
  client.receive(packet(header(5, 0, "A")));
  EXPECT_TRUE(client.seam.loggedIn);
}

// Pieces as a server cuts them: status (when the type has one), identifier,
// "k/n", up to 2048 Base64 characters; the NUL counts toward the last piece.
std::vector<NetMessage> serverPieces(int32_t type, const std::string& status, const std::string& id,
                                     const std::string& payload) {
  std::string encoded = base64Of(payload);
  // The +1 counts the NUL: with PieceSize 2048, 2048 Base64 characters give (2048 + 1 + 2047) /
  // 2048 = 2 pieces, the second one empty.
  size_t count = (encoded.size() + 1 + CPacketLayer::PieceSize - 1) / CPacketLayer::PieceSize;
  std::vector<NetMessage> pieces;
  for (size_t k = 1; k <= count; ++k) {
    size_t offset = (k - 1) * CPacketLayer::PieceSize;
    // An offset at the end of the text yields an empty last piece instead of a substring.
    std::string text = offset < encoded.size() ? encoded.substr(offset, CPacketLayer::PieceSize) : "";
    std::string progress = std::to_string(k) + "/" + std::to_string(count);
    // Types without a status start with the identifier.
    if (status.empty()) pieces.push_back(makeMessage(type, {id, progress, text}));
    else pieces.push_back(makeMessage(type, {status, id, progress, text}));
  }
  return pieces;
}

// Pieces as our own sender cuts them.
std::vector<NetMessage> clientPieces(int32_t type, const std::string& id, const std::string& payload) {
  // A fresh layer cuts the message; pieces are copied out of its output store in priority order
  // until it is empty, which is why they are copied before each pop.
  WireClient sender;
  NetMessage message = makeMessage(type, {id});
  // The payload is added as raw bytes with its length, so NULs and any other byte value survive.
  message.GetParams().Add(payload.data(), static_cast<uint32_t>(payload.size()));
  EXPECT_TRUE(sender.layer.PackageAndSetToOutputQueue(message));
  std::vector<NetMessage> pieces;
  while (NetMessage* front = sender.layer.OutputStore().FrontByPriority()) {
    pieces.push_back(*front);
    sender.layer.OutputStore().PopFront(front->GetPriority());
  }
  return pieces;
}

std::string payloadOf(size_t size, unsigned seed) {
  // A fixed seed makes each payload the same on every run, while still holding any byte value, NUL
  // included.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// InOrder feeds each piece once, Duplicated feeds each piece twice in a row, Interleaved follows
// each piece with the same index of a second transfer.
enum class Order { InOrder, Duplicated, Interleaved };

TEST(Reassembly, EveryClassSizeAndOrder) {
  const size_t sizes[] = {0, 1, 2047, 2048, 2049, 100000};
  // Types 8, 21, 9 and 300 are built the way a server sends them; the others are cut by this
  // layer's own sender.
  const int32_t types[] = {10, 400, 449, 8, 21, 9, 300};
  for (int32_t type : types) {
    for (size_t size : sizes) {
      for (Order order : {Order::InOrder, Order::Duplicated, Order::Interleaved}) {
        SCOPED_TRACE("type " + std::to_string(type) + " size " + std::to_string(size) + " order " +
                     std::to_string(static_cast<int>(order)));
        const std::string payload = payloadOf(size, static_cast<unsigned>(size + type));
        // The second transfer is never empty and its length differs from the first.
        const std::string other = payloadOf(size / 2 + 5, 7);
        WireClient client;
        client.logIn();
        std::vector<NetMessage> pieces, otherPieces;
        if (type == 8) {
          pieces = serverPieces(8, "4", "f1", payload);
          otherPieces = serverPieces(8, "4", "f2", other);
        } else if (type == 21) {
          // The type 21 status 2 message opens the transfer for identifier f1; the whole delivered
          // later keeps its status and its two texts in place of identifier and progress.
          client.layer.HandleReceived(makeMessage(21, {"2", "promo-a", "promo-b", "f1"}));
          pieces = serverPieces(21, "3", "f1", payload);
        } else if (type == 9) {
          // Types 9 and 300 arrive as one message each, so nothing is cut.
          pieces = {makeMessage(9, {"2", "f1", "1/1", base64Of(payload)})};
          otherPieces = {makeMessage(9, {"2", "f2", "1/1", base64Of(other)})};
        } else if (type == 300) {
          pieces = {makeMessage(300, {base64Of(payload), "second"})};
          otherPieces = {makeMessage(300, {base64Of(other), "second"})};
        } else {
          pieces = clientPieces(type, "f1", payload);
          otherPieces = clientPieces(type, "f2", other);
        }
        std::vector<NetMessage> feed;
        for (size_t i = 0; i < pieces.size(); ++i) {
          feed.push_back(pieces[i]);
          if (order == Order::Duplicated) feed.push_back(pieces[i]);
          if (order == Order::Interleaved && i < otherPieces.size()) feed.push_back(otherPieces[i]);
        }
        if (order == Order::Interleaved)
          for (size_t i = pieces.size(); i < otherPieces.size(); ++i) feed.push_back(otherPieces[i]);
        // Drops what was delivered while setting up, such as the type 21 opening message, so only
        // the feed's deliveries are counted.
        client.seam.clear();
        for (const NetMessage& piece : feed) client.layer.HandleReceived(piece);

        std::vector<std::vector<std::string>> wholes;
        for (size_t i = 0; i < client.seam.delivered.size(); ++i)
          if (const NetMessage* message = deliveredMessage(client.seam, i)) wholes.push_back(paramsOf(*message));
        std::vector<std::string> expected;
        // Progress of the last piece, for instance "2/2", as types 8 and 10 keep it in the whole.
        std::string progress = std::to_string(pieces.size()) + "/" + std::to_string(pieces.size());
        switch (type) {
          case 8: expected = {z("4"), z("f1"), z(progress), z(payload)}; break;
          case 21: expected = {z("2"), z("promo-a"), z("promo-b"), z(payload)}; break;
          // The payload of type 9 is not given z: as its last parameter it is compared without a
          // NUL.
          case 9: expected = {z("2"), z("f1"), z("1/1"), payload}; break;
          case 300: expected = {z(payload), z("second")}; break;
          case 10: expected = {z("f1"), z(progress), z(payload)}; break;
          // Types 400 and 449 keep only the identifier and the payload.
          default: expected = {z("f1"), z(payload)}; break;
        }
        ASSERT_FALSE(wholes.empty());
        // A piece that is a whole transfer by itself is delivered each time.
        size_t copies = (order == Order::Duplicated && pieces.size() == 1) ? 2 : 1;
        size_t matching = 0;
        for (const auto& whole : wholes) matching += whole == expected;
        EXPECT_EQ(matching, copies);
        if (order == Order::Interleaved && !otherPieces.empty()) {
          EXPECT_EQ(wholes.size(), 2u);
          size_t others = 0;
          for (const auto& whole : wholes) {
            // The data parameter is the first for type 300 and the last otherwise; it is matched
            // on the second payload's prefix.
            const std::string& data = type == 300 ? whole.front() : whole.back();
            others += data.substr(0, other.size()) == other;
          }
          EXPECT_EQ(others, 1u);
        } else {
          EXPECT_EQ(wholes.size(), copies);
        }
        if (type == 21 && order == Order::InOrder) {
          // Every block but the last asks for the next one.
          EXPECT_EQ(client.layer.OutputStore().GetCount(), static_cast<int32_t>(pieces.size()));
        }
        // Every kept piece must be gone after each set, duplicates included.
        EXPECT_EQ(client.layer.PieceStore().GetCount(), 0);
        EXPECT_EQ(client.seam.giveUps, 0);
      }
    }
  }
}

TEST(Reassembly, ProgressAndIncompleteSets) {
  WireClient client;
  client.logIn();
  // 5000 bytes give 6668 Base64 characters, and (6668 + 1 + 2047) / 2048 = 4 pieces.
  std::vector<NetMessage> pieces = serverPieces(10, "", "9", payloadOf(5000, 1));
  ASSERT_EQ(pieces.size(), 4u);
  client.layer.HandleReceived(pieces[0]);
  client.layer.HandleReceived(pieces[2]);
  // The second package delivered is progress after piece 3 has arrived.
  ASSERT_EQ(client.seam.delivered.size(), 2u);
  auto* progress = static_cast<NetInformation*>(client.seam.delivered[1]->GetObject());
  EXPECT_EQ(progress->GetCode(), 3u);
  // Value1 is the piece number just taken and Value2 the count from its "k/n".
  EXPECT_EQ(progress->GetValue1(), 3);
  EXPECT_EQ(progress->GetValue2(), 4);
  // The last piece with piece 2 missing: nothing is delivered, nothing kept.
  client.layer.HandleReceived(pieces[3]);
  EXPECT_EQ(client.seam.delivered.size(), 2u);
  EXPECT_EQ(client.layer.PieceStore().GetCount(), 0);
  // Nonsense piece numbers are not kept.
  client.layer.HandleReceived(makeMessage(10, {"9", "5/4", "AAAA"}));
  client.layer.HandleReceived(makeMessage(10, {"9", "0/0", "AAAA"}));
  client.layer.HandleReceived(makeMessage(10, {"9", "nothing", "AAAA"}));
  EXPECT_EQ(client.layer.PieceStore().GetCount(), 0);
}

TEST(Reassembly, ThreeHundredClassSendsItsFirstParameterEncoded) {
  WireClient client;
  // A type in the 300 class, here 305 with priority 3, has its first parameter Base64-encoded when
  // queued and the rest left as given.
  NetMessage message = makeMessage(305, {}, 3);
  // Added with its length because the bytes hold a NUL.
  message.GetParams().Add("\x01\x02\x00\x03", 4);
  message.GetParams().AddText("plain");
  ASSERT_TRUE(client.layer.Queue(message));
  NetMessage* queued = client.layer.OutputStore().FrontByPriority();
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(paramsOf(*queued), (std::vector<std::string>{z(base64Of(std::string("\x01\x02\x00\x03", 4))), z("plain")}));
}

// Both ends on the same layer: a client and a server role exchanging every
// write through OnReceived, over POST as the hardest carrier.
TEST(TwoEnds, LoginDataAndAcknowledgementsOverPost) {
  RecordingSeam serverSeam;
  // A layer in the server role with its own seam; the two layers meet only through the writes the
  // lambdas below pass across.
  CPacketLayer server(serverSeam, CPacketLayer::Role::Server);
  WireClient client;
  client.layer.SetConnectionType(CPacketLayer::ConnectionPost);
  client.layer.SetLoginMessage(makeMessage(1, {"", "", "", "12", "1", "PPC", "M"}).Clone());
  client.layer.SetLoginPending(true);

  auto toServer = [&] {
    // Each recorded write is fed as one read, then the writes are cleared so the next relay
    // carries only new ones.
    for (const std::string& text : client.seam.writes) server.OnReceived(text.data(), static_cast<uint32_t>(text.size()));
    client.seam.writes.clear();
  };
  auto toClient = [&] {
    for (const std::string& text : serverSeam.writes)
      client.layer.OnReceived(text.data(), static_cast<uint32_t>(text.size()));
    serverSeam.writes.clear();
  };

  // The first write is the login inside an attach packet; the server delivers it as type 1 while
  // attachedSession stays empty.
  client.layer.SendData();
  toServer();
  EXPECT_EQ(serverSeam.attachedSession, "");
  ASSERT_EQ(serverSeam.delivered.size(), 1u);
  EXPECT_EQ(deliveredMessage(serverSeam, 0)->GetType(), 1);

  server.SetSessionID("srv-1");
  serverSeam.loggedIn = true;
  // The server answers with an attach and then the login reply as numbered data.
  server.WriteAttach(nullptr);
  server.WriteNumbered(makeMessage(1, {"1", base64Of("pw"), "fid", "32", "a.cab", "10", "0", "1"}));
  toClient();
  EXPECT_TRUE(client.seam.loggedIn);
  EXPECT_EQ(client.layer.GetSessionID(), "srv-1");
  ASSERT_EQ(client.seam.delivered.size(), 1u);
  toServer();  // the client's acknowledgement
  // The client's acknowledgement must empty the server's record of sent messages.
  EXPECT_EQ(server.SentStore().GetCount(), 0);

  client.seam.clear();
  client.layer.Queue(makeMessage(9, {"1", "fid", "1"}));
  client.layer.SendData();
  toServer();
  ASSERT_EQ(serverSeam.delivered.size(), 2u);
  EXPECT_EQ(deliveredMessage(serverSeam, 1)->GetType(), 9);
  // The server's input counter is 1: the type 9 message is the first numbered data it takes from
  // the client.
  EXPECT_EQ(server.GetInputCounter(), 1u);
  toClient();  // the server's acknowledgement
  EXPECT_EQ(client.layer.SentStore().GetCount(), 0);
  EXPECT_EQ(client.seam.giveUps + serverSeam.giveUps, 0);

  // The unnumbered control packets reach the server's handler.
  client.layer.SendKeepAlive();
  client.layer.SendDisconnect();
  toServer();
  ASSERT_EQ(serverSeam.delivered.size(), 4u);
  EXPECT_EQ(deliveredMessage(serverSeam, 2)->GetType(), 12);
  EXPECT_EQ(deliveredMessage(serverSeam, 3)->GetType(), 0);
  // The keep-alive and the disconnect are unnumbered, so the counter stays at 1.
  EXPECT_EQ(server.GetInputCounter(), 1u);
}

}  // namespace
