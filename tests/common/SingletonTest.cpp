/*
 * Checks that CSingleton builds one object when sixteen threads ask for it at once, and that a
 * request after Destroy builds a new one. Both tests count constructor and destructor runs in
 * shared counters, reset at the start, and finish with Destroy so that no instance carries over.
 */
#include "common/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> constructed{0};
std::atomic<int> destroyed{0};

class Counted : public CSingleton<Counted>
{
public:
    Counted()
    {
        ++constructed;
        // Widen the window in which a second creation could slip in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~Counted() override { ++destroyed; }
};

TEST(Singleton, ConcurrentFirstCallsCreateOneInstance)
{
    constructed = 0;
    destroyed = 0;
    std::vector<Counted*> seen(16, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of a vector sized beforehand, so the slots need no
    // lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Counted::Instance(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(constructed.load(), 1);
    for (Counted* instance : seen)
        EXPECT_EQ(instance, seen.front());
    Counted::Destroy();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(Singleton, DestroyThenInstanceCreatesAFreshOne)
{
    constructed = 0;
    destroyed = 0;
    Counted::Instance();
    Counted::Destroy();
    Counted::Destroy(); // nothing left to delete
    EXPECT_EQ(destroyed.load(), 1);
    Counted::Instance();
    EXPECT_EQ(constructed.load(), 2);
    Counted::Destroy();
    EXPECT_EQ(destroyed.load(), 2);
}

} // namespace
