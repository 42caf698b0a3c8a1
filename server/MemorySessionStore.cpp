#include <random>
#include <unordered_map>

#include "server/SessionStore.h"

std::string NewSessionId() {
  // Unguessable, so that one player cannot attach to another's session: each
  // call of the system's source, not a generator seeded once, whose later
  // output follows from what a player has seen.
  static const char kDigits[] = "0123456789abcdef";
  thread_local std::random_device source;  // opening it costs more than a login
  std::string id;
  id.reserve(32);
  for (int word = 0; word < 4; ++word) {
    uint32_t bits = source();
    for (int i = 0; i < 8; ++i, bits >>= 4) id += kDigits[bits & 15];
  }
  return id;
}

namespace {

class MemorySessionStore : public SessionStore {
public:
  Result Create(uint64_t nowMs, const std::string& owner, SessionRecord* record) override {
    *record = SessionRecord{};
    record->lastSeenMs = nowMs;
    record->owner = owner;
    // One look per try: it finds a clash or makes the entry.
    do record->id = NewSessionId();
    while (!sessions_.try_emplace(record->id, *record).second);
    return Result::Done;
  }

  Result Claim(const std::string& id, const std::string& owner, uint64_t nowMs, SessionRecord* record) override {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return Result::Refused;
    found->second.owner = owner;
    found->second.lastSeenMs = nowMs;
    *record = found->second;
    return Result::Done;
  }

  Result Save(const SessionRecord& record) override {
    auto [entry, added] = sessions_.try_emplace(record.id, record);
    if (added) return Result::Done;
    if (entry->second.owner != record.owner) return Result::Refused;
    entry->second = record;
    return Result::Done;
  }

  void Remove(const std::string& id) override { sessions_.erase(id); }

  size_t Expire(uint64_t oldestMs) override {
    return std::erase_if(sessions_, [oldestMs](const auto& entry) { return entry.second.lastSeenMs < oldestMs; });
  }

  size_t Count() override { return sessions_.size(); }

private:
  std::unordered_map<std::string, SessionRecord> sessions_;
};

}  // namespace

std::unique_ptr<SessionStore> MakeMemorySessionStore() { return std::make_unique<MemorySessionStore>(); }
