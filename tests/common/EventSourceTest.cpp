#include "common/EventSource.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct Ping
{
    int value = 0;
};

struct Recorder : Telvora::IEventListener<Ping>
{
    explicit Recorder(std::vector<const Recorder*>* calls) : calls(calls) {}
    void OnEvent(const Ping& event) override
    {
        calls->push_back(this);
        lastValue = event.value;
    }
    std::vector<const Recorder*>* calls;
    int lastValue = -1;
};

TEST(EventSource, ListenersAreCalledInAscendingAddressOrder)
{
    std::vector<const Recorder*> calls;
    std::array<Recorder, 2> recorders{Recorder(&calls), Recorder(&calls)};
    const Recorder* low = &recorders[0];
    const Recorder* high = &recorders[1];

    for (bool highFirst : {false, true}) {
        calls.clear();
        Telvora::EventSource<Ping> source;
        if (highFirst) {
            source.AddListener(&recorders[1]);
            source.AddListener(&recorders[0]);
        } else {
            source.AddListener(&recorders[0]);
            source.AddListener(&recorders[1]);
        }
        source.AddListener(nullptr); // skipped when notifying
        source.Notify(Ping{7});
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], low);
        EXPECT_EQ(calls[1], high);
        EXPECT_EQ(recorders[0].lastValue, 7);
    }
}

TEST(EventSource, DoubleRegistrationCallsOnceAndOneRemovalUnregisters)
{
    std::vector<const Recorder*> calls;
    Recorder recorder(&calls);
    Telvora::EventSource<Ping> source;
    source.AddListener(&recorder);
    source.AddListener(&recorder);
    source.Notify(Ping{1});
    EXPECT_EQ(calls.size(), 1u);
    source.RemoveListener(&recorder);
    source.RemoveListener(&recorder); // not there any more: no effect
    source.Notify(Ping{2});
    EXPECT_EQ(calls.size(), 1u);
}

} // namespace
