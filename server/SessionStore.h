// Where the server keeps what must outlive one TCP connection of a player:
// the session identifier, both message counters and the copies of numbered
// messages the player has not acknowledged yet. Behind this interface so that
// several server instances can share one store (see docs/scaling.md).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SessionRecord {
  std::string id;
  uint32_t inputCounter = 0;   // last numbered message accepted from the player
  uint32_t outputCounter = 0;  // numbered messages written to the player
  struct Unacknowledged {
    uint32_t number;
    std::string body;  // the message's body text, to resend
  };
  std::vector<Unacknowledged> unacknowledged;
  uint64_t lastSeenMs = 0;  // clock of the last attach, exchange or detach
  // The connection that holds the session now. A player who reconnects while
  // an instance still holds its old, silent connection moves the session to
  // the new one; the old one must then not write its stale state back.
  std::string owner;
};

class SessionStore {
public:
  enum class Result {
    Done,
    Refused,      // unknown session (Claim), or held by another connection (Save)
    Unavailable,  // the store cannot be reached; see Problem()
  };

  virtual ~SessionStore() = default;
  // A new session with a fresh identifier (128 random bits as 32 hex digits),
  // held by `owner`.
  virtual Result Create(uint64_t nowMs, const std::string& owner, SessionRecord* record) = 0;
  // The session's record, now held by `owner`, in one step: two instances
  // taking over the same session cannot both win with stale state.
  virtual Result Claim(const std::string& id, const std::string& owner, uint64_t nowMs, SessionRecord* record) = 0;
  // Writes the record when `record.owner` still holds it (a record the store
  // lost, as after a restart of a store that keeps nothing, is written anew).
  virtual Result Save(const SessionRecord& record) = 0;
  virtual void Remove(const std::string& id) = 0;
  // Forgets sessions not seen since `oldestMs`; returns how many. A store
  // whose entries expire by themselves returns 0.
  virtual size_t Expire(uint64_t oldestMs) = 0;
  virtual size_t Count() = 0;
  // Empty while the store works; otherwise why it does not. A store out of
  // reach is tried again here once its back-off allows.
  virtual std::string Problem() { return {}; }
};

// 32 hex digits from the system's random source.
std::string NewSessionId();

// The store of one server instance, in its memory.
std::unique_ptr<SessionStore> MakeMemorySessionStore();

// A store shared by several instances: `url` is redis://HOST:PORT[/DB].
// Sessions live `timeoutSeconds` after their last save. Null, with `error`,
// when the URL is malformed or the server cannot be reached now.
std::unique_ptr<SessionStore> MakeRedisSessionStore(const std::string& url, uint32_t timeoutSeconds,
                                                    std::string* error);
