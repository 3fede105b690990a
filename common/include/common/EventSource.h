#pragma once
// Synchronous observer: a source per event type, listeners called in
// ascending order of their addresses on the raising thread.
//
// Re-entrancy: a listener may add or remove listeners (itself included) and
// raise further events from inside OnEvent. A listener removed during a
// notification is not called by it any more, even when its turn has not come
// yet, so it may be destroyed right after its removal; a listener added during
// a notification is called from the next one on.
#include <set>
#include <vector>

namespace Telvora {

template <class T>
class IEventListener
{
public:
    virtual ~IEventListener() = default;
    virtual void OnEvent(const T& event) = 0;
};

template <class T>
class EventSource
{
public:
    virtual ~EventSource() = default;

    void AddListener(IEventListener<T>* listener) { listeners.insert(listener); }
    void RemoveListener(IEventListener<T>* listener) { listeners.erase(listener); }

    void Notify(const T& event)
    {
        // The set may change under a listener's call: walk a copy and skip whoever
        // has been removed meanwhile.
        const std::vector<IEventListener<T>*> snapshot(listeners.begin(), listeners.end());
        for (IEventListener<T>* listener : snapshot) {
            if (listener != nullptr && listeners.count(listener) != 0)
                listener->OnEvent(event);
        }
    }

private:
    // The source does not own its listeners; std::less orders them by address.
    std::set<IEventListener<T>*> listeners;
};

} // namespace Telvora
