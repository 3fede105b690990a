/*
 * Checks first-in, first-out order with Pop and the non-waiting TryPop mixed on one queue, then
 * that Pop on an empty queue waits for another thread's Push.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "download/BlockingQueue.h"

using Telvora::UpdateManager::BlockingQueue;

TEST(BlockingQueue, HandsOutElementsInArrivalOrder)
{
    BlockingQueue<std::string> queue;
    std::string item;
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.TryPop(item));

    queue.Push("a");
    queue.Push("b");
    queue.Push("c");
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop(), "a");
    ASSERT_TRUE(queue.TryPop(item));
    EXPECT_EQ(item, "b");
    EXPECT_EQ(queue.Pop(), "c");
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(BlockingQueue, PopWaitsForAPushFromAnotherThread)
{
    BlockingQueue<int> queue;
    // The async policy forces a separate thread; a deferred call would run only at get(), and
    // wait_for would report deferred instead of timeout.
    std::future<int> popped = std::async(std::launch::async, [&queue] { return queue.Pop(); });
    // The consumer is blocked on the empty queue until something arrives.
    EXPECT_EQ(popped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    queue.Push(7);
    ASSERT_EQ(popped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(popped.get(), 7);
}
