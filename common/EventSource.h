#pragma once
// Synchronous observer: a source per event type, listeners called in
// ascending order of their addresses on the raising thread.
#include <set>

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
        for (IEventListener<T>* listener : listeners) {
            if (listener != nullptr)
                listener->OnEvent(event);
        }
    }

private:
    // The source does not own its listeners; std::less orders them by address.
    std::set<IEventListener<T>*> listeners;
};

} // namespace Telvora
