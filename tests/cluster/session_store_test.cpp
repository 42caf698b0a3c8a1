// Both session stores through the same cases: the memory store, and the Redis
// store against a redis-server this test starts on a free loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "server/SessionStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"

namespace {

using saltrun_testing::ChildProcess;
using Result = SessionStore::Result;

// A redis-server that keeps nothing on disk, up until the object goes.
class RedisServer {
public:
  RedisServer() : port_(saltrun_testing::freeLoopbackPort()) { Start(); }

  void Start() {
    saltrun_testing::ChildOptions options;
    options.connectStdio = false;
    process_ = std::make_unique<ChildProcess>(
        "redis-server", std::vector<std::string>{"--bind", "127.0.0.1", "--port", std::to_string(port_), "--save",
                                                 "", "--appendonly", "no", "--logfile", "/dev/null"},
        options);
    for (int i = 0; i < 200 && !saltrun_testing::acceptingOnLoopback(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  void Stop() {
    process_->kill(SIGTERM);
    process_->waitFor(std::chrono::seconds(10));
    process_.reset();
  }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_) + "/3"; }
  uint16_t Port() const { return port_; }

private:
  uint16_t port_;
  std::unique_ptr<ChildProcess> process_;
};

class SessionStores : public testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (std::string(GetParam()) == "memory") {
      store_ = MakeMemorySessionStore();
      return;
    }
    redis_ = std::make_unique<RedisServer>();
    std::string error;
    store_ = MakeRedisSessionStore(redis_->Url(), 600, &error);
    ASSERT_TRUE(store_) << error;
  }

  std::unique_ptr<RedisServer> redis_;
  std::unique_ptr<SessionStore> store_;
};

TEST_P(SessionStores, TakeOverLeavesTheStaleConnectionOut) {
  SessionRecord a, b, loaded;
  ASSERT_EQ(store_->Create(1000, "first", &a), Result::Done);
  ASSERT_EQ(store_->Create(1000, "first", &b), Result::Done);
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.size(), 32u);
  EXPECT_EQ(a.id.find_first_not_of("0123456789abcdef"), std::string::npos);

  // The first connection writes its exchange; a second one takes over.
  a.inputCounter = 7;
  a.outputCounter = 9;
  a.unacknowledged = {{8, std::string("binary\0body", 11)}, {9, "<g44>9<p>2</p></g44>"}};
  EXPECT_EQ(store_->Save(a), Result::Done);
  ASSERT_EQ(store_->Claim(a.id, "second", 2000, &loaded), Result::Done);
  EXPECT_EQ(loaded.owner, "second");
  EXPECT_EQ(loaded.inputCounter, 7u);
  EXPECT_EQ(loaded.outputCounter, 9u);
  ASSERT_EQ(loaded.unacknowledged.size(), 2u);
  // Resent in the order they were numbered, whatever order a hash keeps.
  EXPECT_EQ(loaded.unacknowledged[0].number, 8u);
  EXPECT_EQ(loaded.unacknowledged[0].body, std::string("binary\0body", 11));
  EXPECT_EQ(loaded.unacknowledged[1].body, "<g44>9<p>2</p></g44>");

  // The first connection's late write is refused and changes nothing.
  a.inputCounter = 99;
  EXPECT_EQ(store_->Save(a), Result::Refused);
  // The new owner's write replaces the whole record, acknowledged copies too.
  loaded.inputCounter = 8;
  loaded.unacknowledged = {{10, "<g44>9</g44>"}};
  EXPECT_EQ(store_->Save(loaded), Result::Done);
  SessionRecord again;
  ASSERT_EQ(store_->Claim(a.id, "third", 3000, &again), Result::Done);
  EXPECT_EQ(again.inputCounter, 8u);
  ASSERT_EQ(again.unacknowledged.size(), 1u);
  EXPECT_EQ(again.unacknowledged[0].number, 10u);

  EXPECT_EQ(store_->Claim("0123456789abcdef0123456789abcdef", "x", 3000, &again), Result::Refused);
  EXPECT_EQ(store_->Count(), 2u);
  store_->Remove(a.id);
  EXPECT_EQ(store_->Claim(a.id, "fourth", 3000, &again), Result::Refused);
  EXPECT_EQ(store_->Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, SessionStores, testing::Values("memory", "redis"));

TEST(RedisSessionStore, RefusesBadUrlsAndAnUnreachableServer) {
  struct Case {
    const char* url;
    const char* says;
  } cases[] = {
      {"redis://", "expected memory or redis://"},
      {"http://127.0.0.1:6379", "expected memory or redis://"},
      {"redis://127.0.0.1:70000", "expected memory or redis://"},
      {"redis://127.0.0.1:6379/x", "expected memory or redis://"},
      {"redis://127.0.0.1:notaport", "expected memory or redis://"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(MakeRedisSessionStore(c.url, 600, &error)) << c.url;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.url << ": " << error;
  }
  uint16_t nobody = saltrun_testing::freeLoopbackPort();
  std::string error;
  EXPECT_FALSE(MakeRedisSessionStore("redis://127.0.0.1:" + std::to_string(nobody), 600, &error));
  EXPECT_NE(error.find("cannot reach the session store: Redis at 127.0.0.1:" + std::to_string(nobody)),
            std::string::npos)
      << error;
}

// Redis restarted empty under a held session: writes fail while it is away
// (nothing crashes, logins are refused), then the holder's next write puts
// the session back, and a session nobody held is gone.
TEST(RedisSessionStore, SurvivesARestartOfRedis) {
  RedisServer redis;
  std::string error;
  auto store = MakeRedisSessionStore(redis.Url(), 600, &error);
  ASSERT_TRUE(store) << error;
  SessionRecord held, orphan, loaded;
  ASSERT_EQ(store->Create(1000, "holder", &held), Result::Done);
  ASSERT_EQ(store->Create(1000, "gone", &orphan), Result::Done);

  redis.Stop();
  held.inputCounter = 3;
  EXPECT_EQ(store->Save(held), Result::Unavailable);
  EXPECT_EQ(store->Create(2000, "new", &loaded), Result::Unavailable);
  EXPECT_NE(store->Problem().find("Redis at 127.0.0.1"), std::string::npos) << store->Problem();

  redis.Start();
  Result saved = Result::Unavailable;
  for (int i = 0; i < 100 && saved == Result::Unavailable; ++i) {  // the back-off, at most a second
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    saved = store->Save(held);
  }
  EXPECT_EQ(saved, Result::Done);
  EXPECT_EQ(store->Problem(), "");
  ASSERT_EQ(store->Claim(held.id, "next", 3000, &loaded), Result::Done);
  EXPECT_EQ(loaded.inputCounter, 3u);
  EXPECT_EQ(store->Claim(orphan.id, "next", 3000, &loaded), Result::Refused);
}

}  // namespace
