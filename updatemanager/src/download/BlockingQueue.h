#pragma once
// An unbounded first-in first-out queue guarded by one mutex, for handing
// work and requests from one thread to another.
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Telvora {
namespace UpdateManager {

template <class T>
class BlockingQueue
{
public:
    void Push(const T& item)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            items.push_back(item);
        }
        notEmpty.notify_one();
    }

    // Waits while the queue is empty, then removes and returns the front element.
    T Pop()
    {
        std::unique_lock<std::mutex> guard(lock);
        notEmpty.wait(guard, [this] { return !items.empty(); });
        T item = items.front();
        items.pop_front();
        return item;
    }

    // Removes the front element into `item` if there is one; never waits.
    bool TryPop(T& item)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (items.empty())
            return false;
        item = std::move(items.front());
        items.pop_front();
        return true;
    }

    bool IsEmpty() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return items.empty();
    }

private:
    std::deque<T> items;
    mutable std::mutex lock;
    std::condition_variable notEmpty;
};

} // namespace UpdateManager
} // namespace Telvora
