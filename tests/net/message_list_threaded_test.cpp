// The store shared by a producing and a consuming thread: nothing lost,
// nothing doubled, the count right at the end.
#include <gtest/gtest.h>

#include <thread>

#include "net/CMessageList.h"

// The producer adds each i both to a priority list and to the arrival sequence. The consumer polls
// both until it has taken Count from each, and the sequence must come out in type order 0 to 1999.
// The final count is checked only after the join, and a count of zero shows that every message in
// both parts was removed.
TEST(CMessageListThreaded, ProducerAndConsumerMeetOnlyThroughTheStore) {
  CMessageList store;
  constexpr int Count = 2000;
  std::thread producer([&] {
    for (int i = 0; i < Count; ++i) {
      auto* message = new NetMessage;
      message->SetType(i);
      message->SetPriority(1 + i % 5);
      store.AddByPriority(message);
      auto* arrived = new NetMessage;
      arrived->SetType(i);
      store.PushBack(arrived);
    }
  });
  int taken = 0;
  int arrivedInOrder = 0;
  int expectedNext = 0;
  while (taken < Count || arrivedInOrder < Count) {
    if (NetMessage* front = store.FrontByPriority()) {
      store.PopFront(front->GetPriority());
      ++taken;
    }
    if (NetMessage* arrived = store.TakeFront()) {
      EXPECT_EQ(arrived->GetType(), expectedNext++);
      delete arrived;
      ++arrivedInOrder;
    }
    if (taken < Count || arrivedInOrder < Count) std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(store.GetCount(), 0);
}
