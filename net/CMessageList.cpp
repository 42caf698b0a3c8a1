/*
 * Implements the store with three containers of unique_ptr under one std::mutex: five priority
 * deques made at the first AddByPriority, the arrival-ordered vector and the sent records. Adding
 * takes a raw pointer into ownership, and removing destroys the object. One count spans all three
 * containers; each add raises it by one and each removal or clear lowers it by what it drops.
 */
#include "net/CMessageList.h"

#include <algorithm>

CMessageList::CMessageList() = default;

CMessageList::~CMessageList() = default;

bool CMessageList::AddByPriority(NetMessage* message) {
  if (!message) return false;
  int32_t priority = message->GetPriority();
  // Checked before the lock and before ownership is taken, so on false the store holds nothing of
  // the message.
  if (priority < 1 || priority > 5) return false;
  std::lock_guard hold(mutex);
  if (!priorityLists) priorityLists = std::make_unique<PriorityLists>();
  (*priorityLists)[priority - 1].emplace_back(message);
  ++count;
  return true;
}

NetMessage* CMessageList::FrontByPriority() {
  std::lock_guard hold(mutex);
  if (!priorityLists) return nullptr;
  // Scans from index 4 (priority 5) downward, so the highest priority wins; within it, the oldest
  // message comes first.
  for (int index = 4; index >= 0; --index)
    if (!(*priorityLists)[index].empty()) return (*priorityLists)[index].front().get();
  return nullptr;
}

void CMessageList::PopFront(int32_t priority) {
  if (priority < 1 || priority > 5) return;
  // Declared before the guard, so it is destroyed after the mutex is released and the message's
  // destructor runs unlocked.
  std::unique_ptr<NetMessage> removed;  // destroyed outside the lock
  std::lock_guard hold(mutex);
  if (!priorityLists) return;
  auto& list = (*priorityLists)[priority - 1];
  if (list.empty()) return;
  removed = std::move(list.front());
  list.pop_front();
  --count;
}

void CMessageList::ClearPriorityLists() {
  std::lock_guard hold(mutex);
  if (!priorityLists) return;
  for (auto& list : *priorityLists) {
    count -= static_cast<int32_t>(list.size());
    list.clear();
  }
}

void CMessageList::PushBack(NetMessage* message) {
  if (!message) return;
  std::lock_guard hold(mutex);
  messages.emplace_back(message);
  ++count;
}

NetMessage* CMessageList::Front() {
  std::lock_guard hold(mutex);
  return messages.empty() ? nullptr : messages.front().get();
}

void CMessageList::PopFrontMessage() { RemoveMessageAt(0); }

NetMessage* CMessageList::MessageAt(int32_t index) {
  std::lock_guard hold(mutex);
  if (index < 0 || static_cast<size_t>(index) >= messages.size()) return nullptr;
  return messages[index].get();
}

void CMessageList::RemoveMessageAt(int32_t index) {
  std::lock_guard hold(mutex);
  if (index < 0 || static_cast<size_t>(index) >= messages.size()) return;
  messages.erase(messages.begin() + index);
  --count;
}

NetMessage* CMessageList::TakeFront() {
  std::lock_guard hold(mutex);
  if (messages.empty()) return nullptr;
  // release() comes before erase, so erase drops an empty pointer and the message survives for the
  // caller.
  NetMessage* message = messages.front().release();
  messages.erase(messages.begin());
  --count;
  return message;
}

void CMessageList::ClearMessages() {
  std::lock_guard hold(mutex);
  count -= static_cast<int32_t>(messages.size());
  messages.clear();
}

void CMessageList::AddSent(LastNetMessage* record) {
  if (!record) return;
  std::lock_guard hold(mutex);
  sent.emplace_back(record);
  ++count;
}

LastNetMessage* CMessageList::SentAt(int32_t index) {
  std::lock_guard hold(mutex);
  if (index < 0 || static_cast<size_t>(index) >= sent.size()) return nullptr;
  return sent[index].get();
}

void CMessageList::RemoveSentAt(int32_t index) {
  std::lock_guard hold(mutex);
  if (index < 0 || static_cast<size_t>(index) >= sent.size()) return;
  sent.erase(sent.begin() + index);
  --count;
}

void CMessageList::ClearSent() {
  std::lock_guard hold(mutex);
  count -= static_cast<int32_t>(sent.size());
  sent.clear();
}

LastNetMessage* CMessageList::SentByNumber(uint32_t number) {
  std::lock_guard hold(mutex);
  // Searches from the newest record, so among duplicate numbers the last added is found.
  for (auto it = sent.rbegin(); it != sent.rend(); ++it)
    if ((*it)->number == number) return it->get();
  return nullptr;
}

bool CMessageList::VisitSentByNumber(uint32_t number, const std::function<void(LastNetMessage&)>& visit) {
  std::lock_guard hold(mutex);
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
    if ((*it)->number == number) {
      // visit runs with the mutex held; it must not call back into this store, because std::mutex
      // is not recursive.
      visit(**it);
      return true;
    }
  }
  return false;
}

int32_t CMessageList::RemoveSentByNumber(uint32_t number) {
  std::lock_guard hold(mutex);
  // remove_if moves the records to keep to the front. The distance from kept to the end is the
  // number removed, and erase drops that tail, so every matching record is destroyed.
  auto kept = std::remove_if(sent.begin(), sent.end(), [number](const auto& record) { return record->number == number; });
  int32_t removed = static_cast<int32_t>(sent.end() - kept);
  sent.erase(kept, sent.end());
  count -= removed;
  return removed;
}

int32_t CMessageList::GetCount() {
  std::lock_guard hold(mutex);
  return count;
}
