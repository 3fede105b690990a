#pragma once
// Process-wide single objects (the install thread, the log engine).
// Creation is double-checked: the first test runs without the lock, so the
// pointer is read with acquire and published with release ordering.
#include <atomic>
#include <mutex>

template <class T>
class CSingleton
{
public:
    virtual ~CSingleton() = default;

    static T* Instance()
    {
        T* instance = s_instance.load(std::memory_order_acquire);
        if (instance == nullptr) {
            std::lock_guard<std::mutex> lock(s_mutex);
            instance = s_instance.load(std::memory_order_relaxed);
            if (instance == nullptr) {
                instance = new T();
                s_instance.store(instance, std::memory_order_release);
            }
        }
        return instance;
    }

    // The instance when there is one, without creating it.
    static T* Existing() { return s_instance.load(std::memory_order_acquire); }

    // Deletes the instance (if any); a later Instance() creates a fresh one.
    static void Destroy()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        T* instance = s_instance.exchange(nullptr, std::memory_order_acq_rel);
        delete instance;
    }

protected:
    CSingleton() = default;

private:
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

    static std::atomic<T*> s_instance;
    static std::mutex s_mutex;
};

template <class T>
std::atomic<T*> CSingleton<T>::s_instance{nullptr};
template <class T>
std::mutex CSingleton<T>::s_mutex;
