// The transport's message store: five first-in-first-out lists, one per
// priority 1..5; an arrival-ordered sequence; the records of sent numbered
// messages. The store owns everything it holds and destroys what it removes.
// Every operation holds the store's own mutex; a pointer it returns stays
// valid until that object is removed (one thread removes from each store).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/LastNetMessage.h"
#include "net/NetMessage.h"

class CMessageList {
public:
  CMessageList();
  virtual ~CMessageList();
  CMessageList(const CMessageList&) = delete;
  CMessageList& operator=(const CMessageList&) = delete;

  // Takes the message into its priority's list; false (and the caller keeps
  // it) when the priority is outside 1..5.
  bool AddByPriority(NetMessage* message);
  // First message of the highest non-empty priority, or null when none.
  NetMessage* FrontByPriority();
  // Destroys the first message of that priority (nothing when empty/invalid).
  void PopFront(int32_t priority);
  void ClearPriorityLists();

  // The arrival-ordered sequence.
  void PushBack(NetMessage* message);
  NetMessage* Front();  // null when empty
  void PopFrontMessage();
  NetMessage* MessageAt(int32_t index);  // null past the end
  void RemoveMessageAt(int32_t index);   // ignored past the end
  void ClearMessages();
  // Removes the first message of the sequence and hands it to the caller
  // (null when empty); lets one thread take and handle without a copy.
  NetMessage* TakeFront();

  // The sent records.
  void AddSent(LastNetMessage* record);
  LastNetMessage* SentAt(int32_t index);  // null past the end
  void RemoveSentAt(int32_t index);
  void ClearSent();
  // The last record with that number, or null.
  LastNetMessage* SentByNumber(uint32_t number);
  // Calls `visit` under the store's mutex with the last record of that
  // number, so that another thread cannot destroy it meanwhile; false when
  // there is none.
  bool VisitSentByNumber(uint32_t number, const std::function<void(LastNetMessage&)>& visit);
  // Destroys every record with that number; returns how many.
  int32_t RemoveSentByNumber(uint32_t number);

  // Messages in the priority lists + the sequence + sent records.
  int32_t GetCount();

private:
  // A plain mutex, not a platform kernel object: every store operation of
  // every message takes it, and a server holds four stores per player.
  std::mutex mutex;
  // Made at the first message: a server holds thousands of these stores,
  // most never queue by priority, and five empty deques cost 3 KB.
  using PriorityLists = std::array<std::deque<std::unique_ptr<NetMessage>>, 5>;
  std::unique_ptr<PriorityLists> priorityLists;
  std::vector<std::unique_ptr<NetMessage>> messages;
  std::vector<std::unique_ptr<LastNetMessage>> sent;
  int32_t count = 0;
};
