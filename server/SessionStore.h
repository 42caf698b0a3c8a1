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
  uint64_t lastSeenMs = 0;  // steady clock of the last attach or detach
  // The connection that holds the session now. A player who reconnects while
  // the server still holds its old, silent connection moves the session to
  // the new one; the old one must then not write its stale state back.
  std::string owner;
};

class SessionStore {
public:
  virtual ~SessionStore() = default;
  // A new session with a fresh identifier (at most 49 characters).
  virtual SessionRecord Create(uint64_t nowMs) = 0;
  // The session's record, or false when it is unknown (expired or never made).
  virtual bool Load(const std::string& id, SessionRecord* record) = 0;
  virtual void Save(const SessionRecord& record) = 0;
  virtual void Remove(const std::string& id) = 0;
  // Forgets sessions not seen since `oldestMs`; returns how many.
  virtual size_t Expire(uint64_t oldestMs) = 0;
  virtual size_t Count() const = 0;
};

// The store of one server instance, in its memory.
std::unique_ptr<SessionStore> MakeMemorySessionStore();
