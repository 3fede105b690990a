/*
 * Checks the order in which an EventSource calls its listeners, and what happens when they are
 * registered twice, removed, added or destroyed, also from inside a running Notify. Recorder
 * appends its own address to a list shared by the listeners of a test, which shows the order of
 * the calls. Editor counts its calls and then runs an action that can change the source, so a test
 * can edit the registrations in the middle of a notification.
 */
#include "common/EventSource.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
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
    // Elements of one array have a defined address order, so recorders[0] has the lower address;
    // two separate locals would give no such promise.
    std::array<Recorder, 2> recorders{Recorder(&calls), Recorder(&calls)};
    const Recorder* low = &recorders[0];
    const Recorder* high = &recorders[1];

    // Both registration orders must give the same calls, which rules out a source that calls in
    // order of registration.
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

// Listeners that change the source from inside their call: removing itself,
// removing a later listener (which may then be gone), adding a new one.
struct Editor : Telvora::IEventListener<Ping>
{
    void OnEvent(const Ping&) override
    {
        ++calls;
        if (action)
            action();
    }
    std::function<void()> action;
    int calls = 0;
};

TEST(EventSource, ListenersMayChangeTheSourceDuringANotification)
{
    Telvora::EventSource<Ping> source;
    std::array<Editor, 3> editors;  // ascending addresses: called in this order
    Editor added;

    editors[0].action = [&] { source.RemoveListener(&editors[0]); };
    editors[1].action = [&] {
        source.RemoveListener(&editors[2]);
        source.AddListener(&added);
    };
    for (Editor& editor : editors)
        source.AddListener(&editor);

    source.Notify(Ping{1});
    EXPECT_EQ(editors[0].calls, 1);
    EXPECT_EQ(editors[1].calls, 1);
    EXPECT_EQ(editors[2].calls, 0) << "removed before its turn";
    // added lies outside the array, so its address may sort before or after the editors; it must
    // be left out of the first round either way.
    EXPECT_EQ(added.calls, 0) << "added during the notification";

    // Without its action editors[1] only counts, so the second round shows the registrations the
    // first one left: editors[1] and added.
    editors[1].action = nullptr;
    source.Notify(Ping{2});
    EXPECT_EQ(editors[0].calls, 1);
    EXPECT_EQ(editors[1].calls, 2);
    EXPECT_EQ(added.calls, 1);
}

TEST(EventSource, AListenerMayBeDestroyedOnceRemovedDuringANotification)
{
    Telvora::EventSource<Ping> source;
    Editor first;
    auto second = std::make_unique<Editor>();
    Editor* secondAddress = second.get();
    // Whichever comes first removes and destroys the other.
    first.action = [&] {
        if (second) {
            source.RemoveListener(second.get());
            second.reset();
        }
    };
    secondAddress->action = [&] { source.RemoveListener(&first); };
    source.AddListener(&first);
    source.AddListener(secondAddress);
    source.Notify(Ping{1}); // AddressSanitizer reports a call into the destroyed one
    // If first is called first, second is gone and the sum is 1 + 0; if second is called first, it
    // removes first and the sum is 0 + 1.
    EXPECT_EQ(first.calls + (second ? second->calls : 0), 1);
}

} // namespace
