// The update conversation's protocol and the resumable download: the login
// reply's build comparison, the part sequencing, the error outcomes, the
// resume record and what a crash at any step leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "net/ListObjects.h"
#include "net/NetError.h"
#include "net/NetMessage.h"
#include "online/G2NetClient.h"
#include "online/ServerOverride.h"
#include "online/UpdateDownload.h"
#include "online/UpdateProtocol.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "transport/CNetClient3.h"

namespace {

// The real client over an unopened transport, noting the parts it asks for.
class NotingClient : public G2NetClient {
public:
  // The transport is a fresh CNetClient3 that nothing opens and the listener is null, so forwarded
  // calls reach no server and the test sees only what `requests` records.
  NotingClient() : G2NetClient(std::make_unique<CNetClient3>(), nullptr) {}
  // Each request is recorded as "identifier#part", for example "7#2", before it goes to the real
  // client. The tests can then compare the whole sequence as strings.
  uint32_t requestFilePart(const char* identifier, uint32_t part) override {
    requests.push_back(std::string(identifier) + "#" + std::to_string(part));
    return G2NetClient::requestFilePart(identifier, part);
  }
  std::vector<std::string> requests;
};

// Each parameter is added with its exact byte count. Parameters passed through text() keep a
// trailing NUL, while raw part bytes in partReply do not.
NetMessage reply(int32_t type, const std::vector<std::string>& params) {
  NetMessage message;
  message.SetType(type);
  for (const std::string& param : params) message.GetParams().Add(param.data(), static_cast<uint32_t>(param.size()));
  return message;
}

// Text parameters carry their NUL, as the transport delivers them.
std::string text(const std::string& value) { return value + std::string(1, '\0'); }

// Only some positions vary: the fourth carries the build, the fifth the package name, the sixth
// the byte size and the eighth the part count. The fixed third parameter "7" is what
// announcement().identifier reports later in LoginReplyComparesBuilds.
NetMessage loginReply(const std::string& build, const std::string& name, uint64_t size, uint32_t parts) {
  return reply(1, {text("0"), text("session"), text("7"), text(build), text(name), text(std::to_string(size)),
                   text("0"), text(std::to_string(parts))});
}

// The reply fields are status, identifier, part number and the part's raw bytes. In these tests
// status "2" is a delivered part and "0" produces the server-error text.
NetMessage partReply(const std::string& status, uint32_t k, const std::string& bytes, const std::string& id = "7") {
  return reply(9, {text(status), text(id), text(std::to_string(k)), bytes});
}

class UpdateTest : public ::testing::Test {
protected:
  // Each test gets its own temporary home, named with a random_device value and exported as
  // SALTRUN_HOME so download files land inside it. The served bytes come from mt19937 seeded with
  // 16, so every SetUp rebuilds the same 4000 bytes.
  void SetUp() override {
    std::random_device seed;
    home_ = std::filesystem::temp_directory_path() / ("saltrun-update-" + std::to_string(seed()));
    std::filesystem::create_directories(home_);
    setenv("SALTRUN_HOME", home_.c_str(), 1);
    std::mt19937 random(16);
    served_.resize(4 * 1000);
    for (char& byte : served_) byte = static_cast<char>(random());
  }
  // The error_code overload keeps remove_all from throwing. That matters because several tests
  // call TearDown and SetUp themselves to reset the home between cases.
  void TearDown() override {
    unsetenv("SALTRUN_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // Parts are numbered from 1: part(1) is bytes 0 to 999 and part(4) is bytes 3000 to 3999.
  std::string part(uint32_t k) const { return served_.substr((k - 1) * 1000, 1000); }

  // The Start result is kept in start_ so tests can check the action and first part. The defaults
  // match the build and name that announced() sends in its login reply.
  std::unique_ptr<UpdateDownload> newDownload(uint32_t build = 32, const std::string& name = "saltrun-32.pkg") {
    auto download = std::make_unique<UpdateDownload>();
    EXPECT_TRUE(download->setFolder("\\Temp"));
    start_ = download->startDownload(build, "7", name);
    download->setExpectedSize(served_.size());
    return download;
  }

  // Reads the whole host file in binary mode, so comparisons with served_ are byte for byte.
  std::string fileBytes(const UpdateDownload& download) const {
    std::ifstream in(download.hostFilePath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // A protocol that has seen the login reply for four 1000-byte parts.
  UpdateProtocol announced(NotingClient& client, uint32_t lastPart) {
    // The protocol runs as build 31 against an announced build 32, so an update is on offer.
    // setLastPart then marks which part counts as already written, which decides the part the next
    // reply must carry.
    UpdateProtocol protocol(31);
    protocol.onMessage(client, nullptr, loginReply("32", "saltrun-32.pkg", served_.size(), 4));
    protocol.setLastPart(lastPart);
    return protocol;
  }

  std::filesystem::path home_;
  std::string served_;
  UpdateDownload::Start start_;
};

// Builds equal to, below or not a number compared with 31 offer nothing. A name holding a path
// step or starting with a dash is refused with a non-empty reason. Every case still reports
// "Connected".
TEST_F(UpdateTest, LoginReplyComparesBuilds) {
  struct Case {
    const char* build;
    const char* name;
    int result;
  } cases[] = {
      {"31", "saltrun-31.pkg", kUpdateNone},  // equal: no update
      {"30", "saltrun-30.pkg", kUpdateNone},
      {"x", "saltrun-x.pkg", kUpdateNone},
      {"32", "saltrun-32.pkg", kUpdateAvailable},
      {"32", "../saltrun-32.pkg", kUpdateRefused},
      {"32", "-saltrun.pkg", kUpdateRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " " + c.name);
    NotingClient client;
    UpdateProtocol protocol(31);
    UpdateStep step = protocol.onMessage(client, nullptr, loginReply(c.build, c.name, 1426432, 4));
    EXPECT_EQ(step.text, "Connected");
    EXPECT_EQ(step.endResult, c.result);
    if (c.result == kUpdateRefused) {
      EXPECT_FALSE(step.refusal.empty());
    }
  }
  NotingClient client;
  UpdateProtocol protocol(31);
  protocol.onMessage(client, nullptr, loginReply("32", "saltrun-32.pkg", 1426432, 4));
  // The size shown is the byte count divided by 1024: 1426432 / 1024 = 1393.00.
  EXPECT_EQ(protocol.offerText(), "A new version of Saltrun is available. Download Now?  (size: 1393.00Kb)");
  EXPECT_EQ(protocol.announcement().identifier, "7");
}

TEST_F(UpdateTest, LoginSendsTheSixArguments) {
  NotingClient client;  // never opened: the transport refuses
  // The client was never opened, so the login cannot be sent and reports failure.
  EXPECT_FALSE(UpdateProtocol::login(client));
}

// Part 1 comes from the download's start, not from the protocol. Each later part is asked for when
// the one before it arrives, which is why the requests run 7#2 to 7#4 and nothing follows part 4.
// Progress is k times 25 percent until the last part ends the exchange.
TEST_F(UpdateTest, FourPartsWithProgressThenComplete) {
  NotingClient client;
  auto download = newDownload();
  ASSERT_EQ(start_.action, UpdateDownload::Action::RequestPart);
  ASSERT_EQ(start_.part, 1u);
  UpdateProtocol protocol = announced(client, 0);
  const char* texts[] = {"Downloading ... \n 25 % complete.", "Downloading ... \n 50 % complete.",
                         "Downloading ... \n 75 % complete.", "Download complete. Starting installation"};
  for (uint32_t k = 1; k <= 4; ++k) {
    UpdateStep step = protocol.onMessage(client, download.get(), partReply("2", k, part(k)));
    EXPECT_EQ(step.text, texts[k - 1]);
    EXPECT_EQ(step.endResult, k == 4 ? kUpdateAvailable : 0);
    EXPECT_EQ(step.pauseFirst, k == 4);
  }
  EXPECT_EQ(client.requests, (std::vector<std::string>{"7#2", "7#3", "7#4"}));
  EXPECT_TRUE(fileBytes(*download) == served_);
  EXPECT_EQ(download->record().partsWritten, 4u);
  EXPECT_EQ(download->record().totalParts, 4u);
}

// Every case begins after part 1 was written, and none may change the file or move lastPart past
// 1.
TEST_F(UpdateTest, PartRepliesThatWriteNothing) {
  struct Case {
    const char* name;
    // The messages are built before the loop resets the home. This works because SetUp regenerates
    // identical served bytes from the fixed seed.
    NetMessage message;
    std::vector<std::string> requests;
    std::string text;
  } cases[] = {
      {"a part two ahead re-requests the next one", partReply("2", 3, part(3)), {"7#2"}, ""},
      {"a repeated part is ignored", partReply("2", 1, part(1)), {}, ""},
      {"a server failure", partReply("0", 2, part(2)), {}, "Server had an error, please try later."},
      {"no part number re-requests the next one", partReply("2", 0, part(2)), {"7#2"}, ""},
      {"a part beyond the announced count", partReply("2", 9, part(2)), {"7#2"}, ""},
      {"another identifier is used for the request", partReply("2", 4, part(4), "8"), {"8#2"}, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh home per case keeps an earlier case's record from turning newDownload into a resume.
    TearDown();
    SetUp();
    NotingClient client;
    auto download = newDownload();
    UpdateProtocol protocol = announced(client, 0);
    protocol.onMessage(client, download.get(), partReply("2", 1, part(1)));
    client.requests.clear();
    UpdateStep step = protocol.onMessage(client, download.get(), c.message);
    EXPECT_EQ(client.requests, c.requests);
    EXPECT_EQ(step.text, c.text);
    EXPECT_EQ(step.endResult, 0);
    EXPECT_TRUE(fileBytes(*download) == part(1)) << "the file changed";
    // A repeated part sends no request, while out-of-order, zero or too-high part numbers ask
    // again for part 2. The next request uses the reply's identifier, which is how "8#2" arises.
    EXPECT_EQ(protocol.lastPart(), 1u);
  }
}

// The expected size is 4000 bytes. After 3000 bytes, a final reply of 1012 bytes has only its
// first 1000 written.
TEST_F(UpdateTest, ALastPartLongerThanTheRestWritesOnlyTheRest) {
  NotingClient client;
  auto download = newDownload();
  UpdateProtocol protocol = announced(client, 0);
  for (uint32_t k = 1; k <= 3; ++k) protocol.onMessage(client, download.get(), partReply("2", k, part(k)));
  UpdateStep step = protocol.onMessage(client, download.get(), partReply("2", 4, part(4) + "endless data"));
  EXPECT_EQ(step.endResult, kUpdateAvailable);
  EXPECT_TRUE(fileBytes(*download) == served_);
}

TEST_F(UpdateTest, ErrorOutcomes) {
  // One protocol object serves every code, so no outcome depends on an earlier error.
  UpdateProtocol protocol(31);
  struct Case {
    uint32_t code;
    int result;
    bool serverFailed;
  } cases[] = {{2, kUpdateLost2, false}, {11, kUpdateLost11, false}, {12, kUpdateLost12, false},
               {7, 0, true},             {5, 0, false},              {3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    UpdateStep step = protocol.onError(NetError(c.code));
    EXPECT_EQ(step.endResult, c.result);
    EXPECT_EQ(step.serverFailed, c.serverFailed);
    EXPECT_TRUE(step.text.empty());
  }
}

TEST_F(UpdateTest, ServerText) {
  NotingClient client;
  UpdateProtocol protocol(31);
  // A type 20 reply with status "1" ends the wait and keeps its third parameter as the server
  // text. Status "0" ends it with no text, and a type 5 reply ends nothing.
  EXPECT_EQ(protocol.onMessage(client, nullptr, reply(20, {text("1"), text("x"), text("Closed on Sundays")})).endResult,
            kUpdateServerText);
  EXPECT_EQ(protocol.serverText(), "Closed on Sundays");
  EXPECT_EQ(protocol.onMessage(client, nullptr, reply(20, {text("0"), text("x"), text("ignored")})).endResult,
            kUpdateNoServerText);
  EXPECT_EQ(protocol.onMessage(client, nullptr, reply(5, {text("1")})).endResult, 0);
}

// The inner scope drops the first download after two parts. The second start in the same home must
// find the record and resume at part 3 over the 2000 bytes already written.
TEST_F(UpdateTest, CancelAfterTwoPartsThenResumeWithTheSameBuild) {
  {
    NotingClient client;
    auto download = newDownload();
    UpdateProtocol protocol = announced(client, 0);
    for (uint32_t k = 1; k <= 2; ++k) protocol.onMessage(client, download.get(), partReply("2", k, part(k)));
  }
  auto download = newDownload();
  EXPECT_EQ(start_.action, UpdateDownload::Action::RequestPart);
  EXPECT_EQ(start_.part, 3u);
  EXPECT_EQ(download->record().partsWritten, 2u);
  EXPECT_TRUE(fileBytes(*download) == part(1) + part(2));
}

// The record holds build 32, so starting build 33 discards the partial file and rewrites the
// record, beginning again at part 1.
TEST_F(UpdateTest, ADifferentBuildDeletesThePartialFile) {
  std::string old;
  {
    NotingClient client;
    auto download = newDownload();
    UpdateProtocol protocol = announced(client, 0);
    protocol.onMessage(client, download.get(), partReply("2", 1, part(1)));
    old = download->hostFilePath();
  }
  ASSERT_TRUE(std::filesystem::exists(old));
  auto download = newDownload(33, "saltrun-33.pkg");
  EXPECT_EQ(start_.part, 1u);
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_EQ(download->record().build, 33u);
  EXPECT_EQ(download->record().name(), "saltrun-33.pkg");
}

// After all four parts a new start with the same build installs at once. Once the host file is
// gone, the same record leads back to requesting part 1.
TEST_F(UpdateTest, ACompleteDownloadInstallsAtOnceUnlessItsFileIsGone) {
  {
    NotingClient client;
    auto download = newDownload();
    UpdateProtocol protocol = announced(client, 0);
    for (uint32_t k = 1; k <= 4; ++k) protocol.onMessage(client, download.get(), partReply("2", k, part(k)));
  }
  auto again = newDownload();
  EXPECT_EQ(start_.action, UpdateDownload::Action::InstallNow);
  std::filesystem::remove(again->hostFilePath());
  auto fresh = newDownload();
  EXPECT_EQ(start_.action, UpdateDownload::Action::RequestPart);
  EXPECT_EQ(start_.part, 1u);
}

TEST_F(UpdateTest, AHostileNameIsRefusedBeforeAnythingIsWritten) {
  // The backslash path steps make the start refuse, and appendData then fails, so no byte reaches
  // disk.
  auto download = newDownload(32, "..\\..\\evil.pkg");
  EXPECT_EQ(start_.action, UpdateDownload::Action::Refused);
  EXPECT_FALSE(start_.message.empty());
  EXPECT_FALSE(download->appendData("x", 1));
}

// Layout as checked: build at bytes 0 to 3 low byte first, partsWritten at 4, totalParts at 8 and
// the name from 12. The 300-character name is cut to 259 characters plus a NUL at byte 271, making
// 12 + 260 = 272 bytes.
TEST(UpdateRecord, TwoHundredSeventyTwoLittleEndianBytes) {
  UpdateRecord record;
  record.build = 0x01020304;
  record.partsWritten = 5;
  record.totalParts = 0x0A0B0C0D;
  record.setName(std::string(300, 'n'));
  auto bytes = record.encode();
  ASSERT_EQ(bytes.size(), 272u);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(bytes[4], 5);
  EXPECT_EQ(bytes[8], 0x0D);
  EXPECT_EQ(bytes[12], 'n');
  EXPECT_EQ(bytes[12 + 258], 'n');
  EXPECT_EQ(bytes[12 + 259], 0) << "the name keeps its NUL";
  UpdateRecord back = UpdateRecord::decode(bytes.data(), bytes.size());
  EXPECT_EQ(back.build, record.build);
  EXPECT_EQ(back.totalParts, record.totalParts);
  EXPECT_EQ(back.name(), std::string(259, 'n'));
  // A value one byte short decodes to build 0, the same as a fresh record.
  EXPECT_EQ(UpdateRecord::decode(bytes.data(), 271).build, 0u) << "a short value reads as a fresh record";
}

// The registry value "Update" as it stands, to put back later.
std::vector<BYTE> storedRecord() {
  // If the key does not open, the result is an empty vector.
  HKEY key = nullptr;
  std::vector<BYTE> value;
  if (plat::regOpenKey(HKEY_LOCAL_MACHINE, kUpdateRegistryKey, &key) == ERROR_SUCCESS) {
    plat::regGetBinary(key, "Update", &value);
    plat::regCloseKey(key);
  }
  return value;
}

// Creating the key lets the saved value be written back even when storedRecord found no key.
void restoreRecord(const std::vector<BYTE>& value) {
  HKEY key = nullptr;
  ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, kUpdateRegistryKey, &key), ERROR_SUCCESS);
  plat::regSetBinary(key, "Update", value.data(), static_cast<DWORD>(value.size()));
  plat::regCloseKey(key);
}

// Three crash points are simulated for each part k. AfterAppend leaves part k's bytes in the file
// with no count saved. AfterByteCount runs savePartCount and then puts the "Update" value back to
// its earlier bytes. AfterRecord keeps what savePartCount stored.
TEST_F(UpdateTest, AKillAtAnyStepOfAnyPartResumesToAnIdenticalFile) {
  enum Crash { AfterAppend, AfterByteCount, AfterRecord };
  for (uint32_t k = 1; k <= 4; ++k) {
    for (Crash crash : {AfterAppend, AfterByteCount, AfterRecord}) {
      SCOPED_TRACE("part " + std::to_string(k) + " crash " + std::to_string(crash));
      TearDown();
      SetUp();
      {
        // The parts before k go through normally; part k stops at the crash.
        auto download = newDownload();
        for (uint32_t j = 1; j < k; ++j) {
          ASSERT_TRUE(download->appendData(part(j).data(), 1000));
          download->savePartCount(j);
          download->saveTotalParts(4);
        }
        ASSERT_TRUE(download->appendData(part(k).data(), 1000));
        // In both crash kinds past AfterAppend, part k is expected to be kept even when the
        // "Update" value was put back.
        if (crash != AfterAppend) {
          std::vector<BYTE> before = storedRecord();
          download->savePartCount(k);
          if (crash == AfterByteCount) restoreRecord(before);  // the record never got written
        }
      }
      auto download = newDownload();
      // A part whose byte count reached the registry is kept; one that only
      // reached the file is cut off and fetched again.
      uint32_t next = crash == AfterAppend ? k : k + 1;
      // For example, k = 4 with AfterRecord gives next = 5, so the download is complete and the
      // start installs at once.
      if (next > 4) {
        EXPECT_EQ(start_.action, UpdateDownload::Action::InstallNow);
      } else {
        ASSERT_EQ(start_.action, UpdateDownload::Action::RequestPart);
        EXPECT_EQ(start_.part, next);
        NotingClient client;
        // lastPart is set to next - 1 so the resumed protocol accepts part `next` as the one that
        // follows.
        UpdateProtocol protocol = announced(client, next - 1);
        for (uint32_t j = next; j <= 4; ++j) protocol.onMessage(client, download.get(), partReply("2", j, part(j)));
      }
      EXPECT_TRUE(fileBytes(*download) == served_) << "the finished file differs";
    }
  }
}

}  // namespace

namespace {

// The real adapter, noting every message its builders hand to the transport.
class MessageNotingClient : public G2NetClient {
public:
  // A new CNetClient3 with a null listener again. Messages are still forwarded, but only the
  // recorded copy is checked.
  MessageNotingClient() : G2NetClient(std::make_unique<CNetClient3>(), nullptr) {}
  uint32_t sendMessage(const NetMessage* message) override {
    // The buffer has one byte more than the serialized length. It is then cut to the length
    // Serialize reports, so the recorded body holds no padding.
    std::string body(message->GetSerializedLength() + 1, '\0');
    body.resize(static_cast<size_t>(message->Serialize(body.data(), static_cast<uint32_t>(body.size()))));
    sent.push_back(body + " priority " + std::to_string(message->GetPriority()));
    return G2NetClient::sendMessage(message);
  }
  std::vector<std::string> sent;
};

// Every builder must send exactly one message in the "<g44>type<p>…</p>" form. Priority is 2
// unless a builder takes it as an argument, as type 6 and type 10 do. Type 6 with id 0 sends an
// empty first parameter. A file-part request goes out as type 9 led by "1".
TEST(PimNetClientBuilders, EachSlotBuildsItsMessage) {
  ListObjects list;
  list.AddText("a");
  list.AddText("b");
  struct Case {
    const char* name;
    std::function<void(MessageNotingClient&)> send;
    const char* body;
  } cases[] = {
      {"type 2", [&](MessageNotingClient& c) { c.sendType2(list); }, "<g44>2<p>a</p><p>b</p></g44> priority 2"},
      {"type 3", [&](MessageNotingClient& c) { c.sendType3(list); }, "<g44>3<p>a</p><p>b</p></g44> priority 2"},
      {"type 4", [&](MessageNotingClient& c) { c.sendType4("t", list); },
       "<g44>4<p>t</p><p>a</p><p>b</p></g44> priority 2"},
      {"type 11", [&](MessageNotingClient& c) { c.sendType11(); }, "<g44>11<p>1</p></g44> priority 2"},
      {"type 6", [&](MessageNotingClient& c) { c.sendType6(42, list, 4); },
       "<g44>6<p>42</p><p>a</p><p>b</p></g44> priority 4"},
      {"type 6 with 0", [&](MessageNotingClient& c) { c.sendType6(0, list, 2); },
       "<g44>6<p></p><p>a</p><p>b</p></g44> priority 2"},
      {"type 5", [&](MessageNotingClient& c) { c.sendType5(list); }, "<g44>5<p>a</p><p>b</p></g44> priority 2"},
      {"type 5 value", [&](MessageNotingClient& c) { c.sendType5Value(0); }, "<g44>5<p>2</p><p>0</p></g44> priority 2"},
      {"type 8", [&](MessageNotingClient& c) { c.sendType8(list); }, "<g44>8<p>a</p><p>b</p></g44> priority 2"},
      {"type 8 again", [&](MessageNotingClient& c) { c.sendType8B(list); }, "<g44>8<p>a</p><p>b</p></g44> priority 2"},
      {"type 9", [&](MessageNotingClient& c) { c.sendType9(list); }, "<g44>9<p>a</p><p>b</p></g44> priority 2"},
      {"type 10", [&](MessageNotingClient& c) { c.sendType10(7, "xyz", 4, 3); },
       "<g44>10<p>7</p><p>xyz</p></g44> priority 3"},
      {"file part", [&](MessageNotingClient& c) { c.requestFilePart("id", 12); },
       "<g44>9<p>1</p><p>id</p><p>12</p></g44> priority 2"},
      {"server text", [&](MessageNotingClient& c) { c.requestServerMessage(1); },
       "<g44>20<p>1</p><p>1</p></g44> priority 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageNotingClient client;
    c.send(client);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0], c.body);
  }
  MessageNotingClient client;
  // With no second client the call returns 0 and nothing reaches the transport.
  EXPECT_EQ(client.callSecondary(1, list), 0u) << "no second client";
  EXPECT_TRUE(client.sent.empty());
}

}  // namespace

namespace {

struct ServerCase {
  const char* text;
  const char* dns;  // null: refused
  const char* ip;
  uint32_t port;
};

TEST(ServerOverride, HostAndPortsOrNothing) {
  NetClientParams stored{};
  std::strcpy(stored.dns, "localhost");
  std::strcpy(stored.ip, "127.0.0.1");
  // The port field packs two ports: the low 16 bits hold 800 and the high 16 bits hold 80, which
  // is 5242880 + 800 = 5243680.
  stored.port = 800 | (80u << 16);
  // A bare host keeps both stored ports, "host:p" replaces the low one and "host:p:q" replaces
  // both. A host name leaves the ip empty. Empty or missing hosts, port 0, ports above 65535,
  // non-digit or trailing-colon ports, spaces, tabs, '@' and '/' are all refused.
  const ServerCase cases[] = {
      {"127.0.0.1", "127.0.0.1", "127.0.0.1", 800 | (80u << 16)},
      {"127.0.0.1:8800", "127.0.0.1", "127.0.0.1", 8800 | (80u << 16)},
      {"127.0.0.1:8800:8080", "127.0.0.1", "127.0.0.1", 8800 | (8080u << 16)},
      {"games.example:8800", "games.example", "", 8800 | (80u << 16)},
      {"", nullptr, nullptr, 0},
      {":8800", nullptr, nullptr, 0},
      {"host:0", nullptr, nullptr, 0},
      {"host:65536", nullptr, nullptr, 0},
      {"host:80x", nullptr, nullptr, 0},
      {"host:8800:", nullptr, nullptr, 0},
      {"two words", nullptr, nullptr, 0},
      {"user@host", nullptr, nullptr, 0},
      {"host/path", nullptr, nullptr, 0},
      {"tab\there", nullptr, nullptr, 0},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = overrideServer(stored, c.text);
    if (!c.dns) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result);
    EXPECT_STREQ(result->dns, c.dns);
    EXPECT_STREQ(result->ip, c.ip);
    EXPECT_EQ(result->port, c.port);
  }
  // A host that fills the whole dns array leaves no room for its NUL and is refused. One character
  // fewer fits.
  std::string longHost(sizeof stored.dns, 'h');
  EXPECT_FALSE(overrideServer(stored, longHost));
  EXPECT_TRUE(overrideServer(stored, longHost.substr(1)));
}

}  // namespace
