#include <random>
#include <unordered_map>

#include "server/SessionStore.h"

namespace {

class MemorySessionStore : public SessionStore {
public:
  MemorySessionStore() : random_(std::random_device{}()) {}

  SessionRecord Create(uint64_t nowMs) override {
    SessionRecord record;
    // Unguessable, so that one player cannot attach to another's session.
    static const char kDigits[] = "0123456789abcdef";
    do {
      record.id.clear();
      for (int i = 0; i < 32; ++i) record.id += kDigits[random_() % 16];
    } while (sessions_.count(record.id));
    record.lastSeenMs = nowMs;
    sessions_[record.id] = record;
    return record;
  }

  bool Load(const std::string& id, SessionRecord* record) override {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return false;
    *record = found->second;
    return true;
  }

  void Save(const SessionRecord& record) override { sessions_[record.id] = record; }
  void Remove(const std::string& id) override { sessions_.erase(id); }

  size_t Expire(uint64_t oldestMs) override {
    size_t removed = 0;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (it->second.lastSeenMs < oldestMs) {
        it = sessions_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  }

  size_t Count() const override { return sessions_.size(); }

private:
  std::mt19937_64 random_;
  std::unordered_map<std::string, SessionRecord> sessions_;
};

}  // namespace

std::unique_ptr<SessionStore> MakeMemorySessionStore() { return std::make_unique<MemorySessionStore>(); }
