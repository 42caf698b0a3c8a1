// The message store: priority lists, arrival order, sent records, the count.
#include <gtest/gtest.h>

#include "net/CMessageList.h"

namespace {

// Builds a heap message with the given type and priority, ready to hand to the store.
NetMessage* message(int32_t type, int32_t priority) {
  auto* result = new NetMessage;
  result->SetType(type);
  result->SetPriority(priority);
  return result;
}

// Builds a sent record whose message type equals its number, so the records can be told apart.
LastNetMessage* record(uint32_t number) {
  auto* result = new LastNetMessage;
  result->number = number;
  result->message = message(static_cast<int32_t>(number), 2);
  return result;
}

TEST(CMessageList, PrioritiesOutsideOneToFiveAreRefused) {
  CMessageList store;
  // The priorities 0, 6 and -1 lie just outside and below the accepted range of 1 to 5.
  for (int32_t priority : {0, 6, -1}) {
    SCOPED_TRACE(priority);
    std::unique_ptr<NetMessage> refused(message(1, priority));
    EXPECT_FALSE(store.AddByPriority(refused.get()));  // the caller keeps it
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.FrontByPriority(), nullptr);
  }
}

// The priority-5 message is served first, and the two priority-2 messages come out in the order
// they were added. PopFront is given a priority and pops from that priority's list.
TEST(CMessageList, HighestPriorityFirstThenArrivalOrder) {
  CMessageList store;
  NetMessage* firstTwo = message(1, 2);
  NetMessage* five = message(2, 5);
  NetMessage* secondTwo = message(3, 2);
  ASSERT_TRUE(store.AddByPriority(firstTwo));
  ASSERT_TRUE(store.AddByPriority(five));
  ASSERT_TRUE(store.AddByPriority(secondTwo));
  EXPECT_EQ(store.GetCount(), 3);
  EXPECT_EQ(store.FrontByPriority(), five);
  store.PopFront(5);
  EXPECT_EQ(store.FrontByPriority(), firstTwo);
  store.PopFront(3);  // empty list: nothing happens
  store.PopFront(9);  // invalid priority: nothing happens
  EXPECT_EQ(store.GetCount(), 2);
  store.PopFront(2);
  EXPECT_EQ(store.FrontByPriority(), secondTwo);
  store.AddByPriority(message(4, 1));
  // Clearing the priority lists also removes the priority-1 message added just before.
  store.ClearPriorityLists();
  EXPECT_EQ(store.GetCount(), 0);
}

// GetCount adds up the sequence messages, the priority messages and the sent records: 3 + 1 + 3 =
// 7.
TEST(CMessageList, SequenceAndSentRecordsShareTheCount) {
  CMessageList store;
  store.PushBack(message(1, 2));
  store.PushBack(message(2, 2));
  store.PushBack(message(3, 2));
  store.AddByPriority(message(9, 3));
  store.AddSent(record(1));
  store.AddSent(record(2));
  store.AddSent(record(2));
  EXPECT_EQ(store.GetCount(), 7);

  EXPECT_EQ(store.Front()->GetType(), 1);
  EXPECT_EQ(store.MessageAt(2)->GetType(), 3);
  EXPECT_EQ(store.MessageAt(3), nullptr);
  // Removing index 1 takes out type 2 and leaves types 1 and 3.
  store.RemoveMessageAt(1);
  store.RemoveMessageAt(7);  // past the end: ignored
  EXPECT_EQ(store.MessageAt(1)->GetType(), 3);
  // PopFrontMessage drops type 1. TakeFront then hands type 3 to the caller, and on the now empty
  // sequence it returns null. The count of 4 is the priority message plus three sent records.
  store.PopFrontMessage();
  std::unique_ptr<NetMessage> taken(store.TakeFront());
  EXPECT_EQ(taken->GetType(), 3);
  EXPECT_EQ(store.TakeFront(), nullptr);
  EXPECT_EQ(store.GetCount(), 4);

  // Two records carry number 2, and the lookup returns the one added last, at index 2.
  EXPECT_EQ(store.SentByNumber(2), store.SentAt(2));  // the last match
  EXPECT_EQ(store.SentByNumber(5), nullptr);
  // Every record with the number is removed and the count of removals is returned, so only record
  // 1 is left, at index 0.
  EXPECT_EQ(store.RemoveSentByNumber(2), 2);
  EXPECT_EQ(store.SentAt(0)->number, 1u);
  EXPECT_EQ(store.SentAt(1), nullptr);
  bool visited = false;
  EXPECT_TRUE(store.VisitSentByNumber(1, [&](LastNetMessage& found) { visited = found.number == 1; }));
  EXPECT_TRUE(visited);
  EXPECT_FALSE(store.VisitSentByNumber(2, [](LastNetMessage&) {}));
  store.ClearSent();
  store.ClearMessages();
  // Once the sent records and the sequence are cleared, only the priority-3 message remains.
  EXPECT_EQ(store.GetCount(), 1);
}

}  // namespace
