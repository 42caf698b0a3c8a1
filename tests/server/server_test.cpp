// The server's own parts: settings, taking requests apart, the release
// folder; and the program itself, started and stopped with SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "server/ReleaseFolder.h"
#include "server/RequestFraming.h"
#include "server/ServerConfig.h"
#include "server/SessionStore.h"

namespace {

TEST(ServerConfig, ReadsSettingsAndReportsEveryBadLine) {
  ServerConfig config;
  std::vector<std::string> errors;
  // Covers comments, blank lines, optional spaces around "=", a quoted value returned without its
  // quotes, and "yes"/"on" as true.
  EXPECT_TRUE(config.ParseText("# a comment\n\nport = 8800\ntunnel_port=8080\nserver_text = \"Hello there\"\n"
                               "releases = /srv/releases\npart_size = 1000\nhttp_only = yes\nbare_bodies = on\n"
                               "idle_timeout = 240\n",
                               &errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(config.port, 8800);
  EXPECT_EQ(config.tunnelPort, 8080);
  EXPECT_EQ(config.serverText, "Hello there");
  EXPECT_EQ(config.releaseFolder, "/srv/releases");
  EXPECT_EQ(config.partSize, 1000u);
  EXPECT_TRUE(config.httpOnly);
  EXPECT_TRUE(config.bareBodies);
  EXPECT_EQ(config.idleTimeout, 240u);

  struct Case {
    const char* line;
  } bad[] = {{"port = 65536"}, {"port = -1"}, {"port ="}, {"part_size = 1729"}, {"part_size = 0"},
             {"colour = red"}, {"just words"}, {"verbose = maybe"}, {"bare_bodies = sometimes"}, {"session_timeout = 99999999999"},
             {"idle_timeout = 0"}, {"session_store = redis"}, {"session_store = redis://"}};
  for (const Case& c : bad) {
    // A fresh ServerConfig per case keeps values from earlier cases from hiding a lost line-1
    // setting.
    ServerConfig fresh;
    errors.clear();
    EXPECT_FALSE(fresh.ParseText(std::string("port = 900\n") + c.line + "\n", &errors)) << c.line;
    ASSERT_EQ(errors.size(), 1u) << c.line;
    EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u) << errors[0];
    EXPECT_EQ(fresh.port, 900) << "a good line was lost: " << c.line;
  }
}

// Omitted port and database default to 6379 and 0. An IPv6 host must be bracketed and comes back
// without the brackets. Port 0, 65536, non-digits, database 10000, an empty database after "/", an
// empty host, a space in the host, and other schemes are all rejected.
TEST(ServerConfig, ReadsRedisAddresses) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    uint16_t port;
    uint32_t db;
  } cases[] = {
      {"redis://10.0.0.5:6380/2", true, "10.0.0.5", 6380, 2},
      {"redis://cache.internal", true, "cache.internal", 6379, 0},
      {"redis://[::1]:7000/15", true, "::1", 7000, 15},
      {"redis://[::1]", true, "::1", 6379, 0},
      {"redis://::1", false, "", 0, 0},
      {"redis://h:0", false, "", 0, 0},
      {"redis://h:65536", false, "", 0, 0},
      {"redis://h:12x", false, "", 0, 0},
      {"redis://h/10000", false, "", 0, 0},
      {"redis://h/", false, "", 0, 0},
      {"redis://:6379", false, "", 0, 0},
      {"redis://a b:1", false, "", 0, 0},
      {"rediss://h", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    RedisAddress address;
    // ASSERT here stops the loop before the field checks can run on an address that failed to
    // parse.
    ASSERT_EQ(ParseRedisUrl(c.url, &address), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(address.host, c.host) << c.url;
    EXPECT_EQ(address.port, c.port) << c.url;
    EXPECT_EQ(address.db, c.db) << c.url;
  }
  ServerConfig config;
  std::string error;
  EXPECT_TRUE(config.Set("session_store", "redis://127.0.0.1:6379", &error));
  EXPECT_EQ(config.sessionStore, "redis://127.0.0.1:6379");
  EXPECT_FALSE(config.Set("session_store", "postgres://h", &error));
  // A rejected Set leaves the earlier value in place.
  EXPECT_EQ(config.sessionStore, "redis://127.0.0.1:6379") << "a bad value leaves the setting";
}

// One sink callback as recorded by feed; a null text pointer is stored as an empty string.
struct Piece {
  RequestFraming::Event event;
  std::string text;
};

// Feeds data in chunks of step bytes, where 0 means one chunk. It stops at the first Feed that
// returns false and reports that through ok.
std::vector<Piece> feed(RequestFraming& framing, const std::string& data, bool* ok, size_t step = 0) {
  std::vector<Piece> pieces;
  auto sink = [&](RequestFraming::Event event, const char* text, size_t length) {
    pieces.push_back({event, text ? std::string(text, length) : std::string()});
  };
  *ok = true;
  if (step == 0) step = data.size();
  // std::min trims the final chunk. For example, 10 bytes with step 7 are fed as 7 bytes, then 3.
  for (size_t at = 0; at < data.size() && *ok; at += step) *ok = framing.Feed(data.data() + at, std::min(step, data.size() - at), sink);
  return pieces;
}

TEST(RequestFraming, TakesApartPacketsTunnelsAndPosts) {
  const std::string packet = "<b44><h44>1<p>0</p><p></p></h44></b44>";
  const std::string post = "POST /kvsrv HTTP/1.1\r\nContent-Length: " + std::to_string(packet.size()) +
                           "\r\nHost: h:800\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + packet;
  const std::string connect = "CONNECT h:800 HTTP/1.1\r\n\r\n";
  // Each input is fed whole, a byte at a time, and in 7-byte reads, so the framing meets a read
  // boundary at every position of the data.
  for (size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
    SCOPED_TRACE("reads of " + std::to_string(step));
    {
      RequestFraming framing;
      bool ok;
      auto pieces = feed(framing, packet, &ok, step);
      std::string all;
      for (const auto& piece : pieces) all += piece.text;
      EXPECT_TRUE(ok);
      // Only the concatenated text is compared, since the framing may hand a bare packet over in
      // any number of pieces.
      EXPECT_EQ(all, packet);
      EXPECT_FALSE(framing.SawPost());
    }
    {
      RequestFraming framing;
      bool ok;
      auto pieces = feed(framing, connect + packet, &ok, step);
      ASSERT_TRUE(ok);
      ASSERT_FALSE(pieces.empty());
      // After the CONNECT head is reported as an event, the remaining pieces must rebuild the
      // packet exactly.
      EXPECT_EQ(pieces[0].event, RequestFraming::Event::Connect);
      std::string rest;
      for (size_t i = 1; i < pieces.size(); ++i) rest += pieces[i].text;
      EXPECT_EQ(rest, packet);
    }
    {
      RequestFraming framing(true);
      bool ok;
      // Two identical requests in one stream must give exactly two callbacks whatever the read
      // size: a Post event first, then one carrying the packet text.
      auto pieces = feed(framing, post + post, &ok, step);
      ASSERT_TRUE(ok);
      ASSERT_EQ(pieces.size(), 2u);
      EXPECT_EQ(pieces[0].event, RequestFraming::Event::Post);
      EXPECT_EQ(pieces[1].text, packet);
      EXPECT_TRUE(framing.SawPost());
    }
  }
}

TEST(RequestFraming, RefusesWhatIsNotAGameClient) {
  struct Case {
    const char* name;
    std::string data;
    bool httpFirst;
  } cases[] = {
      {"bare packet where HTTP must come first", "<b44></b44>", true},
      {"GET request", "GET / HTTP/1.1\r\n\r\n", true},
      {"POST without a length", "POST /kvsrv HTTP/1.1\r\nHost: h\r\n\r\n", false},
      {"POST with a huge length", "POST /kvsrv HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", false},
      {"POST with a bad length", "POST /kvsrv HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", false},
      {"request line without a version", "CONNECT h:800\r\n\r\n", false},
      {"endless request head", "POST /kvsrv HTTP/1.1\r\nX: " + std::string(5000, 'a'), false},
  };
  for (const Case& c : cases) {
    // httpFirst selects a framing that rejects a bare packet where an HTTP request head must come
    // first.
    RequestFraming framing(c.httpFirst);
    bool ok;
    feed(framing, c.data, &ok);
    EXPECT_FALSE(ok) << c.name;
  }
}

// Among saltrun-N.cab files, the highest N wins. Names without a build number and dot-files are
// skipped even when their number is higher. With a part size of 4, the 10-byte package splits into
// 3 parts.
TEST(ReleaseFolder, OffersTheHighestBuildInParts) {
  auto folder = std::filesystem::temp_directory_path() / ("saltrun-release-test-" + std::to_string(std::rand()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "saltrun-31.cab") << "old";
  std::ofstream(folder / "saltrun-32.cab") << "0123456789";
  std::ofstream(folder / "notes.txt") << "no build number";
  std::ofstream(folder / ".saltrun-99.cab") << "hidden";
  ReleaseFolder releases(folder.string(), 4);
  ReleaseFolder::Package package;
  ASSERT_TRUE(releases.Current(&package));
  EXPECT_EQ(package.build, 32u);
  EXPECT_EQ(package.name, "saltrun-32.cab");
  EXPECT_EQ(package.size, 10u);
  EXPECT_EQ(package.parts, 3u);
  std::string bytes;
  struct Case {
    uint32_t k;
    bool ok;
    const char* bytes;
  } parts[] = {{1, true, "0123"}, {3, true, "89"}, {0, false, ""}, {4, false, ""}};
  for (const Case& c : parts) {
    EXPECT_EQ(releases.ReadPart(package.identifier, c.k, &bytes), c.ok) << c.k;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.k;
    }
  }
  // An identifier shaped like a relative path outside the folder is refused.
  EXPECT_FALSE(releases.ReadPart("../../etc/passwd", 1, &bytes));
  std::filesystem::remove_all(folder);
  releases.Refresh();
  // After Refresh, a folder that no longer exists means no package is offered.
  EXPECT_FALSE(releases.Current(&package)) << "the folder is gone";
}

// Current keeps offering what the last Refresh found, even after a newer package appears and the
// folder's time changes; only Refresh picks the new package up.
TEST(ReleaseFolder, ANewPackageIsOfferedFromTheNextLook) {
  auto folder = std::filesystem::temp_directory_path() / ("saltrun-release-test-" + std::to_string(std::rand()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "saltrun-31.cab") << "old";
  ReleaseFolder releases(folder.string(), 4);
  ReleaseFolder::Package package;
  ASSERT_TRUE(releases.Current(&package));
  EXPECT_EQ(package.build, 31u);
  std::ofstream(folder / "saltrun-32.cab") << "newer";
  // A file system with coarse times could give the folder the time it had.
  std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(1));
  ASSERT_TRUE(releases.Current(&package));
  EXPECT_EQ(package.build, 31u) << "logins between two looks touch no file";
  std::string bytes;
  EXPECT_TRUE(releases.ReadPart(package.identifier, 1, &bytes)) << "the offered package stays readable";
  releases.Refresh();
  ASSERT_TRUE(releases.Current(&package));
  EXPECT_EQ(package.build, 32u);
  EXPECT_EQ(package.size, 5u);
  EXPECT_TRUE(releases.ReadPart(package.identifier, 2, &bytes));
  // "newer" is 5 bytes, so with part size 4, part 2 is the single byte "r".
  EXPECT_EQ(bytes, "r");
  std::filesystem::remove_all(folder);
}

// Covers the in-memory store: ids are 32 lowercase hex characters and differ between sessions.
// Claim hands a session to a new owner, after which the old owner's Save is refused. Expire counts
// the sessions it drops.
TEST(SessionStore, KeepsExpiresAndForgetsSessions) {
  auto store = MakeMemorySessionStore();
  SessionRecord a, b, loaded;
  ASSERT_EQ(store->Create(1000, "first", &a), SessionStore::Result::Done);
  // b is created at 5000 and never saved again, while a is saved with lastSeenMs 6000. That is why
  // Expire(5500) drops only b.
  ASSERT_EQ(store->Create(5000, "first", &b), SessionStore::Result::Done);
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.size(), 32u);
  EXPECT_EQ(a.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  a.inputCounter = 7;
  a.unacknowledged.push_back({8, "<g44>9</g44>"});
  a.lastSeenMs = 6000;
  EXPECT_EQ(store->Save(a), SessionStore::Result::Done);
  ASSERT_EQ(store->Claim(a.id, "second", 6000, &loaded), SessionStore::Result::Done);
  EXPECT_EQ(loaded.inputCounter, 7u);
  EXPECT_EQ(loaded.owner, "second");
  ASSERT_EQ(loaded.unacknowledged.size(), 1u);
  a.inputCounter = 9;
  EXPECT_EQ(store->Save(a), SessionStore::Result::Refused) << "the first connection was taken over";
  EXPECT_EQ(store->Expire(5500), 1u) << "only b was not seen since";
  // b was expired, so it can no longer be claimed.
  EXPECT_EQ(store->Claim(b.id, "first", 6000, &loaded), SessionStore::Result::Refused);
  ASSERT_EQ(store->Claim(a.id, "third", 6000, &loaded), SessionStore::Result::Done);
  EXPECT_EQ(loaded.inputCounter, 7u) << "the stale save changed nothing";
  store->Remove(a.id);
  // Zero because b expired and a was just removed.
  EXPECT_EQ(store->Count(), 0u);
}

}  // namespace
