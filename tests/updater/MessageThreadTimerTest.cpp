// The window's periodic timer on the toolkit's own event loop, without a
// window: where its callback runs, and that none runs once it is stopped or
// gone, whoever stops it.
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include <juce_events/juce_events.h>

#include "support/WaitUntil.h"
#include "updater/MessageThreadTimer.h"

using Telvora::Updater::MessageThreadTimer;
using namespace std::chrono_literals;

namespace {

// The test's thread is the message thread; the loop runs only inside RunFor
// and RunUntil.
class MessageThreadTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }

    static void RunFor(std::chrono::milliseconds span)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(span.count()));
    }

    template <typename Condition>
    static bool RunUntil(Condition condition)
    {
        return TestSupport::WaitUntil(
            [&] {
                RunFor(5ms);
                return condition();
            },
            5s, 1ms);
    }
};

TEST_F(MessageThreadTimerTest, TicksOnTheMessageThreadUntilStopped)
{
    int ticks = 0;
    bool elsewhere = false;
    MessageThreadTimer timer([&] {
        ++ticks;
        elsewhere = elsewhere || !juce::MessageManager::existsAndIsCurrentThread();
    });
    timer.start(10);
    EXPECT_TRUE(timer.isRunning());
    ASSERT_TRUE(RunUntil([&] { return ticks >= 3; }));
    EXPECT_FALSE(elsewhere);

    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    const int stoppedAt = ticks;
    RunFor(100ms);
    EXPECT_EQ(ticks, stoppedAt);

    // And it starts again.
    timer.start(10);
    EXPECT_TRUE(RunUntil([&] { return ticks > stoppedAt; }));
}

// The window stops its timer from inside a tick (the update ends) or goes
// while one is due.
TEST_F(MessageThreadTimerTest, StoppedOrDestroyedByItsOwnCallback)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        int ticks = 0;
        std::unique_ptr<MessageThreadTimer> timer;
        timer = std::make_unique<MessageThreadTimer>([&] {
            ++ticks;
            if (destroy)
                timer.reset();
            else
                timer->stop();
        });
        timer->start(5);
        ASSERT_TRUE(RunUntil([&] { return ticks >= 1; }));
        RunFor(60ms);
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(timer == nullptr, destroy);
    }
}

// The loop picks every ready descriptor first, then calls their callbacks:
// one of them may destroy a timer whose callback is still to come in that
// round, and a timer made in that callback gets its descriptor's number. The
// late callback must neither call the destroyed timer's owner nor take the
// new timer's tick.
TEST_F(MessageThreadTimerTest, DestroyedByAnotherCallbackOfTheSameRound)
{
    int lateTicks = 0;
    int newTicks = 0;
    std::unique_ptr<MessageThreadTimer> late;
    std::unique_ptr<MessageThreadTimer> replacement;
    bool replaced = false;
    // Made first, so that its descriptor has the lower number and comes first
    // in the loop's list.
    MessageThreadTimer first([&] {
        if (replaced)
            return;
        replaced = true;
        late.reset();
        replacement = std::make_unique<MessageThreadTimer>([&] { ++newTicks; });
        replacement->start(1);
        std::this_thread::sleep_for(10ms); // the new timer is due before the late callback
    });
    late = std::make_unique<MessageThreadTimer>([&] { ++lateTicks; });
    // Both due before the loop looks.
    first.start(5);
    late->start(5);
    std::this_thread::sleep_for(30ms);

    ASSERT_TRUE(RunUntil([&] { return replaced; }));
    EXPECT_EQ(lateTicks, 0);
    EXPECT_TRUE(RunUntil([&] { return newTicks >= 1; }));
    first.stop();
}

} // namespace
