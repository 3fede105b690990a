#pragma once
// A lock-free ring buffer for exactly one producer thread and one consumer
// thread, with fixed storage. One slot always stays free to tell a full ring
// from an empty one, so at most Slots - 1 entries wait.
#include <array>
#include <atomic>
#include <cstddef>

namespace Telvora {
namespace UpdateManager {

template <class T, std::size_t Slots>
class SpscRing
{
    static_assert(Slots >= 2, "a ring needs a free slot besides its entries");

public:
    static constexpr std::size_t Capacity = Slots - 1;

    // Producer side. False (and nothing stored) when the ring is full.
    bool Push(const T& value)
    {
        const std::size_t write = writeIndex.load(std::memory_order_relaxed);
        const std::size_t next = Next(write);
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        slots[write] = value;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side. False (and `value` untouched) when the ring is empty.
    bool Pop(T& value)
    {
        const std::size_t read = readIndex.load(std::memory_order_relaxed);
        if (read == writeIndex.load(std::memory_order_acquire))
            return false;
        value = slots[read];
        readIndex.store(Next(read), std::memory_order_release);
        return true;
    }

    // Consumer side: whether an entry is waiting.
    bool Empty() const
    {
        return readIndex.load(std::memory_order_relaxed) == writeIndex.load(std::memory_order_acquire);
    }

private:
    static std::size_t Next(std::size_t index) { return index + 1 == Slots ? 0 : index + 1; }

    // The indices live on separate cache lines so producer and consumer do not
    // keep stealing one line from each other.
    alignas(64) std::atomic<std::size_t> writeIndex{0};
    alignas(64) std::atomic<std::size_t> readIndex{0};
    alignas(64) std::array<T, Slots> slots{};
};

} // namespace UpdateManager
} // namespace Telvora
