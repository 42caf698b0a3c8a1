// Sessions in Redis, shared by every instance that points at the same server:
// one hash per session, "saltrun:session:<id>", living session_timeout
// seconds after its last write. Every write is one script call, one round
// trip, so the owner check and the write cannot be split by another instance.
#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "server/ServerConfig.h"
#include "server/ServerLog.h"
#include "server/SessionStore.h"

namespace {

constexpr char kPrefix[] = "saltrun:session:";
// The loop waits for each command: a Redis that hangs must not hold it long.
// At start nothing waits yet, and a Redis started alongside may be slow.
constexpr int kConnectTimeoutMs = 500;
constexpr int kCommandTimeoutMs = 500;
constexpr int kStartTimeoutMs = 3000;
constexpr uint64_t kFirstRetryMs = 100;
constexpr uint64_t kLastRetryMs = 1000;

// KEYS[1] the session; ARGV: owner, time-to-live in ms, then field/value
// pairs. Replaces the record unless another connection holds the session.
constexpr char kSaveScript[] =
    "local holder = redis.call('HGET', KEYS[1], 'owner')\n"
    "if holder and holder ~= ARGV[1] then return 0 end\n"
    "redis.call('DEL', KEYS[1])\n"
    "redis.call('HSET', KEYS[1], 'owner', ARGV[1], unpack(ARGV, 3))\n"
    "redis.call('PEXPIRE', KEYS[1], ARGV[2])\n"
    "return 1\n";

// KEYS[1] the session; ARGV: new owner, time seen, time-to-live in ms.
// Moves the session to the new owner and returns all its fields.
constexpr char kClaimScript[] =
    "if redis.call('EXISTS', KEYS[1]) == 0 then return false end\n"
    "redis.call('HSET', KEYS[1], 'owner', ARGV[1], 'seen', ARGV[2])\n"
    "redis.call('PEXPIRE', KEYS[1], ARGV[3])\n"
    "return redis.call('HGETALL', KEYS[1])\n";

uint64_t steadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

struct ReplyDeleter {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

struct ContextDeleter {
  void operator()(redisContext* context) const { redisFree(context); }
};
using Context = std::unique_ptr<redisContext, ContextDeleter>;

timeval toTimeval(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

// The arguments of one command, kept as strings with their lengths.
class Command {
public:
  Command& operator<<(std::string text) {
    parts_.push_back(std::move(text));
    return *this;
  }
  Command& operator<<(uint64_t number) { return *this << std::to_string(number); }
  int Count() const { return static_cast<int>(parts_.size()); }
  const char** Texts() {
    texts_.clear();
    lengths_.clear();
    for (const auto& part : parts_) {
      texts_.push_back(part.data());
      lengths_.push_back(part.size());
    }
    return texts_.data();
  }
  const size_t* Lengths() const { return lengths_.data(); }
  std::string& operator[](size_t index) { return parts_[index]; }

private:
  std::vector<std::string> parts_;
  std::vector<const char*> texts_;
  std::vector<size_t> lengths_;
};

class RedisSessionStore : public SessionStore {
public:
  RedisSessionStore(std::string host, int port, int db, uint32_t timeoutSeconds)
      : host_(std::move(host)), port_(port), db_(db), ttlMs_(uint64_t{timeoutSeconds} * 1000) {}

  // The first connection, with the start's patience. False leaves the
  // reason in Problem().
  bool Connect() {
    timeoutMs_ = kStartTimeoutMs;
    bool reached = Reachable();
    timeoutMs_ = kCommandTimeoutMs;
    if (reached) redisSetTimeout(context_.get(), toTimeval(timeoutMs_));
    return reached;
  }
  const std::string& Reason() const { return problem_; }

  Result Create(uint64_t nowMs, const std::string& owner, SessionRecord* record) override {
    for (int attempt = 0; attempt < 4; ++attempt) {
      *record = SessionRecord{};
      record->id = NewSessionId();
      record->owner = owner;
      record->lastSeenMs = nowMs;
      // A fresh identifier that some session already has is refused like a
      // stale owner, and another is drawn.
      Result result = Save(*record);
      if (result != Result::Refused) return result;
    }
    return Result::Refused;
  }

  Result Claim(const std::string& id, const std::string& owner, uint64_t nowMs, SessionRecord* record) override {
    Command command;
    command << "EVALSHA" << claimSha_ << "1" << Key(id) << owner << nowMs << ttlMs_;
    Reply reply = Script(command, kClaimScript);
    if (!reply) return Result::Unavailable;
    if (reply->type != REDIS_REPLY_ARRAY) return Result::Refused;
    *record = SessionRecord{};
    record->id = id;
    for (size_t i = 0; i + 1 < reply->elements; i += 2) {
      const redisReply* field = reply->element[i];
      const redisReply* value = reply->element[i + 1];
      if (field->type != REDIS_REPLY_STRING || value->type != REDIS_REPLY_STRING) continue;
      std::string name(field->str, field->len);
      std::string text(value->str, value->len);
      if (name == "in") record->inputCounter = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
      else if (name == "out") record->outputCounter = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
      else if (name == "owner") record->owner = text;
      else if (name == "seen") record->lastSeenMs = std::strtoull(text.c_str(), nullptr, 10);
      else if (name.rfind("m:", 0) == 0)
        record->unacknowledged.push_back(
            {static_cast<uint32_t>(std::strtoul(name.c_str() + 2, nullptr, 10)), std::move(text)});
    }
    // Resent in the order they were numbered.
    std::sort(record->unacknowledged.begin(), record->unacknowledged.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    return Result::Done;
  }

  Result Save(const SessionRecord& record) override {
    Command command;
    command << "EVALSHA" << saveSha_ << "1" << Key(record.id) << record.owner << ttlMs_;
    command << "in" << record.inputCounter << "out" << record.outputCounter << "seen" << record.lastSeenMs;
    for (const auto& copy : record.unacknowledged) command << ("m:" + std::to_string(copy.number)) << copy.body;
    Reply reply = Script(command, kSaveScript);
    if (!reply) return Result::Unavailable;
    return reply->type == REDIS_REPLY_INTEGER && reply->integer == 1 ? Result::Done : Result::Refused;
  }

  void Remove(const std::string& id) override {
    Command command;
    command << "DEL" << Key(id);
    Run(command);
  }

  // The keys' time-to-live expires them.
  size_t Expire(uint64_t) override { return 0; }

  size_t Count() override {
    size_t count = 0;
    std::string cursor = "0";
    do {
      Command command;
      command << "SCAN" << cursor << "MATCH" << (std::string(kPrefix) + "*") << "COUNT" << "1000";
      Reply reply = Run(command);
      if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != 2) return count;
      cursor.assign(reply->element[0]->str, reply->element[0]->len);
      count += reply->element[1]->elements;
    } while (cursor != "0");
    return count;
  }

  std::string Problem() override { return Reachable() ? std::string() : problem_; }

private:
  static std::string Key(const std::string& id) { return kPrefix + id; }

  // EVALSHA, or EVAL with the script's text when the server does not know it
  // (it forgets its scripts when restarted). Null when the store is out of
  // reach or the script failed.
  Reply Script(Command& command, const char* script) {
    Reply reply = Run(command);
    if (reply && reply->type == REDIS_REPLY_ERROR && std::strncmp(reply->str, "NOSCRIPT", 8) == 0) {
      command[0] = "EVAL";
      command[1] = script;
      reply = Run(command);
      if (reply && reply->type != REDIS_REPLY_ERROR) Learn();
    }
    if (reply && reply->type == REDIS_REPLY_ERROR) {
      serverlog::Info("session store: %.*s", static_cast<int>(reply->len), reply->str);
      return nullptr;
    }
    return reply;
  }

  Reply Run(Command& command) {
    if (!Reachable()) return nullptr;
    int count = command.Count();
    const char** texts = command.Texts();
    auto* reply = static_cast<redisReply*>(redisCommandArgv(context_.get(), count, texts, command.Lengths()));
    if (!reply) {
      // A restarted Redis closed the connection; the first command after
      // finds out. One new connection at once before backing off.
      Lost(context_->errstr);
      nextAttemptMs_ = 0;
      if (!Reachable()) return nullptr;
      reply = static_cast<redisReply*>(redisCommandArgv(context_.get(), count, texts, command.Lengths()));
      if (!reply) Lost(context_->errstr);
    }
    return Reply(reply);
  }

  // Connects when there is no connection and the back-off allows another try.
  bool Reachable() {
    if (context_) return true;
    uint64_t now = steadyMs();
    if (now < nextAttemptMs_) return false;
    Context context(redisConnectWithTimeout(host_.c_str(), port_, toTimeval(std::max(timeoutMs_, kConnectTimeoutMs))));
    std::string why;
    if (!context) {
      why = "out of memory";
    } else if (context->err) {
      why = context->errstr;
    } else {
      redisSetTimeout(context.get(), toTimeval(timeoutMs_));
      Reply reply(static_cast<redisReply*>(redisCommand(context.get(), "SELECT %d", db_)));
      if (!reply) why = context->errstr;
      else if (reply->type == REDIS_REPLY_ERROR) why = std::string(reply->str, reply->len);
    }
    if (!why.empty()) {
      retryMs_ = retryMs_ ? std::min(retryMs_ * 2, kLastRetryMs) : kFirstRetryMs;
      nextAttemptMs_ = now + retryMs_;
      std::string problem = "Redis at " + host_ + ":" + std::to_string(port_) + ": " + why;
      if (problem != problem_) serverlog::Info("session store unreachable: %s", problem.c_str());
      problem_ = std::move(problem);
      return false;
    }
    context_ = std::move(context);
    if (!problem_.empty()) serverlog::Info("session store reachable again at %s:%d", host_.c_str(), port_);
    problem_.clear();
    retryMs_ = 0;
    Learn();
    return context_ != nullptr;
  }

  void Lost(const char* why) {
    problem_ = "Redis at " + host_ + ":" + std::to_string(port_) + ": " + why;
    serverlog::Info("session store lost: %s; new logins refused until it is back", problem_.c_str());
    context_.reset();
    retryMs_ = kFirstRetryMs;
    nextAttemptMs_ = steadyMs() + retryMs_;
  }

  // Loads both scripts, so later calls send only their digests.
  void Learn() {
    for (auto [script, sha] : {std::pair{kSaveScript, &saveSha_}, std::pair{kClaimScript, &claimSha_}}) {
      Reply reply(static_cast<redisReply*>(redisCommand(context_.get(), "SCRIPT LOAD %s", script)));
      if (!reply) {
        Lost(context_->errstr);
        return;
      }
      if (reply->type == REDIS_REPLY_STRING) sha->assign(reply->str, reply->len);
    }
  }

  std::string host_;
  int port_;
  int db_;
  uint64_t ttlMs_;
  int timeoutMs_ = kCommandTimeoutMs;
  Context context_;
  std::string problem_;
  uint64_t retryMs_ = 0;
  uint64_t nextAttemptMs_ = 0;
  std::string saveSha_ = "0";
  std::string claimSha_ = "0";
};

}  // namespace

std::unique_ptr<SessionStore> MakeRedisSessionStore(const std::string& url, uint32_t timeoutSeconds,
                                                    std::string* error) {
  RedisAddress address;
  if (!ParseRedisUrl(url, &address)) {
    *error = "session_store: expected memory or redis://HOST:PORT[/DB], not \"" + url + "\"";
    return nullptr;
  }
  // A Redis connection that drops while a command is written must not end
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto store = std::make_unique<RedisSessionStore>(address.host, address.port, static_cast<int>(address.db),
                                                   timeoutSeconds);
  if (!store->Connect()) {
    *error = "cannot reach the session store: " + store->Reason();
    return nullptr;
  }
  return store;
}
